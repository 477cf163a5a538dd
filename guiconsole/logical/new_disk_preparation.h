#pragma once
// Free disks made into single-disk logical drives before they join an array, a RAID-1 drive
// or take a failed component's place: each disk is (re)initialised in the format the drive
// wants, then the i-th disk becomes a drive through the controller's i-th drive builder. The
// caller holds maintenance mode around the preparation.

#include <cstdint>
#include <span>
#include <vector>

#include "access/result_code.h"
#include "model/controller/controller.h"

namespace guiconsole {

// The disk format a drive wants: the new one from firmware build 0x210000 on when the drive
// holds no old-format disk, else the old one.
uint8_t WantedDiskFormat(const model::CController& controller, bool driveHasOldFormat);

// Zero when the controller has a drive builder for each of `diskCount` disks, else
// ABS_NO_FREE_SPACE. Callers ask before maintenance mode, so a refusal changes nothing.
ctrlaccess::ResultCode CheckDriveBuilders(const model::CController& controller, size_t diskCount);

struct NewDiskPreparation {
    enum class Failure { None, Disk, Builder };
    std::vector<uint16_t> driveNumbers;  // the new drives, one per disk, in disk order
    Failure failure = Failure::None;
    ctrlaccess::ResultCode status = 0;  // the failing device's or builder's status
};

// Prepares `devices` (indices into the controller's device array) in `format`. Each new drive
// is appended to the controller's logical drives (refreshed from the controller with
// `refresh`), so it is found by number before the next rescan. Stops at the first failure;
// the drives made until then stay.
NewDiskPreparation PrepareNewDisks(model::CController& controller, std::span<const int32_t> devices, uint8_t format,
                                   bool refresh);

}  // namespace guiconsole
