/*
 * Reads a drive's partition tables and works out where a new partition could go.
 * DecodePartitionTable turns one sector into entries, and ReadPartitionChain applies it to sector
 * 0 and then to the tables linked from the extended partition, ordering entries with
 * ValidatePartitions on the way. ComputeFreeSpace takes the finished chain and looks for gaps in
 * whole cylinders, so it depends on a valid geometry and reads no sectors itself.
 */
#include "model/drives/partition_table.h"

#include <algorithm>
#include <set>

#include "access/byte_order.h"
#include "model/abs_codes.h"

namespace model {

namespace {

using ctrlaccess::GetU16;
using ctrlaccess::GetU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

constexpr std::string_view kHidden = "(hidden)";
// With sectors of 512 bytes, 2048 of them make 1 MB.
constexpr uint32_t kSectorsPerMB = 2048;

// Largest partition a new one may have: FAT16 big partitions and older FAT16.
constexpr uint32_t kLargestBig = 0x400000;
// In MB the two limits are 0x400000 / 2048 = 2048 and 0x10000 / 2048 = 32.
constexpr uint32_t kLargestSmall = 0x10000;

uint32_t SizeMB(uint32_t sectors) {
    // Rounds to the nearest MB, with an exact half going down: 3072 sectors give 1, 3073 give 2.
    // Testing the remainder avoids an addition that could overflow near the 32-bit limit.
    return sectors / kSectorsPerMB + (sectors % kSectorsPerMB > kSectorsPerMB / 2 ? 1 : 0);
}

uint16_t Percent(uint32_t sectors, uint64_t total) {
    const uint64_t unit = total / 100;
    if (unit == 0) return 0;  // a drive below 100 sectors has no meaningful share
    // For a total of 1000 the unit is 10, so 256 sectors give 25 with 6 left over; 6 is above 1000
    // / 200 = 5, which makes it 26.
    const uint64_t p = sectors / unit + (sectors % unit > total / 200 ? 1 : 0);
    // An entry can claim far more sectors than the drive has, so the share is capped to fit 16
    // bits.
    return static_cast<uint16_t>(std::min<uint64_t>(p, UINT16_MAX));
}

uint16_t Cylinder(uint64_t sector, const PartitionGeometry& g) {
    // Divides by the heads and sectors, so callers test g.Valid() first. Cylinders too large for
    // 16 bits become 65535.
    return static_cast<uint16_t>(std::min<uint64_t>(sector / g.heads / g.sectors, UINT16_MAX));
}

// The used entries of a table, by start cylinder.
std::vector<const PartitionInfo*> ByStart(const PartitionTable& t, bool withExtended) {
    std::vector<const PartitionInfo*> used;
    for (const PartitionInfo& p : t.entries)
        if (!p.empty && (withExtended || p.type != PARTITION_TYPE_EXTENDED)) used.push_back(&p);
    // A stable sort keeps entries with the same start cylinder in table order. The pointers refer
    // into `t`, which must outlive the result.
    std::stable_sort(used.begin(), used.end(), [](const PartitionInfo* a, const PartitionInfo* b) {
        return a->startCylinder < b->startCylinder;
    });
    return used;
}

const PartitionInfo* FirstExtended(const PartitionTable& t) {
    for (const PartitionInfo& p : t.entries)
        if (!p.empty && p.type == PARTITION_TYPE_EXTENDED) return &p;
    return nullptr;
}

}  // namespace

std::string_view PartitionTypeName(uint8_t type) {
    switch (type) {
        case 0: return "empty";
        case 1: return "FAT12";
        case 2:
        case 3: return "XENIX";
        case 4: return "FAT16";
        case 5: return "EXTDOS";
        case 6: return "BIGDOS";
        case 7: return "IFS";
        case 10: return "BOOTMANAGER";
        case 11: return "FAT32";
        case 77: return "QNX";
        case 99: return "UNIX";
        case 100:
        case 101: return "NETWARE";
        case 0x82: return "LINUX swap";
        case 0x83: return "LINUX native";
        default: return "OTHER";
    }
}

PartitionTable DecodePartitionTable(std::span<const uint8_t> sector, uint32_t tableStart, uint32_t extendedBase,
                                    const PartitionGeometry& g) {
    PartitionTable t;
    t.tableStart = tableStart;
    t.extendedBase = extendedBase;
    if (sector.size() < SECTOR_SIZE) return t;
    // The raw entries are kept even when the signature test below fails; the decoded ones then
    // stay at their defaults.
    std::copy_n(sector.begin() + PARTITION_ENTRIES_AT, t.raw.size(), t.raw.begin());
    t.signature = GetU16(sector, PARTITION_SIGNATURE_AT);
    if (t.signature != PARTITION_SIGNATURE) return t;
    const uint64_t total = g.Total();
    for (size_t i = 0; i < PARTITION_ENTRIES; ++i) {
        const std::span<const uint8_t> e = std::span<const uint8_t>(t.raw).subspan(PARTITION_ENTRY_SIZE * i);
        PartitionInfo& p = t.entries[i];
        const uint8_t typeByte = e[PartitionEntryLayout::kTypeAt];
        if (typeByte == 0) continue;
        const bool hidden = (typeByte & PARTITION_HIDDEN_BIT) != 0;
        p.empty = 0;
        // The hidden bit is stripped so that a hidden partition compares and is named like a plain
        // one; it shows only in the text added to `typeName`.
        p.type = static_cast<uint8_t>(typeByte & ~PARTITION_HIDDEN_BIT);
        std::string name(PartitionTypeName(p.type));
        if (hidden) name += kHidden;
        SetFixedText(p.typeName, name);
        const uint32_t relative = GetU32(e, PartitionEntryLayout::kFirstSectorAt);
        p.sectorCount = GetU32(e, PartitionEntryLayout::kSectorCountAt);
        // An extended entry counts from the start of the whole extended partition, other entries
        // from the sector of their own table. With the base at 1000 and a table at 5000, a logical
        // partition at relative 63 starts at 5063, and a link at relative 8000 leads to 9000.
        const uint64_t base = p.type == PARTITION_TYPE_EXTENDED ? extendedBase : tableStart;
        // Added in 64 bits because the sum can pass 32 bits. The cylinders below use this full
        // value, while `firstSector` holds the capped one.
        const uint64_t first = base + relative;
        p.firstSector = static_cast<uint32_t>(std::min<uint64_t>(first, UINT32_MAX));
        p.sizeMB = SizeMB(p.sectorCount);
        p.percent = Percent(p.sectorCount, total);
        if (g.Valid()) {
            p.startCylinder = Cylinder(first, g);
            // The end is the cylinder of the last sector and thus inclusive; a count of zero would
            // otherwise give an end before the start.
            p.endCylinder = p.sectorCount == 0 ? p.startCylinder : Cylinder(first + p.sectorCount - 1, g);
        }
    }
    return t;
}

bool ValidatePartitions(PartitionTable& table, uint32_t cylinders) {
    std::vector<PartitionInfo*> used;
    for (PartitionInfo& p : table.entries) {
        p.order = -1;
        if (!p.empty) used.push_back(&p);
    }
    std::stable_sort(used.begin(), used.end(), [](const PartitionInfo* a, const PartitionInfo* b) {
        return a->startCylinder < b->startCylinder;
    });
    int32_t order = 0;
    bool ok = true;
    const PartitionInfo* previous = nullptr;
    for (PartitionInfo* p : used) {
        p->order = order++;
        // Ends are inclusive, so a partition after one that ends at cylinder 99 must start at 100
        // or later.
        if (previous != nullptr && p->startCylinder <= previous->endCylinder) ok = false;
        // Cylinders count from 0: with 1024 of them the last valid one is 1023.
        if (p->endCylinder >= cylinders) ok = false;
        previous = p;
    }
    return ok;
}

ResultCode ReadPartitionChain(const SectorReader& read, const PartitionGeometry& g, PartitionChain& chain) {
    chain = PartitionChain{};
    std::array<uint8_t, SECTOR_SIZE> sector{};
    ResultCode rc = read(0, sector);
    if (rc != RESULT_OK) return rc;
    chain.primary = DecodePartitionTable(sector, 0, 0, g);
    if (!g.Valid()) return RESULT_OK;  // no geometry: nothing to place, nothing to follow
    // An overlap in the primary table stops the reading, whereas in the linked tables it is
    // tolerated.
    if (!ValidatePartitions(chain.primary, g.cylinders)) return AbsResult(ABS_INVALID_PARAMETER);

    const PartitionInfo* extended = FirstExtended(chain.primary);
    if (extended == nullptr) return RESULT_OK;
    // Stays fixed for the whole walk, as links in later tables count from it; `next` is what
    // moves.
    const uint32_t extendedBase = extended->firstSector;
    const uint64_t total = g.Total();
    std::set<uint32_t> seen;
    uint32_t next = extendedBase;
    while (chain.extended.size() < PARTITION_MAX_EXTENDED_TABLES) {
        // A link that points back into the chain or past the drive ends it.
        if (next == 0 || next >= total || !seen.insert(next).second) break;
        // Cleared so that nothing from the previous table is left in the buffer for this read.
        sector.fill(0);
        rc = read(next, sector);
        if (rc != RESULT_OK) return rc;
        PartitionTable t = DecodePartitionTable(sector, next, extendedBase, g);
        if (t.signature != PARTITION_SIGNATURE) break;
        static_cast<void>(ValidatePartitions(t, g.cylinders));  // ordered for the count; an overlap ends nothing
        for (const PartitionInfo& p : t.entries)
            if (!p.empty && p.type != PARTITION_TYPE_EXTENDED) ++chain.logicalCount;
        const PartitionInfo* link = FirstExtended(t);
        // `link` points into `t`, so the sector is copied out before `t` is moved into the chain.
        const uint32_t after = link != nullptr ? link->firstSector : 0;
        chain.extended.push_back(std::move(t));
        if (link == nullptr) break;
        next = after;
    }
    return RESULT_OK;
}

FreeSpace ComputeFreeSpace(const PartitionChain& chain, const PartitionGeometry& g, const HostOsVersion& os) {
    FreeSpace f;
    if (os.text != "MS-DOS" || !g.Valid()) return f;
    f.canPartition = 1;
    if (os.major <= 2) {
        f.newType = 3;
    } else if (os.major == 3) {
        f.newType = os.minor > 29 ? 5 : 4;
    } else {
        f.newType = 6;
    }
    // With 255 heads and 63 sectors the larger limit allows 261 cylinders and the smaller one 4.
    // Type 5, chosen for 3.30 and later 3.x, still falls under the smaller limit.
    f.maxCylinders = (f.newType > 5 ? kLargestBig : kLargestSmall) / g.heads / g.sectors;

    // Takes the first gap, not the largest. With partitions on cylinders 0 to 9 and 20 to 29 the
    // cursor stands at 10 when the second is reached, giving 10 free cylinders from 10.
    uint32_t cursor = 0;
    bool found = false;
    for (const PartitionInfo* p : ByStart(chain.primary, true)) {
        if (p->startCylinder > cursor) {
            f.firstFreeCylinder = cursor;
            f.freeCylinders = p->startCylinder - cursor;
            found = true;
            break;
        }
        // The maximum keeps the cursor from moving back when an entry ends before an earlier one.
        cursor = std::max<uint32_t>(cursor, uint32_t{p->endCylinder} + 1);
    }
    if (!found) {
        f.firstFreeCylinder = cursor;
        f.freeCylinders = cursor < g.cylinders ? g.cylinders - cursor : 0;
    }

    const PartitionInfo* extended = FirstExtended(chain.primary);
    if (extended == nullptr) return f;
    // The largest gap between the logical partitions, from the extended partition's start.
    uint32_t at = extended->startCylinder;
    // Index of the extended table after which the gap lies, -1 for a gap before the first table's
    // partition.
    int32_t after = -1;
    auto consider = [&](uint32_t until, int32_t table) {
        // The strict comparison keeps the earliest of equally large gaps, and a start at or before
        // `at` counts as no gap.
        if (until > at && until - at > f.extFreeCylinders) {
            f.extFreeStart = at;
            f.extFreeCylinders = until - at;
            f.extFreeTable = table;
        }
    };
    for (size_t i = 0; i < chain.extended.size(); ++i) {
        for (const PartitionInfo* p : ByStart(chain.extended[i], false)) {
            consider(p->startCylinder, after);
            at = std::max<uint32_t>(at, uint32_t{p->endCylinder} + 1);
        }
        after = static_cast<int32_t>(i);
    }
    // The tail of the extended partition is a gap too; the 1 is added because `until` is exclusive
    // while the end cylinder is inclusive.
    consider(uint32_t{extended->endCylinder} + 1, after);
    return f;
}

}  // namespace model
