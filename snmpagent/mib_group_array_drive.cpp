// Group 4: the array drive table.

#include "model/controller/child_index.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_drive_links.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/monitor_interval.h"

#include <algorithm>

namespace snmpagent {

namespace {

// Maps RAID levels 0, 4, 5 and 10 to 1, 3, 4 and 5. The result 2 is not produced, and an unlisted
// level gives 0.
int32_t LevelValue(uint8_t level) {
    switch (level) {
        case 0: return 1;
        case 4: return 3;
        case 5: return 4;
        case 10: return 5;
        default: return 0;
    }
}

// The state gives 0 to 5, with 3 for a state not listed; the patched flag shifts that by 6, so a
// patched array that is rebuilding reads 4 + 6 = 10.
int32_t StateValue(const model::ArrayRecord& r) {
    int32_t value;
    switch (r.state()) {
        case model::ARRAY_STATE_READY: value = 0; break;
        case model::ARRAY_STATE_BUILD: value = 1; break;
        case model::ARRAY_STATE_FAIL: value = 2; break;
        case model::ARRAY_STATE_REBUILD:
        case model::ARRAY_STATE_REBUILD_2: value = 4; break;
        case model::ARRAY_STATE_IDLE: value = 5; break;
        default: value = 3; break;
    }
    return (r.arrayFlags() & model::ARRAY_FLAG_PATCHED) ? value + 6 : value;
}

// The running expansion, else build, else rebuild, else parity verify: the first that
// reports an operation running gives the percent. Called with no lock held: each poll
// asks the controller and refreshes the drive.
int32_t ProgressValue(model::CArrayDrive& a) {
    using Poll = bool (model::CArrayDrive::*)(model::ProgressRecord&);
    static constexpr Poll kPolls[] = {&model::CArrayDrive::Expand, &model::CArrayDrive::BuildProgress,
                                      &model::CArrayDrive::RebuildProgress, &model::CArrayDrive::ParityVerify};
    for (Poll poll : kPolls) {
        // Each poll gets a fresh record, so nothing an earlier poll left in it can pass for the
        // percent of the next operation.
        model::ProgressRecord p;
        p.mode = model::PROGRESS_POLL;
        if ((a.*poll)(p)) return std::clamp(p.percent, 0, 100);
    }
    // Idle and an operation still at 0 percent read the same.
    return 0;
}

// The controller's lock covers the lookup alone and is released on return, so the caller can start
// operations that ask the controller without holding it.
model::CArrayDrive* ArrayAt(const MibCell& cell) {
    auto lock = cell.controller.ReadLock();
    return model::ChildAt(cell.controller.arrayDrives, cell.row);
}

}  // namespace

// Works in two stages: links and positions under the controller's read lock, then the drive's own
// record with the drive's lock taken as well, in that order. A missing row or an unknown column
// leaves `out` as the caller passed it.
void ReadArrayDriveCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    // Handled before the lock below is taken, because the progress polls must run with no lock
    // held.
    if (column == 18) {
        if (model::CArrayDrive* a = ArrayAt(cell)) out = CMibValue(ProgressValue(*a));
        return;
    }
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    const model::CArrayDrive* found = model::ChildAt(c.arrayDrives, cell.row);
    if (!found) return;
    const model::CArrayDrive& a = *found;
    const DriveRef self = ArrayDriveRef(c, cell.row);
    const DriveRef host = HostDriveRef(c, FirstOf(a.hostDrives));
    const int32_t firstLogical = FirstOf(a.logicalIndices);
    const DriveRef component = ComponentRef(c, firstLogical);
    switch (column) {
        case 1: out = DriveNumberValue(self); return;
        case 4: out = CMibValue(static_cast<int32_t>(self.number)); return;
        case 5: out = CMibValue(static_cast<int32_t>(cell.controllerK)); return;
        case 6: out = CMibValue(MibName({MIB_GROUP_CONTROLLERS, 1, 1, cell.controllerK})); return;
        case 7: out = DriveNumberValue(host); return;
        case 8: out = DriveLinkValue(host, cell.controllerK); return;
        case 9: out = CMibValue(host.group != 0 ? 1 : 0); return;
        case 10: out = DriveNumberValue(component); return;
        case 11: out = DriveLinkValue(component, cell.controllerK); return;
        // 2 for a RAID-1 component; a plain logical drive gives 1, and so does an array without a
        // component.
        case 12: out = CMibValue(component.group == MIB_GROUP_MIRROR_DRIVES ? 2 : 1); return;
        case 13: out = CMibValue(a.refreshInterval.load()); return;
        // This column is a command: a write starts or stops work, and a read gives 0.
        case 19: out = CMibValue(0); return;
        case 21:
        case 22:
        case 23:
        case 24: {
            // The rates are those of the array's first logical drive, and 0 when the array has
            // none.
            const model::CLogicalDrive* l = model::ChildAt(c.logicalDrives, firstLogical);
            if (!l) {
                out = CMibValue(CMibValue::Gauge32, 0);
                return;
            }
            // Held so that the current and the previous block belong to the same reading while the
            // rate is formed from them.
            auto drive = l->ReadLock();
            out = DriveRateValue(l->stats, l->prevStats, column - 21);
            return;
        }
        default: break;
    }
    auto drive = a.ReadLock();
    const model::ArrayRecord& r = a.record;
    switch (column) {
        case 2: out = CMibValue(r.name()); break;
        case 3: out = CMibValue(LevelValue(r.level())); break;
        case 14: out = CMibValue(static_cast<int32_t>(r.capacity() / 2048)); break;
        case 15: out = CMibValue(static_cast<int32_t>(r.stripe() / 2)); break;
        case 16: out = CMibValue(StateValue(r)); break;
        // States 0 to 4 pass through unchanged; anything higher is folded into 5.
        case 17: out = CMibValue(r.verifyState() <= 4 ? int32_t{r.verifyState()} : 5); break;
        case 20: out = CMibValue(int32_t{a.poolAccess}); break;
        default: break;
    }
}

// False means an absent row, a column without a setter, or a refusal by the drive itself.
bool WriteArrayDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in) {
    model::CArrayDrive* a = ArrayAt(cell);
    if (!a) return false;
    switch (column) {
        case 2: return a->SetName(MibDriveName(in));
        case 13: return WriteMonitorInterval(*a, in.intValue);
        // 1 starts a parity verify, 2 aborts it and 3 starts a recalculation.
        case 19: {
            model::ProgressRecord p;
            switch (in.intValue) {
                case 1: p.mode = model::PROGRESS_START; return a->ParityVerify(p);
                case 2: p.mode = model::PROGRESS_ABORT; return a->ParityVerify(p);
                case 3: p.mode = model::PROGRESS_START; return a->RecalculateParity(p);
                // Other values succeed without effect, so writing back the 0 that a read of this
                // column gives does no harm.
                default: return true;
            }
        }
        case 20: return a->SetHotFixPoolAccess(in.intValue != 0);
        default: return false;
    }
}

}  // namespace snmpagent
