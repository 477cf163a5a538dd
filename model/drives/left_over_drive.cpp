#include "model/drives/left_over_drive.h"

#include "model/controller/child_index.h"
#include "model/controller/controller.h"
#include "model/drives/drive_builder.h"

namespace model {

bool IsLeftOverDiskDrive(const CLogicalDrive& ld) {
    // Kind word 0 without the pool hot fix flag: a single disk, no chain or stripe set.
    if (ld.kind != LOGICAL_KIND_DISK || (ld.record.driveState() & LOGICAL_STATE_FAULT) != 0) return false;
    // The scan links an array's components and private hot fix drives to it alike, and a
    // RAID-1 drive's members to that.
    if (ld.arrayIndex >= 0 || ld.mirrorIndex >= 0 || !ld.hostDriveIndices.empty()) return false;
    // Named as the builder names a new disk, or not yet named: a drive of the configuration
    // that merely lost its host drive keeps its own name.
    const CDevice* disk =
        ld.controller && ld.members.size() == 1 ? ChildAt(ld.controller->devices, ld.members.front()) : nullptr;
    return disk && (ld.record.name().empty() || ld.record.name() == NewDiskName(*disk));
}

std::vector<int32_t> LeftOverDiskDrives(const CController& c, uint32_t minimumSectors) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < c.logicalDrives.size(); ++i) {
        const CLogicalDrive& ld = c.logicalDrives[i];
        if (IsLeftOverDiskDrive(ld) && ld.record.capacity() >= minimumSectors) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

}  // namespace model
