// The lookups the drive objects share: find a child by its number or position, pick a free
// drive number, and compute a drive geometry.
#include <algorithm>
#include <vector>

#include "model/controller/controller.h"

namespace model {

namespace {

// Only the low 16 bits of a child's number are compared, so a child numbered -1 is found by
// 0xFFFF. The first match wins, and the result is a position in the array, not a drive number.
template <class Array>
int32_t FindByNumber(const Array& children, uint16_t number) {
    for (size_t i = 0; i < children.size(); ++i)
        if (static_cast<uint16_t>(children[i].number) == number) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

int32_t CController::FindLogicalDrive(uint16_t driveNumber) const { return FindByNumber(logicalDrives, driveNumber); }
int32_t CController::FindMirrorDrive(uint16_t driveNumber) const { return FindByNumber(mirrorDrives, driveNumber); }
int32_t CController::FindArrayDrive(uint16_t driveNumber) const { return FindByNumber(arrayDrives, driveNumber); }
int32_t CController::FindHostDrive(uint16_t driveNumber) const { return FindByNumber(hostDrives, driveNumber); }

int32_t CController::FindDevice(int32_t channel, int32_t targetId, int32_t lun) const {
    for (size_t i = 0; i < devices.size(); ++i) {
        const CDevice& d = devices[i];
        if (d.channel == channel && d.targetId == targetId && d.lun == lun) return static_cast<int32_t>(i);
    }
    return -1;
}

// PickFreeNumber needs ascending numbers and the builders' order is not relied on, so a sorted
// copy is searched. Without builders the answer is NO_DRIVE_NUMBER.
uint16_t CController::PickDriveGroup(uint16_t start) const {
    std::vector<int32_t> free;
    free.reserve(builders.size());
    for (const CDriveBuilder& b : builders) free.push_back(b.number);
    std::sort(free.begin(), free.end());
    return PickFreeNumber(free, start);
}

void CController::ComputeGeometry(uint32_t sectors, DriveGeometry& geometry) {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function, and the unqualified call would not compile.
    geometry = model::ComputeGeometry(sectors);
}

}  // namespace model
