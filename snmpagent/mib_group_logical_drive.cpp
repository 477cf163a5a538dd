// Group 6: the logical drive table.

#include "model/controller/child_index.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_drive_links.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/monitor_interval.h"

#include <string>

namespace snmpagent {

namespace {

constexpr char kNoPlace = static_cast<char>(255);

// The pool hot fix bit is masked out first, so a stripe drive that carries it still reads 3. Kinds
// other than stripe and chain read 1.
int32_t KindValue(uint32_t kind) {
    switch (kind & ~model::LOGICAL_KIND_POOL_HOT_FIX) {
        case model::LOGICAL_KIND_STRIPE: return 3;
        case model::LOGICAL_KIND_CHAIN: return 2;
        default: return 1;
    }
}

// The drive that holds this one: its RAID-1 drive, else its array, else its first host drive.
DriveRef OwnerOf(const model::CController& c, const model::CLogicalDrive& l) {
    // The order decides for a drive that has several holders: one inside a RAID-1 drive that is
    // itself part of an array names the RAID-1 drive, the nearest holder.
    if (const DriveRef m = MirrorDriveRef(c, l.mirrorIndex); m.group != 0) return m;
    if (const DriveRef a = ArrayDriveRef(c, l.arrayIndex); a.group != 0) return a;
    return HostDriveRef(c, FirstOf(l.hostDriveIndices));
}

// The member after this drive in its RAID-1 or array drive; a drive outside a RAID-1 names
// the RAID-1 drive of a next member that is in one.
DriveRef NextMember(const model::CController& c, const model::CLogicalDrive& l, int32_t self) {
    const std::vector<int32_t>* list = nullptr;
    // The same order as in OwnerOf: the RAID-1 member list wins over the array's.
    if (const model::CMirrorDrive* mirror = model::ChildAt(c.mirrorDrives, l.mirrorIndex)) {
        list = &mirror->logicalIndices;
    } else if (const model::CArrayDrive* array = model::ChildAt(c.arrayDrives, l.arrayIndex)) {
        list = &array->logicalIndices;
    }
    // A drive outside both has no next member, even when it has host drives.
    if (!list) return {};
    const int32_t next = NextAfter(*list, self);
    // In an array with logical drives {2, 5}, where 5 belongs to a RAID-1 drive, the member after
    // 2 is reported as that RAID-1 drive. Inside a RAID-1 drive the next member is named as a
    // logical drive; resolving it the same way would lead back to the drive both belong to.
    if (l.mirrorIndex < 0) return ComponentRef(c, next);
    return LogicalDriveRef(c, next);
}

const model::CDevice* FirstMember(const model::CController& c, const model::CLogicalDrive& l) {
    const int32_t d = FirstOf(l.members);
    return model::ChildAt(c.devices, d);
}

// The lock ends with the lookup, so the setters run without the controller's lock.
model::CLogicalDrive* LogicalAt(const MibCell& cell) {
    auto lock = cell.controller.ReadLock();
    return model::ChildAt(cell.controller.logicalDrives, cell.row);
}

}  // namespace

// Channel + 1, id + 1 and lun + 1 of a device; three bytes 255 for none.
std::string MibPlaceText(const model::CDevice* d) {
    // The count form of the constructor: three copies of the byte 255.
    if (!d) return std::string(3, kNoPlace);
    auto lock = d->ReadLock();
    // Channel 0, id 3, lun 0 gives the bytes 1, 4, 1. The braces list single characters, so the
    // length is three whatever the values are.
    return {static_cast<char>(d->channel + 1), static_cast<char>(d->targetId + 1), static_cast<char>(d->lun + 1)};
}

// Takes the device's lock itself, as MibPlaceText does, so the caller must not already hold it for
// the same device.
CMibValue MibPlaceLink(const model::CDevice* d, uint32_t controllerK) {
    if (!d) return CMibValue(MibNoLink());
    auto lock = d->ReadLock();
    return CMibValue(MibDeviceLink(controllerK, d->channel, d->targetId, d->lun));
}

// Columns that follow links to other drives and devices return from the first switch, with the
// controller's lock held. The rest read this drive's own record and counters and take its lock in
// addition.
void ReadLogicalDriveCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    const model::CLogicalDrive* found = model::ChildAt(c.logicalDrives, cell.row);
    if (!found) return;
    const model::CLogicalDrive& l = *found;
    const DriveRef self = LogicalDriveRef(c, cell.row);
    switch (column) {
        case 1: out = DriveNumberValue(self); return;
        case 4: out = CMibValue(static_cast<int32_t>(self.number)); return;
        case 5: out = CMibValue(static_cast<int32_t>(cell.controllerK)); return;
        case 6: out = CMibValue(MibName({MIB_GROUP_CONTROLLERS, 1, 1, cell.controllerK})); return;
        case 7: out = DriveNumberValue(OwnerOf(c, l)); return;
        case 8: out = DriveLinkValue(OwnerOf(c, l), cell.controllerK); return;
        case 9: {
            int32_t value = 5;
            // The first match wins: 1 in a RAID-1 drive, 4 or 2 in an array depending on whether
            // it is a private hot fix drive, 3 with a host drive directly on it. The 5 set above
            // remains for a drive nothing uses.
            if (l.mirrorIndex >= 0) value = 1;
            else if (l.arrayIndex >= 0) value = l.IsPrivateHotFix() ? 4 : 2;
            else if (!l.hostDriveIndices.empty()) value = 3;
            out = CMibValue(value);
            return;
        }
        case 10: out = CMibValue(MibPlaceText(FirstMember(c, l))); return;
        case 11: out = MibPlaceLink(FirstMember(c, l), cell.controllerK); return;
        case 13: out = DriveNumberValue(NextMember(c, l, cell.row)); return;
        case 14: out = DriveLinkValue(NextMember(c, l, cell.row), cell.controllerK); return;
        case 15: {
            const DriveRef next = NextMember(c, l, cell.row);
            // Tells which table the link in column 14 leads to: 2 for the RAID-1 table, 1 for this
            // one, 0 for no next member.
            out = CMibValue(next.group == 0 ? 0 : next.group == MIB_GROUP_MIRROR_DRIVES ? 2 : 1);
            return;
        }
        case 16: out = CMibValue(l.refreshInterval.load()); return;
        default: break;
    }
    auto drive = l.ReadLock();
    switch (column) {
        case 2: out = CMibValue(l.record.name()); break;
        case 3: out = CMibValue(KindValue(l.kind)); break;
        // A missing drive reads 0 whatever its record says; the validity field then separates 1
        // from 2.
        case 12: out = CMibValue(l.IsMissing() ? 0 : l.record.validity() != 0 ? 1 : 2); break;
        case 17: out = CMibValue(static_cast<int32_t>(l.record.capacity() / 2)); break;
        case 18: out = CMibValue(l.record.driveState() != 0 ? 1 : 0); break;
        case 19:
        case 20:
        case 21:
        // Columns 19 to 22 become rate columns 0 to 3; the drive's lock keeps the two blocks in
        // step.
        case 22: out = DriveRateValue(l.stats, l.prevStats, column - 19); break;
        default: break;
    }
}

// The name and the monitor interval are the columns that can be written; others return false, as
// does a row that no longer exists.
bool WriteLogicalDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in) {
    model::CLogicalDrive* l = LogicalAt(cell);
    if (!l) return false;
    switch (column) {
        case 2: return l->SetName(MibDriveName(in));
        case 16: return WriteMonitorInterval(*l, in.intValue);
        default: return false;
    }
}

}  // namespace snmpagent
