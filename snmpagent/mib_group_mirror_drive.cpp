// Group 5: the RAID-1 drive table.

#include "model/controller/child_index.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_drive_links.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/monitor_interval.h"

namespace snmpagent {

namespace {

// The drive's part in its array: 1 data (or the parity position of a RAID-4 array), 3 other;
// outside an array 2 when it carries a host drive, else 0.
int32_t RoleValue(const model::CController& c, const model::CMirrorDrive& m) {
    // The drive points to its array by index into the controller's list, so the controller's read
    // lock that ReadMirrorDriveCell holds must cover this lookup.
    const model::CArrayDrive* found = model::ChildAt(c.arrayDrives, m.arrayIndex);
    if (!found) return m.hostDrives.empty() ? 0 : 2;
    const model::CArrayDrive& a = *found;
    // Taken while the controller's read lock is already held, and kept until return because the
    // record is read down to the last line.
    auto lock = a.ReadLock();
    const model::ArrayRecord& r = a.record;
    const size_t components = r.Components();
    // Only the low byte of the drive number is compared, so number 0x0107 matches component 7.
    // With components 5, 7, 9 and a dataCount of 2, drive 7 stops at p = 1 and gives 1. Drive 9
    // stops at p = 2, the first place after the data, and gives 1 at level 4 but 3 at other
    // levels. A drive that is not listed leaves p equal to components.
    size_t p = 0;
    while (p < components && r.ComponentNumber(p) != (m.number & 0xFF)) ++p;
    if (p < r.dataCount() || (p == r.dataCount() && r.level() == 4)) return 1;
    return 3;
}

// The component after the master in its array's list: its RAID-1 drive when it has one.
DriveRef NextComponent(const model::CController& c, const model::CMirrorDrive& m, int32_t master) {
    const model::CArrayDrive* array = model::ChildAt(c.arrayDrives, m.arrayIndex);
    if (!array) return {};
    return ComponentRef(c, NextAfter(array->logicalIndices, master));
}

// Looks the row up under the controller's read lock and lets go of it on return, because the
// setter called on the result must run with no lock held.
model::CMirrorDrive* MirrorAt(const MibCell& cell) {
    auto lock = cell.controller.ReadLock();
    return model::ChildAt(cell.controller.mirrorDrives, cell.row);
}

}  // namespace

// Answers from two objects: the mirror drive of the row and the logical drive with the same
// number, its master, which supplies the name, capacity and rates. The controller's read lock is
// held for the whole call, since the helpers look up further drives by index. A row without a
// drive, or an unknown column, leaves out as it was.
void ReadMirrorDriveCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    const model::CMirrorDrive* found = model::ChildAt(c.mirrorDrives, cell.row);
    if (!found) return;
    const model::CMirrorDrive& m = *found;
    const DriveRef self = MirrorDriveRef(c, cell.row);
    // An index into c.logicalDrives, not a drive number; the links and the search for the next
    // component both start from it.
    const int32_t master = c.FindLogicalDrive(m.number);
    const DriveRef masterRef = LogicalDriveRef(c, master);
    // The array comes first; the first host drive is named only when the array reference has group
    // 0.
    auto owner = [&] {
        const DriveRef array = ArrayDriveRef(c, m.arrayIndex);
        return array.group != 0 ? array : HostDriveRef(c, FirstOf(m.hostDrives));
    };
    // Runs read under the logical drive's own lock, and does nothing when there is no master.
    // Columns that use it therefore put a default into out first.
    auto withMaster = [&](auto read) {
        const model::CLogicalDrive* l = model::ChildAt(c.logicalDrives, master);
        if (!l) return;
        auto drive = l->ReadLock();
        read(*l);
    };
    switch (column) {
        case 1: out = DriveNumberValue(self); break;
        case 2:
            out = CMibValue("");
            withMaster([&](const model::CLogicalDrive& l) { out = CMibValue(l.record.chainName()); });
            break;
        case 3: out = CMibValue(1); break;
        case 4: out = CMibValue(static_cast<int32_t>(self.number)); break;
        case 5: out = CMibValue(static_cast<int32_t>(cell.controllerK)); break;
        case 6: out = CMibValue(MibName({MIB_GROUP_CONTROLLERS, 1, 1, cell.controllerK})); break;
        case 7: out = DriveNumberValue(owner()); break;
        case 8: out = DriveLinkValue(owner(), cell.controllerK); break;
        case 9: out = CMibValue(RoleValue(c, m)); break;
        case 10: out = DriveNumberValue(masterRef); break;
        case 11: out = DriveLinkValue(masterRef, cell.controllerK); break;
        case 12: out = CMibValue(1); break;
        case 13: out = DriveNumberValue(NextComponent(c, m, master)); break;
        case 14: out = DriveLinkValue(NextComponent(c, m, master), cell.controllerK); break;
        // Tells which kind of drive follows: 0 for none, 2 when it has a row in this table, 1 for
        // another kind.
        case 15: {
            const DriveRef next = NextComponent(c, m, master);
            out = CMibValue(next.group == 0 ? 0 : next.group == MIB_GROUP_MIRROR_DRIVES ? 2 : 1);
            break;
        }
        // The interval is loaded atomically and takes no drive lock, unlike poolAccess in column
        // 19.
        case 16: out = CMibValue(m.refreshInterval.load()); break;
        case 17:
            out = CMibValue(0);
            // Halving comes before the cast, so a capacity of 4294967295 becomes 2147483647 and
            // still fits the signed value. An odd capacity loses its remainder.
            withMaster(
                [&](const model::CLogicalDrive& l) { out = CMibValue(static_cast<int32_t>(l.record.capacity() / 2)); });
            break;
        case 18: out = CMibValue(m.missingCount != 0 ? 1 : 0); break;
        case 19: {
            auto drive = m.ReadLock();
            out = CMibValue(int32_t{m.poolAccess});
            break;
        }
        case 20:
        case 21:
        case 22:
        case 23:
            // A zero gauge stands when there is no master. Otherwise the column less 20 selects
            // the rate, so column 22 asks for rate 2.
            out = CMibValue(CMibValue::Gauge32, 0);
            withMaster([&](const model::CLogicalDrive& l) { out = DriveRateValue(l.stats, l.prevStats, column - 20); });
            break;
        default: break;
    }
}

bool WriteMirrorDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in) {
    model::CMirrorDrive* m = MirrorAt(cell);
    if (!m) return false;
    switch (column) {
        // The name is set through the mirror drive, although column 2 reads it back from the
        // logical drive's record.
        case 2: return m->SetName(MibDriveName(in));
        case 16: return WriteMonitorInterval(*m, in.intValue);
        case 19: return m->SetHotFixPoolAccess(in.intValue != 0);
        default: return false;
    }
}

}  // namespace snmpagent
