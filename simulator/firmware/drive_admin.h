#pragma once
// Drive administration the firmware carries out on request (firmware_handlers_drive_admin.cpp):
//
// - A host drive unloaded (0xA) is off line for the server: it stays in the configuration and
//   in the host drive lists, but block reads and writes answer "drive not ready" until a
//   load-all (0xB at the controller address) brings every unloaded host drive back.
// - A logical drive's used capacity (0x1F) holds it smaller than its disks give; every size
//   the firmware reports or checks follows it (LogicalCapacity).
// - Array drive numbers exchanged (0x10000019): everything that names either number follows
//   the drive it named.
//
// The state lives on the drive structs (LogicalDrive::usedCapacity, HostDrive::unloaded) and
// in the machine file as drive_admin_file.h writes it.

#include <cstdint>

#include "simulator/firmware/firmware.h"

namespace sim {

// Firmware status of block I/O to an unloaded host drive ("DRIVE NOT READY").
inline constexpr uint16_t FW_DRIVE_OFF_LINE = 6;

// 0xB at the controller address: every unloaded host drive of the controller is on line again.
void LoadAllHostDrives(FirmwareCall& c);

// Drive numbers `a` and `b` trade places on the controller: logical and array drives, RAID-1
// links, array components and hot fix entries, host drive bases, jobs and I/O counters;
// with `hostNumbersToo` (firmware below x.19, where a host drive is its logical drive) the
// host drives' own numbers as well.
void ExchangeDriveNumbers(Controller& c, int a, int b, bool hostNumbersToo);

}  // namespace sim
