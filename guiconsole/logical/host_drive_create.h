#pragma once
// The drive a new host drive lies on, built from chosen disks inside maintenance mode: the
// disks initialised, single-disk drives from the drive builders, then the chain, stripe,
// RAID-1 or array drive and its hot fix drive. Every failure is shown with the status of the
// object that failed; after a call that rescans, objects are found again by number.

#include <cstdint>
#include <vector>

#include "model/controller/controller.h"

namespace guiconsole {

class HostDriveCreation {
public:
    HostDriveCreation(model::CController& c, std::vector<int> devices, int level)
        : c_(c), devices_(std::move(devices)), level_(level) {}

    // Whether the controller has a drive builder for every drive the level makes of the
    // disks; without, nothing can be built.
    bool EnoughBuilders() const;
    // Builds the drive (maintenance mode entered by the caller). False after a failure,
    // which has been shown.
    bool Build();
    // The numbers of the drives that carry the new host drives (one per disk for Single Disk).
    const std::vector<uint16_t>& NewNumbers() const { return newNumbers_; }

private:
    bool InitialiseDisks();
    bool BuildCombined(uint16_t kind);
    bool BuildSingles();
    bool ChooseMaster();
    bool BuildMirror();
    bool BuildArrayDrive();
    bool BuildThroughCapacity(model::CLogicalDrive& master, uint8_t code, uint32_t stripe, uint16_t& arrayNumber);
    bool AddArrayHotFix(uint16_t arrayNumber);
    bool RescanOrReport();
    model::CLogicalDrive* Logical(uint16_t number);
    bool PerDiskDrives() const;

    model::CController& c_;
    std::vector<int> devices_;
    int level_;
    std::vector<uint16_t> singles_;  // the single-disk drives, in disk order
    std::vector<uint16_t> newNumbers_;
    uint16_t master_ = 0;
    int32_t hotFix_ = -1;  // drive number of the hot fix drive, -1 none
    size_t components_ = 0;
};

}  // namespace guiconsole
