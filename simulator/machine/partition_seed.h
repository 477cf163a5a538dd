#pragma once
// The partition tables a machine starts with: a host drive whose machine file section names
// a partition type gets, when the machine is set up, a master boot record in its sector 0
// with one partition of that type over the drive's whole cylinders (an installed server's
// disks, so the consoles find their tables). After that the sector is the drive's like any
// other: a block write replaces it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "simulator/machine/machine.h"

namespace sim {

// The geometry the host drive list reports for a base drive of `baseSectors`: 255 heads of
// 63 sectors from 2^21 sectors on (1 GB), 64 heads of 32 sectors below.
struct HostGeometry {
    uint8_t heads = 64;
    uint8_t sectors = 32;
};
HostGeometry HostDriveGeometry(uint32_t baseSectors);

// The master boot record of a drive of `driveSectors` in `geometry`: entry 0 from the
// second track to the end of the last whole cylinder (none when the drive holds less than
// two tracks), `active` marking it the boot partition, the disk signature at 440 and
// 0x55 0xAA at 510.
std::array<uint8_t, 512> MasterBootRecord(uint32_t driveSectors, HostGeometry geometry, uint8_t type, bool active,
                                          uint32_t diskSignature);

// Writes the boot record of every host drive of `m` that names a partition type into the
// sector files of the machine directory `root`.
bool SeedPartitionTables(const Machine& m, const std::filesystem::path& root, std::string* error);

}  // namespace sim
