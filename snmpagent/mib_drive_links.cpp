/*
 * Turns positions in a controller's drive lists into references, and those into the number, link
 * and rate values of the drive tables. A lookup that finds nothing yields group 0, which later
 * steps turn into a 0 or an empty link, so callers need no check of their own. No lock is taken
 * here: the caller holds the controller's read lock, and the drive's own lock while its statistics
 * are read.
 */
#include "snmpagent/mib_drive_links.h"

#include "model/controller/child_index.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/mib_statistics.h"

#include <algorithm>

namespace snmpagent {

namespace {

template <class Drives>
DriveRef RefInto(const Drives& drives, uint32_t group, int32_t index) {
    const auto* drive = model::ChildAt(drives, index);
    if (!drive) return {};
    // The mask leaves 0 to 65535, so number + 1 lies between 1 and 65536 and cannot collide with
    // the 0 that means no drive.
    return {group, index, static_cast<uint32_t>(drive->number) & 0xFFFF};
}

}  // namespace

DriveRef HostDriveRef(const model::CController& c, int32_t index) {
    return RefInto(c.hostDrives, MIB_GROUP_HOST_DRIVES, index);
}
DriveRef ArrayDriveRef(const model::CController& c, int32_t index) {
    return RefInto(c.arrayDrives, MIB_GROUP_ARRAY_DRIVES, index);
}
DriveRef MirrorDriveRef(const model::CController& c, int32_t index) {
    return RefInto(c.mirrorDrives, MIB_GROUP_MIRROR_DRIVES, index);
}
DriveRef LogicalDriveRef(const model::CController& c, int32_t index) {
    return RefInto(c.logicalDrives, MIB_GROUP_LOGICAL_DRIVES, index);
}

DriveRef ComponentRef(const model::CController& c, int32_t logicalIndex) {
    const model::CLogicalDrive* drive = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!drive) return {};
    const DriveRef logical = LogicalDriveRef(c, logicalIndex);
    const DriveRef mirror = MirrorDriveRef(c, drive->mirrorIndex);
    return mirror.group != 0 ? mirror : logical;
}

DriveRef HostDriveBase(const model::CController& c, const model::CHostDrive& drive) {
    const uint16_t base = drive.baseNumber();
    // The array list is searched before the mirror list; when neither knows the base number, the
    // host drive's logical index decides.
    if (const int32_t a = c.FindArrayDrive(base); a >= 0) return ArrayDriveRef(c, a);
    if (const int32_t m = c.FindMirrorDrive(base); m >= 0) return MirrorDriveRef(c, m);
    return LogicalDriveRef(c, drive.logicalIndex);
}

const std::vector<int32_t>* HostDrivesOf(const model::CController& c, const DriveRef& base) {
    // An empty reference has index -1, which the cast makes huge, but its group 0 takes the
    // default case before it is used. For the other groups the index is not checked again, so the
    // reference must match the lists as they are now.
    const size_t i = static_cast<size_t>(base.index);
    switch (base.group) {
        case MIB_GROUP_ARRAY_DRIVES: return &c.arrayDrives[i].hostDrives;
        case MIB_GROUP_MIRROR_DRIVES: return &c.mirrorDrives[i].hostDrives;
        case MIB_GROUP_LOGICAL_DRIVES: return &c.logicalDrives[i].hostDriveIndices;
        default: return nullptr;
    }
}

int32_t NextAfter(const std::vector<int32_t>& list, int32_t value) {
    const auto at = std::find(list.begin(), list.end(), value);
    // With {4, 7, 9}, 7 gives 9, while 9 (the last) and 5 (not listed) both give -1. A repeated
    // value counts at its first place.
    if (at == list.end() || at + 1 == list.end()) return -1;
    return *(at + 1);
}

int32_t FirstOf(const std::vector<int32_t>& list) { return list.empty() ? -1 : list.front(); }

CMibValue DriveNumberValue(const DriveRef& ref) {
    return CMibValue(ref.group == 0 ? 0 : static_cast<int32_t>(ref.number + 1));
}

CMibValue DriveLinkValue(const DriveRef& ref, uint32_t controllerK) {
    return CMibValue(ref.group == 0 ? MibNoLink() : MibLink(ref.group, controllerK, ref.number + 1));
}

CMibValue DriveRateValue(const model::DriveStatistics& current, const model::DriveStatistics& previous,
                         uint32_t column) {
    if (column >= MIB_RATE_COLUMN_KINDS.size()) return CMibValue();
    return CMibValue(CMibValue::Gauge32, DriveRate(current, previous, MIB_RATE_COLUMN_KINDS[column]));
}

}  // namespace snmpagent
