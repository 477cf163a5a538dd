#pragma once
// Where the simulated disks' own records put their fields: the master boot record the
// sample machines seed on host drives, and its partition entries.

#include <cstddef>
#include <cstdint>

namespace sim {

namespace master_boot_record {
inline constexpr size_t Bytes = 512;
inline constexpr size_t kSignatureAt = 440;  // the disk signature
inline constexpr size_t kEntriesAt = 446;    // four 16-byte partition entries
inline constexpr size_t EntryBytes = 16;
inline constexpr size_t MarkAt = 510;  // 0x55 0xAA
inline constexpr uint8_t Mark0 = 0x55, Mark1 = 0xAA;
// A partition entry: the boot flag, the first sector's CHS address, the type, the last
// sector's CHS address, u32 the first sector, u32 the sector count.
inline constexpr size_t BootAt = 0, FirstChsAt = 1, TypeAt = 4, LastChsAt = 5, FirstSectorAt = 8, SectorsAt = 12;
inline constexpr uint8_t Bootable = 0x80;
}  // namespace master_boot_record

}  // namespace sim
