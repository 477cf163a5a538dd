#pragma once
// Disks joining a drive: a disk that does not carry the controller's initialisation, or
// carries it in the other disk format, is (re)initialised first. Shared by every command of
// the logical window that puts disks into drives (new host drives, hot fix drives, RAID-1
// members, replacements and expansions).

#include <cstdint>

#include "model/controller/controller.h"
#include "model/devices/device.h"

namespace guiconsole {

inline constexpr uint8_t kOldDiskFormat = 1;
inline constexpr uint8_t kNewDiskFormat = 2;

// The parameter record that initialises a disk: SCSI level 17, disconnect and synchronous
// transfer on, the caches on (read and write apart from firmware x.19 on), tagged queues on,
// 80000 kB/s, no transfer flags, and the disk format.
model::DeviceParameterInput DiskInitialisationRecord(const model::CController& controller, uint8_t format);

// From firmware build 0x210000 on, a disk initialised in another format is deinitialised;
// a disk that is not initialised (then) is initialised in `format`. False when a request
// fails, with the device's status telling why.
bool InitialiseDiskForDrive(const model::CController& controller, model::CDevice& disk, uint8_t format);

}  // namespace guiconsole
