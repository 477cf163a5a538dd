#pragma once
// The partition tables of a host drive: sector 0 and the chain of extended tables behind its
// first extended partition, decoded into the cylinders, sizes and shares the consoles show,
// and the free space a new partition could take. Sectors come from the disk, so every value
// is checked before it is used: a table without signature holds nothing, a chain that loops
// or runs past the drive stops, a drive without geometry decodes no cylinders.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/fixed_text.h"

namespace model {

inline constexpr size_t SECTOR_SIZE = 512;
inline constexpr size_t PARTITION_ENTRIES_AT = 446;
inline constexpr size_t PARTITION_ENTRY_SIZE = 16;
inline constexpr size_t PARTITION_ENTRIES = 4;
inline constexpr size_t PARTITION_SIGNATURE_AT = 510;
// A partition table entry: byte 0 the boot flag, byte 4 the type, u32 the first sector (from
// the table's sector, or for an extended entry from the extended partition's start), u32 the
// sectors.
struct PartitionEntryLayout {
    static constexpr size_t kBootFlagAt = 0;
    static constexpr size_t kTypeAt = 4;
    static constexpr size_t kFirstSectorAt = 8;
    static constexpr size_t kSectorCountAt = 12;
};
inline constexpr uint8_t PARTITION_ACTIVE = 0x80;  // the boot flag of the partition started at boot
inline constexpr uint16_t PARTITION_SIGNATURE = 0xAA55;
inline constexpr uint8_t PARTITION_TYPE_EXTENDED = 5;
inline constexpr uint8_t PARTITION_HIDDEN_BIT = 0x10;
// The most extended tables followed: more logical partitions than a host can name.
inline constexpr size_t PARTITION_MAX_EXTENDED_TABLES = 64;

struct PartitionInfo {
    uint8_t empty = 1;
    FixedText<32> typeName{};
    uint8_t type = 0;  // the type byte without the hidden bit
    uint16_t startCylinder = 0;
    uint16_t endCylinder = 0;
    uint32_t sizeMB = 0;
    uint16_t percent = 0;      // share of the drive
    int32_t order = -1;        // position by start cylinder among the table's used entries
    uint32_t firstSector = 0;  // absolute first sector on the drive
    uint32_t sectorCount = 0;

    bool operator==(const PartitionInfo&) const = default;
};

struct PartitionTable {
    uint32_t tableStart = 0;    // sector of this table
    uint32_t extendedBase = 0;  // first sector of the extended partition the table lies in
    std::array<uint8_t, PARTITION_ENTRY_SIZE * PARTITION_ENTRIES> raw{};
    uint16_t signature = 0;
    std::array<PartitionInfo, PARTITION_ENTRIES> entries{};

    bool operator==(const PartitionTable&) const = default;
};

struct FreeSpace {
    uint8_t canPartition = 0;  // only an "MS-DOS" host partitions
    uint8_t newType = 0;
    uint32_t maxCylinders = 0;
    uint32_t firstFreeCylinder = 0;
    uint32_t freeCylinders = 0;
    uint32_t extFreeStart = 0;
    uint32_t extFreeCylinders = 0;
    int32_t extFreeTable = -1;  // index of the extended table the gap follows; -1 the start

    bool operator==(const FreeSpace&) const = default;
};

struct PartitionGeometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectors = 0;
    uint64_t Total() const { return uint64_t{cylinders} * heads * sectors; }
    bool Valid() const { return cylinders != 0 && heads != 0 && sectors != 0; }
};

// The name of a type byte (hidden bit already cleared).
std::string_view PartitionTypeName(uint8_t type);

// Decodes one table sector (512 bytes). Type 5 entries count from `extendedBase`, the
// others from `tableStart`. Without the signature all four entries are empty.
PartitionTable DecodePartitionTable(std::span<const uint8_t> sector, uint32_t tableStart, uint32_t extendedBase,
                                    const PartitionGeometry& geometry);

// Orders the used entries by start cylinder (`order`) and checks that none overlaps the one
// before it and all end inside the drive.
[[nodiscard]] bool ValidatePartitions(PartitionTable& table, uint32_t cylinders);

using SectorReader = std::function<ctrlaccess::ResultCode(uint32_t sector, std::span<uint8_t> out)>;

struct PartitionChain {
    PartitionTable primary;
    std::vector<PartitionTable> extended;  // in chain order
    int32_t logicalCount = 0;
};

// Sector 0 and the chain of its first extended partition. Fails with the reader's result,
// or with ABS_INVALID_PARAMETER when sector 0's table does not validate.
[[nodiscard]] ctrlaccess::ResultCode ReadPartitionChain(const SectorReader& read, const PartitionGeometry& geometry,
                                                        PartitionChain& chain);

// The space a new partition could take (only for an "MS-DOS" host).
struct HostOsVersion {
    std::string_view text;
    uint8_t major = 0;
    uint8_t minor = 0;
};
FreeSpace ComputeFreeSpace(const PartitionChain& chain, const PartitionGeometry& geometry, const HostOsVersion& os);

}  // namespace model
