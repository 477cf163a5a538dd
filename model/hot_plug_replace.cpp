// A disk plugged in for a logical drive: detected, then taken into the drive in the disk
// format of the drive tree it joins.
#include "model/controller.h"
#include "model/firmware_builds.h"

namespace model {

uint32_t CController::HotPlugDiskFormat(int32_t logicalIndex) const {
    if ((info.firmwareBuild() & 0xFFFFFF) < FIRMWARE_BUILD_DISK_FORMAT || logicalIndex < 0 ||
        static_cast<size_t>(logicalIndex) >= logicalDrives.size())
        return DISK_FORMAT_NEW;
    const CLogicalDrive& logical = logicalDrives[static_cast<size_t>(logicalIndex)];
    // The drive that owns the logical drive decides: its array drive, else its RAID-1 drive.
    bool old = false;
    if (logical.arrayIndex >= 0 && static_cast<size_t>(logical.arrayIndex) < arrayDrives.size())
        old = arrayDrives[static_cast<size_t>(logical.arrayIndex)].HasOldDiskFormat();
    else if (logical.mirrorIndex >= 0 && static_cast<size_t>(logical.mirrorIndex) < mirrorDrives.size())
        old = mirrorDrives[static_cast<size_t>(logical.mirrorIndex)].HasOldDiskFormat();
    else
        old = logical.HasOldDiskFormat();
    return old ? DISK_FORMAT_OLD : DISK_FORMAT_NEW;
}

bool CController::HotPlugDetectAndReplace(int32_t channel, int32_t& targetId, int32_t logicalIndex,
                                          uint32_t minimumSectors, bool rescan) {
    if (!HotPlugDetectDisk(channel, targetId, minimumSectors, HotPlugDiskFormat(logicalIndex))) return false;
    return HotPlugReplaceDrive(channel, targetId, logicalIndex, rescan);
}

}  // namespace model
