/*
 * Decides from the controller model alone whether a host drive may be edited or removed. Both
 * rules refuse a host drive with logicalIndex -1 or one mounted elsewhere; removal adds an
 * ownership test and, without admin, a partition search over the whole group carried with the
 * drive. Nothing here changes the model.
 */
#include "guiconsole/logical/host_drive_rules.h"

#include "model/controller/firmware_builds.h"
#include "model/drives/partition_table.h"

namespace guiconsole {
namespace {

template <class Array>
bool Holds(const Array& array, int32_t index) {
    return index >= 0 && size_t(index) < array.size();
}

// The firmware's low byte is tested first, so below FIRMWARE_MINOR_CLUSTER the cluster fields
// never block a command, whatever they hold.
bool MountedElsewhere(const model::CController& c, const model::CHostDrive& h) {
    return (c.firmwareVersion & 0xFF) >= model::FIRMWARE_MINOR_CLUSTER && h.clusterType == model::CLUSTER_SHARED &&
           h.mountedHere == 0;
}

}  // namespace

std::vector<int32_t> HostDrivesCarriedWith(const model::CController& c, int32_t logicalIndex) {
    std::vector<int32_t> out;
    if (!Holds(c.logicalDrives, logicalIndex)) return out;
    const model::CLogicalDrive& l = c.logicalDrives[size_t(logicalIndex)];
    // The drive's own list is the fallback: a valid array index wins over a valid mirror index,
    // and -1 in both leaves this choice standing.
    const std::vector<int32_t>* list = &l.hostDriveIndices;
    if (Holds(c.arrayDrives, l.arrayIndex)) list = &c.arrayDrives[size_t(l.arrayIndex)].hostDrives;
    else if (Holds(c.mirrorDrives, l.mirrorIndex)) list = &c.mirrorDrives[size_t(l.mirrorIndex)].hostDrives;
    for (int32_t h : *list)
        if (Holds(c.hostDrives, h)) out.push_back(h);
    return out;
}

bool HoldsPartitions(const model::CHostDrive& h) {
    if (h.partitions.signature != model::PARTITION_SIGNATURE) return false;
    for (size_t i = 0; i < model::PARTITION_ENTRIES; ++i)
        if (h.partitions.raw[model::PARTITION_ENTRY_SIZE * i + model::PartitionEntryLayout::kTypeAt] != 0) return true;
    return false;
}

bool MayEditHostDrive(const model::CController& c, const model::CHostDrive& h) {
    return h.logicalIndex != -1 && !MountedElsewhere(c, h);
}

bool MayRemoveHostDrive(const model::CController& c, const model::CHostDrive& h, bool admin) {
    if (h.logicalIndex == -1 || MountedElsewhere(c, h)) return false;
    if ((c.firmwareVersion & 0xFF) >= model::FIRMWARE_MINOR_CLUSTER && h.clusterType == model::CLUSTER_PRIVATE &&
        h.ownerWord != 0)
        return false;
    if (admin) return true;
    // These indices need no range check, since HostDrivesCarriedWith drops those outside
    // hostDrives.
    for (int32_t i : HostDrivesCarriedWith(c, h.logicalIndex))
        if (HoldsPartitions(c.hostDrives[size_t(i)])) return false;
    return true;
}

}  // namespace guiconsole
