// Group 3: the host drive table.

#include "model/controller/child_index.h"
#include "model/simple_string.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_drive_links.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/monitor_interval.h"

namespace snmpagent {

namespace {

// Numbers the kinds upward from the logical drive (1) over RAID-1 (2) to the array (3), with 0 for
// no base.
int32_t BaseKindValue(uint32_t group) {
    switch (group) {
        case MIB_GROUP_ARRAY_DRIVES: return 3;
        case MIB_GROUP_MIRROR_DRIVES: return 2;
        case MIB_GROUP_LOGICAL_DRIVES: return 1;
        default: return 0;
    }
}

// Coarser than the state column of the array table: failed and rebuilding arrays both read 2 here,
// where that table gives 2 and 4. An idle array falls under 3 with the states not listed.
int32_t ArrayStateValue(uint8_t state) {
    switch (state) {
        case model::ARRAY_STATE_BUILD: return 1;
        case model::ARRAY_STATE_READY: return 0;
        case model::ARRAY_STATE_FAIL:
        case model::ARRAY_STATE_REBUILD:
        case model::ARRAY_STATE_REBUILD_2: return 2;
        default: return 3;
    }
}

// Uses the base's index without a range check, so it needs a reference made under the controller
// lock the caller still holds. An empty reference leaves through the default case before its index
// is used.
int32_t BaseStateValue(const model::CController& c, const DriveRef& base) {
    const size_t i = static_cast<size_t>(base.index);
    switch (base.group) {
        case MIB_GROUP_ARRAY_DRIVES: {
            const model::CArrayDrive& a = c.arrayDrives[i];
            auto lock = a.ReadLock();
            return ArrayStateValue(a.record.state());
        }
        // One missing part is enough to report 2.
        case MIB_GROUP_MIRROR_DRIVES: return c.mirrorDrives[i].missingCount != 0 ? 2 : 0;
        case MIB_GROUP_LOGICAL_DRIVES: {
            const model::CLogicalDrive& l = c.logicalDrives[i];
            auto lock = l.ReadLock();
            // A nonzero drive state reads 3, not the 2 that a damaged array or RAID-1 drive gives.
            return l.record.driveState() != 0 ? 3 : 0;
        }
        default: return 0;
    }
}

// 4 array, 3 RAID-1, a bare logical drive 1 with fewer than two disks, else 2.
int32_t DriveTypeValue(const model::CController& c, const model::CHostDrive& h, const DriveRef& base) {
    if (base.group == MIB_GROUP_ARRAY_DRIVES) return 4;
    if (base.group == MIB_GROUP_MIRROR_DRIVES) return 3;
    const model::CLogicalDrive* drive = model::ChildAt(c.logicalDrives, h.logicalIndex);
    // With no logical drive behind it, the host drive counts as a single disk. Members {3} also
    // give 1, and {3, 5} give 2.
    if (!drive) return 1;
    return drive->members.size() < 2 ? 1 : 2;
}

}  // namespace

// Finds the row and its base drive under the controller's read lock, then fills one column from
// them. A row that does not exist leaves `out` untouched.
void ReadHostDriveCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    const model::CHostDrive* found = model::ChildAt(c.hostDrives, cell.row);
    if (!found) return;
    const model::CHostDrive& h = *found;
    const DriveRef self = HostDriveRef(c, cell.row);
    const DriveRef base = HostDriveBase(c, h);
    // The next host drive on the same base. It is a lambda so that the list search runs for
    // columns 10 to 12 alone, the ones that need it. Without a base, or for the last host drive in
    // the list, it gives an empty reference, which reads as 0 or no link.
    auto next = [&] {
        const std::vector<int32_t>* list = HostDrivesOf(c, base);
        // The list holds positions in the controller's host drive list, so it is searched for the
        // row and not for the drive's number.
        return list ? HostDriveRef(c, NextAfter(*list, cell.row)) : DriveRef{};
    };
    switch (column) {
        case 1: out = DriveNumberValue(self); break;
        case 2: out = CMibValue(h.entry.name()); break;
        case 3: out = CMibValue(DriveTypeValue(c, h, base)); break;
        case 4: out = CMibValue(static_cast<int32_t>(self.number)); break;
        case 5: out = CMibValue(static_cast<int32_t>(cell.controllerK)); break;
        case 6: out = CMibValue(MibName({MIB_GROUP_CONTROLLERS, 1, 1, cell.controllerK})); break;
        case 7: out = DriveNumberValue(base); break;
        case 8: out = DriveLinkValue(base, cell.controllerK); break;
        case 9: out = CMibValue(BaseKindValue(base.group)); break;
        case 10: out = DriveNumberValue(next()); break;
        case 11: out = DriveLinkValue(next(), cell.controllerK); break;
        case 12: out = CMibValue(next().group != 0 ? 1 : 0); break;
        case 13: out = CMibValue(h.refreshInterval.load()); break;
        case 14: out = CMibValue(static_cast<int32_t>(h.entry.size() / 2)); break;
        case 15: out = CMibValue(BaseStateValue(c, base)); break;
        case 16:
        case 17:
        case 18:
        case 19: {
            // Taken inside the controller's lock, so that both statistics blocks stay unchanged
            // while the rate is computed.
            auto drive = h.ReadLock();
            out = DriveRateValue(h.stats, h.prevStats, column - 16);
            break;
        }
        default: break;
    }
}

bool WriteHostDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in) {
    model::CController& c = cell.controller;
    // The lambda bounds the read lock: it ends with the lookup, and the setters below run without
    // it.
    model::CHostDrive* h = [&]() -> model::CHostDrive* {
        auto lock = c.ReadLock();
        return model::ChildAt(c.hostDrives, cell.row);
    }();
    if (!h) return false;
    switch (column) {
        case 2: return h->SetName(MibDriveName(in), true);
        case 13: return WriteMonitorInterval(*h, in.intValue);
        default: return false;
    }
}

// Shared by the name columns of the host, array and logical drive tables, so all three hand their
// setter a name of the same fixed width. The result is copied into its own string before the
// temporaries it is read from end with the statement.
std::string MibDriveName(const CMibValue& in) {
    constexpr int32_t kNameLength = 8;
    return std::string(model::CSimpleString(in.string).FixedWidth(kNameLength, false).View());
}

}  // namespace snmpagent
