// Records the scan decodes: partition tables and their chain, host drive lists, array
// records, geometry and free drive numbers.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/drives/array_record.h"
#include "model/drives/drive_geometry.h"
#include "model/drives/host_drive.h"
#include "model/drives/host_drive_list.h"
#include "model/drives/partition_table.h"

namespace model {
namespace {

using ctrlaccess::PutU16;
using ctrlaccess::PutU32;
using Sector = std::array<uint8_t, SECTOR_SIZE>;

// Only these three fields vary between cases. Table leaves the other bytes of an entry at zero, so
// no test here depends on them.
struct Entry {
    uint8_t type;
    uint32_t relative;
    uint32_t sectors;
};

// Builds one partition sector in memory. Slots beyond the given entries keep type 0, which the
// decoder reports as empty. Nothing checks the count, so pass at most four entries: a fifth would
// be written over the signature that follows the fourth slot.
Sector Table(std::vector<Entry> entries, bool signature = true) {
    Sector s{};
    for (size_t i = 0; i < entries.size(); ++i) {
        // Within an entry the type sits at byte 4, the relative start at byte 8 and the sector
        // count at byte 12.
        const size_t at = PARTITION_ENTRIES_AT + PARTITION_ENTRY_SIZE * i;
        s[at + 4] = entries[i].type;
        PutU32(s, at + 8, entries[i].relative);
        PutU32(s, at + 12, entries[i].sectors);
    }
    // The signature goes in last and can be left out, which gives a sector with filled entries
    // that still must not count as a table.
    if (signature) PutU16(s, PARTITION_SIGNATURE_AT, PARTITION_SIGNATURE);
    return s;
}

// 1000 cylinders of 64 heads and 32 sectors: 2048 sectors a cylinder.
constexpr PartitionGeometry kDisk{1000, 64, 32};
// 64 heads times 32 sectors. At 512 bytes a sector this is also one megabyte, so cylinder counts
// and megabyte counts on kDisk come out equal: 2048000 sectors are 1000 of either.
constexpr uint32_t kCylinder = 2048;

// A partition type byte and the exact text expected for it, suffix included.
struct TypeCase {
    uint8_t type;
    const char* name;
};

// Bit 0x10 marks a hidden partition: 0x14 is 0x10 over type 4, so it takes the FAT16 name plus the
// suffix, and 0x93 is 0x10 over 0x83. A type without a name, such as 0x42, gives OTHER and is
// still a used entry.
TEST(PartitionDecodeTest, TypeNamesAndTheHiddenBit) {
    const TypeCase cases[] = {
        {1, "FAT12"},
        {2, "XENIX"},
        {3, "XENIX"},
        {4, "FAT16"},
        {5, "EXTDOS"},
        {6, "BIGDOS"},
        {7, "IFS"},
        {10, "BOOTMANAGER"},
        {11, "FAT32"},
        {77, "QNX"},
        {99, "UNIX"},
        {100, "NETWARE"},
        {101, "NETWARE"},
        {0x82, "LINUX swap"},
        {0x83, "LINUX native"},
        {0x42, "OTHER"},
        {0x14, "FAT16(hidden)"},
        {0x16, "BIGDOS(hidden)"},
        {0x1B, "FAT32(hidden)"},
        {0x93, "LINUX native(hidden)"},
    };
    for (const TypeCase& c : cases) {
        // The start and size are the same for each case, so a mismatch can only come from the type
        // byte. Slot 1 is left at type 0 and must stay empty next to a used slot.
        const PartitionTable t = DecodePartitionTable(Table({{c.type, 32, 4096}}), 0, 0, kDisk);
        EXPECT_EQ(t.entries[0].empty, 0) << int{c.type};
        EXPECT_EQ(FixedTextView(t.entries[0].typeName), c.name) << int{c.type};
        EXPECT_EQ(t.entries[1].empty, 1);
    }
}

// One partition length with the two rounded figures expected for it. The megabytes depend on the
// length alone, the percentage also on the size of the drive.
struct SizeCase {
    uint32_t sectors;
    uint32_t mb;
    uint16_t percent;  // of kDisk's 2048000 sectors
};

// Both figures round up only when the remainder is above half, so an exact half goes down. One
// percent of kDisk is 20480 sectors: 30720 sectors leave 10240 and stay at 1 percent, while 30721
// leave 10241 and become 2. The megabytes stay at 15 for both, since 30721 leaves just 1 sector of
// 2048.
TEST(PartitionDecodeTest, MegabytesAndPercentRoundAtHalf) {
    const SizeCase cases[] = {
        {3000, 1, 0},            // remainder 952 of 2048: down
        {3100, 2, 0},            // remainder 1052: up
        {2048 + 1024, 1, 0},     // exactly half: down
        {20480, 10, 1},          // 20480 / 20480 = 1
        {20480 + 10240, 15, 1},  // remainder 10240, not above 10240: down
        {20480 + 10241, 15, 2},  // above half a percent: up
        {2048000, 1000, 100},
    };
    for (const SizeCase& c : cases) {
        const PartitionTable t = DecodePartitionTable(Table({{6, 0, c.sectors}}), 0, 0, kDisk);
        EXPECT_EQ(t.entries[0].sizeMB, c.mb) << c.sectors;
        EXPECT_EQ(t.entries[0].percent, c.percent) << c.sectors;
    }
}

// The second argument is the sector the table was read from, the third the start of the extended
// partition. Mixing them up would still decode, only to wrong cylinders, so the two are given
// different values here.
TEST(PartitionDecodeTest, CylindersCountFromTheirBase) {
    // A type 5 entry counts from the extended base, the others from the table's sector.
    const PartitionTable t = DecodePartitionTable(Table({{6, 32, 10 * kCylinder - 32}, {5, 20 * kCylinder, kCylinder}}),
                                                  100 * kCylinder, 50 * kCylinder, kDisk);
    // The start is sector 100 * 2048 + 32, in cylinder 100. The last sector is 110 * 2048 - 1, so
    // the end is cylinder 109: the end cylinder is the last one used, not the one after it.
    EXPECT_EQ(t.entries[0].startCylinder, 100);
    EXPECT_EQ(t.entries[0].endCylinder, 109);
    // The extended base of cylinder 50 plus the relative 20 gives 70. Counted from the table's own
    // sector it would be 120. A length of one cylinder makes start and end equal.
    EXPECT_EQ(t.entries[1].startCylinder, 70);
    EXPECT_EQ(t.entries[1].endCylinder, 70);
}

// Both entries have a valid type and size, so only the missing signature can make them empty. A
// sector of plain data must not turn into partitions.
TEST(PartitionDecodeTest, NoSignatureGivesFourEmptyEntries) {
    const PartitionTable t = DecodePartitionTable(Table({{6, 32, 4096}, {5, 8192, 4096}}, false), 0, 0, kDisk);
    for (const PartitionInfo& p : t.entries) EXPECT_EQ(p.empty, 1);
    // The value found in the sector is kept as it was read, so a caller can tell an unsigned
    // sector from a signed table without entries.
    EXPECT_NE(t.signature, PARTITION_SIGNATURE);
    EXPECT_EQ(t.raw[4], 6);  // the raw bytes are still kept
}

// The drive has 50 sectors, so a hundredth of it is 0 in whole numbers and cannot serve as a
// divisor. The share is then reported as 0, although 10 of 50 sectors would be a fifth.
TEST(PartitionDecodeTest, TinyDriveHasNoShareAndNoDivisionByZero) {
    const PartitionTable t = DecodePartitionTable(Table({{6, 0, 10}}), 0, 0, PartitionGeometry{1, 1, 50});
    EXPECT_EQ(t.entries[0].percent, 0);
    // With no geometry at all the size of a cylinder is 0 as well, so the cylinder figures must
    // fall back to 0 rather than be divided out.
    const PartitionTable none = DecodePartitionTable(Table({{6, 0, 10}}), 0, 0, PartitionGeometry{0, 0, 0});
    EXPECT_EQ(none.entries[0].startCylinder, 0);
    EXPECT_EQ(none.entries[0].endCylinder, 0);
}

// Sectors by number; every read is recorded.
struct Disk {
    // A sector without an entry here reads as zeros. It has no signature, so a chain that reaches
    // it finds an empty table and not a read error.
    std::map<uint32_t, Sector> sectors;
    // Holds the numbers in the order they were asked for, repeats included, so a test can show
    // that a refused link was never read.
    std::vector<uint32_t> reads;
    // The returned function keeps a pointer to this Disk, so the Disk must outlive it and must not
    // be moved. It reports success for any sector number and copies a whole sector, so the
    // caller's buffer needs at least SECTOR_SIZE bytes.
    SectorReader Reader() {
        return [this](uint32_t n, std::span<uint8_t> out) -> ctrlaccess::ResultCode {
            reads.push_back(n);
            const auto it = sectors.find(n);
            Sector s = it != sectors.end() ? it->second : Sector{};
            std::copy(s.begin(), s.end(), out.begin());
            return 0;
        };
    }
};

// The check works on whole cylinders. In the third case 20480 sectors from sector 32 end at sector
// 20511, which lies in cylinder 10, where the second partition starts. The fifth case would end in
// cylinder 1009 of a drive whose last is 999.
TEST(PartitionChainTest, OverlappingPrimaryPartitionsAreRefused) {
    struct Case {
        std::vector<Entry> entries;
        bool ok;
    };
    const Case cases[] = {
        {{{6, 32, 10 * kCylinder - 32}, {6, 10 * kCylinder, 10 * kCylinder}}, true},
        {{{6, 10 * kCylinder, 10 * kCylinder}, {6, 32, 10 * kCylinder - 32}}, true},  // order by start, not slot
        {{{6, 32, 10 * kCylinder}, {6, 10 * kCylinder, 10 * kCylinder}}, false},      // shares cylinder 10
        {{{6, 32, 20 * kCylinder}, {6, 5 * kCylinder, kCylinder}}, false},            // inside the first
        {{{6, 990 * kCylinder, 20 * kCylinder}}, false},                              // past the last cylinder
        {{{6, 990 * kCylinder, 10 * kCylinder}}, true},                               // ends on the last one
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Disk disk;
        disk.sectors[0] = Table(cases[i].entries);
        PartitionChain chain;
        const auto rc = ReadPartitionChain(disk.Reader(), kDisk, chain);
        // A refused table gives an invalid parameter result. The index in the message names the
        // case, since the entries themselves are not printed.
        EXPECT_EQ(rc, cases[i].ok ? 0u : AbsResult(ABS_INVALID_PARAMETER)) << "case " << i;
    }
}

// The order is a rank among the used slots, not a slot number. Slot 0 starts at cylinder 500 and
// ranks second, slot 2 starts at cylinder 0 and ranks first, and the empty slot 1 gets -1 without
// taking up a rank.
TEST(PartitionChainTest, OrderFollowsStartCylinder) {
    Disk disk;
    disk.sectors[0] = Table({{6, 500 * kCylinder, kCylinder}, {0, 0, 0}, {6, 32, kCylinder - 32}});
    PartitionChain chain;
    ASSERT_EQ(ReadPartitionChain(disk.Reader(), kDisk, chain), 0u);
    EXPECT_EQ(chain.primary.entries[0].order, 1);
    EXPECT_EQ(chain.primary.entries[1].order, -1);
    EXPECT_EQ(chain.primary.entries[2].order, 0);
}

TEST(PartitionChainTest, ExtendedChainIsFollowed) {
    Disk disk;
    // Start of the extended partition and the base of each link below. The primary partition
    // before it ends in cylinder 99.
    const uint32_t ext = 100 * kCylinder;
    disk.sectors[0] = Table({{6, 32, 100 * kCylinder - 32}, {5, ext, 200 * kCylinder}});
    // Three logical partitions; each link counts from the extended partition's start.
    disk.sectors[ext] = Table({{6, 32, 50 * kCylinder - 32}, {5, 50 * kCylinder, 50 * kCylinder}});
    // The link of 150 cylinders leads to cylinder 250. Taken from this table's own place at
    // cylinder 150 it would lead to 300, where the disk holds no table and the chain would end
    // early.
    disk.sectors[ext + 50 * kCylinder] = Table({{6, 32, 50 * kCylinder - 32}, {5, 150 * kCylinder, 50 * kCylinder}});
    // No type 5 entry here, so the chain ends after the third table. The hidden type shows that a
    // hidden logical partition is followed and counted like the others.
    disk.sectors[ext + 150 * kCylinder] = Table({{0x16, 32, 50 * kCylinder - 32}});
    PartitionChain chain;
    ASSERT_EQ(ReadPartitionChain(disk.Reader(), kDisk, chain), 0u);
    ASSERT_EQ(chain.extended.size(), 3u);
    EXPECT_EQ(chain.logicalCount, 3);
    EXPECT_EQ(chain.extended[1].tableStart, ext + 50 * kCylinder);
    // A logical partition counts from its own table, unlike the links: the table at cylinder 150
    // plus 32 sectors is still cylinder 150.
    EXPECT_EQ(chain.extended[1].entries[0].startCylinder, 150);
    EXPECT_EQ(chain.extended[2].entries[0].startCylinder, 250);
    EXPECT_EQ(FixedTextView(chain.extended[2].entries[0].typeName), "BIGDOS(hidden)");

    // The largest gap inside the extended partition: cylinders 200 to 249 after table 1.
    const FreeSpace f = ComputeFreeSpace(chain, kDisk, HostOsVersion{"MS-DOS", 6, 22});
    // The version is 6.22, so the new type is 6 and the limit 0x400000 / 2048 = 2048 cylinders.
    // The primary partition takes cylinders 0 to 99 and the extended one 100 to 299, which leaves
    // 700 from cylinder 300.
    EXPECT_EQ(f.canPartition, 1);
    EXPECT_EQ(f.newType, 6);
    EXPECT_EQ(f.maxCylinders, 0x400000u / 64 / 32);
    EXPECT_EQ(f.firstFreeCylinder, 300u);
    EXPECT_EQ(f.freeCylinders, 700u);
    EXPECT_EQ(f.extFreeStart, 200u);
    EXPECT_EQ(f.extFreeCylinders, 50u);
    EXPECT_EQ(f.extFreeTable, 1);
    // The same chain under another system name must give a default FreeSpace: the figures are
    // worked out for a host system that matches, not from the chain alone.
    EXPECT_EQ(ComputeFreeSpace(chain, kDisk, HostOsVersion{"Windows NT", 4, 0}), FreeSpace{});
}

// A bad link ends the chain and is not an error: the tables read so far are kept and the result is
// 0. Without such a stop the first two cases would go round until the table limit.
TEST(PartitionChainTest, CyclicChainTerminates) {
    struct Case {
        uint32_t secondLink;  // where table 2 points, from the extended start
        size_t tables;
    };
    const uint32_t ext = 100 * kCylinder;
    const Case cases[] = {
        {0, 2},                  // back to the first table
        {10 * kCylinder, 2},     // to itself
        {0xFFFFFF00u - ext, 2},  // past the drive
    };
    for (const Case& c : cases) {
        Disk disk;
        disk.sectors[0] = Table({{5, ext, 300 * kCylinder}});
        disk.sectors[ext] = Table({{6, 32, 5 * kCylinder}, {5, 10 * kCylinder, 10 * kCylinder}});
        disk.sectors[ext + 10 * kCylinder] = Table({{6, 32, 5 * kCylinder}, {5, c.secondLink, 10 * kCylinder}});
        PartitionChain chain;
        ASSERT_EQ(ReadPartitionChain(disk.Reader(), kDisk, chain), 0u);
        EXPECT_EQ(chain.extended.size(), c.tables);
        // Sector 0 and the two tables make three reads, so the bad link is dropped before anything
        // is read from its target.
        EXPECT_LE(disk.reads.size(), 3u);
    }
}

// Each link leads forward to a new sector well inside the drive, the last table lying at sector
// 2048 + 199 * 64 = 14784. Neither the check for repeats nor the one for the drive's end can stop
// this chain, only the limit.
TEST(PartitionChainTest, LongChainStopsAtTheLimit) {
    Disk disk;
    const uint32_t ext = kCylinder;
    disk.sectors[0] = Table({{5, ext, 999 * kCylinder}});
    for (uint32_t i = 0; i < 200; ++i) disk.sectors[ext + i * 64] = Table({{6, 1, 10}, {5, (i + 1) * 64, 64}});
    PartitionChain chain;
    ASSERT_EQ(ReadPartitionChain(disk.Reader(), kDisk, chain), 0u);
    EXPECT_EQ(chain.extended.size(), PARTITION_MAX_EXTENDED_TABLES);
    // The extra read is sector 0. The count also shows that no further table is read and thrown
    // away once the limit is reached.
    EXPECT_EQ(disk.reads.size(), 1 + PARTITION_MAX_EXTENDED_TABLES);
}

// With 0 cylinders no link can be checked against the size of the drive, so the extended entry is
// left alone. The call still succeeds with the primary table.
TEST(PartitionChainTest, NoGeometryReadsOnlySectorZero) {
    Disk disk;
    disk.sectors[0] = Table({{5, 64, 128}});
    PartitionChain chain;
    ASSERT_EQ(ReadPartitionChain(disk.Reader(), PartitionGeometry{0, 64, 32}, chain), 0u);
    EXPECT_TRUE(chain.extended.empty());
    EXPECT_EQ(disk.reads.size(), 1u);
}

// The cases sit on both sides of the version steps: 3.29 gives type 4, 3.30 gives 5 and 4.0 gives
// 6. Types up to 5 are limited to 0x10000 sectors, or 32 cylinders of kDisk, and type 6 to
// 0x400000, or 2048. An empty chain leaves all 1000 cylinders free from cylinder 0.
TEST(FreeSpaceTest, NewTypeByHostVersion) {
    struct Case {
        uint8_t major, minor, type;
    };
    const Case cases[] = {{2, 11, 3}, {3, 29, 4}, {3, 30, 5}, {4, 0, 6}, {7, 10, 6}};
    PartitionChain empty;
    for (const Case& c : cases) {
        const FreeSpace f = ComputeFreeSpace(empty, kDisk, HostOsVersion{"MS-DOS", c.major, c.minor});
        EXPECT_EQ(f.newType, c.type) << int{c.major} << "." << int{c.minor};
        EXPECT_EQ(f.maxCylinders, (c.type > 5 ? 0x400000u : 0x10000u) / 64 / 32);
        EXPECT_EQ(f.firstFreeCylinder, 0u);
        EXPECT_EQ(f.freeCylinders, 1000u);
    }
}

// The 64 by 32 form holds up to 1024 cylinders: 2099199 sectors are just short of 1025 * 2048, and
// one more sector changes to 127 by 63, where 2099200 / 8001 = 262. The long expression for 255
// heads equals a plain division by 255 * 63 = 16065, so 16000000 sectors give 995 cylinders.
TEST(GeometryTest, Table) {
    struct Case {
        uint32_t sectors;
        DriveGeometry g;
    };
    const Case cases[] = {
        {0, {0, 64, 32}},
        {2048, {1, 64, 32}},
        {2099199, {1024, 64, 32}},
        {2099200, {262, 127, 63}},
        {0x300000, {393, 127, 63}},
        {16000000, {(16000000 / 16065 + (16000000 / 255 - 16000000 / 16065) / 2) >> 5, 255, 63}},
        {0xFFFFFFFF, {(0xFFFFFFFFu / 16065 + (0xFFFFFFFFu / 255 - 0xFFFFFFFFu / 16065) / 2) >> 5, 255, 63}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeGeometry(c.sectors), c.g) << c.sectors;
    }
    // The switch to 255 heads where the middle form reaches 32800.
    uint32_t s = 2099200;
    while (ComputeGeometry(s).heads == 127) s += 4096;
    // The loop stops at the first size, in steps of 4096 sectors, that no longer gets 127 heads.
    // Here b is 32 times the cylinder count of the 127 by 63 form before the last shift. 32800 is
    // 1025 * 32, so that form too must last until it would exceed 1024 cylinders.
    const uint32_t b = s / 8001 + ((s / 127 - s / 8001) >> 1);
    EXPECT_GE(b, 32800u);
}

// A start of 0xFFFF means no wish, and the pick is then the first number of the last unbroken run:
// 1-4 and 6-254 give 6, while 5, 6, 9 give 9. With a start, the first free number not below it is
// taken, so 7 gives 9. A start of 10, above the whole list, also gives 9. An empty list gives
// 0xFFFF.
TEST(PickDriveGroupTest, Table) {
    auto range = [](int32_t a, int32_t b) {
        std::vector<int32_t> v;
        for (int32_t i = a; i <= b; ++i) v.push_back(i);
        return v;
    };
    std::vector<int32_t> gaps = range(1, 4);
    for (int32_t n : range(6, 254)) gaps.push_back(n);
    struct Case {
        std::vector<int32_t> free;
        uint16_t start;
        uint16_t result;
    };
    const Case cases[] = {
        {gaps, 0xFFFF, 6}, {range(3, 254), 0xFFFF, 3}, {{5, 6, 9}, 7, 9},  {{5, 6, 9}, 10, 9},   {{5, 6, 9}, 0, 5},
        {{5, 6, 9}, 6, 6}, {{5, 6, 9}, 0xFFFF, 9},     {{42}, 0xFFFF, 42}, {{}, 0xFFFF, 0xFFFF}, {{}, 3, 0xFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(PickFreeNumber(c.free, c.start), c.result) << c.start;
}

// The count comes from outside, so it must never decide how far the decoder reads. Here it claims
// 4000 entries and the buffer has room for three, which are decoded in full.
TEST(HostDriveListTest, CountIsCutToTheBuffer) {
    std::vector<uint8_t> buffer(HOST_LIST_HEAD_SIZE + 3 * HOST_LIST_ENTRY_SIZE, 0);
    PutU32(buffer, 0, 4000);  // far more than the buffer holds
    buffer[8] = 255;
    buffer[9] = 63;
    buffer[11] = 2;
    PutU32(buffer, 4, 1);  // the entry word of lists without attributes
    PutU32(buffer, 12, 0x1234);
    // Each entry gets its own size and host number, so reading with a wrong stride shows up in
    // entry 2, which must give host number 12.
    for (uint8_t i = 0; i < 3; ++i) {
        const size_t at = HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * i;
        std::copy_n("ABCDEFGH", 8, buffer.begin() + at);
        PutU32(buffer, at + 8, 1000u + i);
        buffer[at + 12] = static_cast<uint8_t>(10 + i);
        buffer[at + 13] = 3;
        buffer[at + 15] = HOST_ATTR_WRITE_PROTECTED;
    }
    const HostDriveList list = DecodeHostDriveList(buffer);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.heads, 255);
    EXPECT_EQ(list.sectors, 63);
    EXPECT_EQ(list.clusterType, 2);
    EXPECT_EQ(list.ownerWord, 0x1234u);
    EXPECT_EQ(list.entryWord, 1u);
    EXPECT_EQ(list.entries[2].name(), "ABCDEFGH");  // eight characters, no zero
    EXPECT_EQ(list.entries[2].hostNumber(), 12);
    EXPECT_EQ(list.entries[2].baseNumber(), 3);
    EXPECT_EQ(list.entries[2].attributes(), HOST_ATTR_WRITE_PROTECTED);
    // Ten bytes do not even hold the list head, so the decoder must return no entries instead of
    // reading the fields behind them.
    EXPECT_TRUE(DecodeHostDriveList(std::span<const uint8_t>(buffer).first(10)).entries.empty());
}

// The position is the number of entries with a lower start, whatever their place in the list: host
// drive 1 starts at 500, after 0 and 200, and so is at 2. An unknown number gives 0, the same as
// the first part, so a caller cannot tell the two apart by the result.
TEST(HostDriveListTest, SplitPositionByStart) {
    std::vector<HostDriveEntry> entries(3);
    const uint32_t starts[] = {500, 0, 200};
    for (size_t i = 0; i < 3; ++i) {
        entries[i].setHostNumber(static_cast<uint8_t>(i + 1));
        entries[i].setStart(starts[i]);
    }
    EXPECT_EQ(SplitPosition(entries, 1), 2);
    EXPECT_EQ(SplitPosition(entries, 2), 0);
    EXPECT_EQ(SplitPosition(entries, 3), 1);
    EXPECT_EQ(SplitPosition(entries, 9), 0);
}

// The smallest of three limits wins: the count word, the 34 places of the record and the first end
// entry. A count of 4 with an end entry at place 2 gives 2 components, and 0xFFFF is cut to 34.
TEST(ArrayRecordTest, ComponentsAreBoundedByCountRoomAndEndEntry) {
    struct Case {
        uint16_t count;
        size_t endAt;  // position of an end entry, or 99 for none
        size_t components;
    };
    const Case cases[] = {{4, 99, 4}, {4, 2, 2}, {0, 99, 0}, {34, 99, 34}, {35, 99, 34}, {0xFFFF, 99, 34}};
    for (const Case& c : cases) {
        ArrayRecord r;
        // The places are filled with 0 to 33, none of which is the end entry, so an end exists
        // only where a case asks for one.
        for (size_t i = 0; i < ARRAY_MAX_COMPONENTS; ++i) r.SetU8(ArrayRecord::ComponentAt(i), static_cast<uint8_t>(i));
        if (c.endAt < ARRAY_MAX_COMPONENTS) r.SetU8(ArrayRecord::ComponentAt(c.endAt), ARRAY_END_ENTRY);
        r.SetU16(316, c.count);
        EXPECT_EQ(r.Components(), c.components) << c.count;
    }
    ArrayRecord r;
    EXPECT_EQ(r.ComponentNumber(ARRAY_MAX_COMPONENTS), ARRAY_END_ENTRY);  // never reads into byte 316
}

// Only ready, build and rebuild keep the data safe; the patch bit changes none of them.
TEST(ArrayRecordTest, FailedStateIsEveryStateButTheWorkingOnesWhateverThePatchBit) {
    struct Case {
        uint8_t state;
        bool failed;
    };
    // The last two cases are plain values outside the working states: a state that is not known to
    // work counts as failed, not as good.
    const Case cases[] = {{ARRAY_STATE_READY, false},
                          {ARRAY_STATE_BUILD, false},
                          {ARRAY_STATE_REBUILD, false},
                          {ARRAY_STATE_REBUILD_2, false},
                          {ARRAY_STATE_FAIL, true},
                          {ARRAY_STATE_IDLE, true},
                          {1, true},
                          {0x7F, true}};
    for (const Case& c : cases) {
        // Each state is tried with and without the patch bit, since a comparison with the whole
        // byte would turn a ready but patched array into a failed one.
        for (const uint8_t patch : {uint8_t{0}, ARRAY_STATE_PATCH}) {
            ArrayRecord r;
            r.setState(static_cast<uint8_t>(c.state | patch));
            EXPECT_EQ(r.InAFailedState(), c.failed) << int(c.state) << " patch " << int(patch);
        }
    }
}

}  // namespace
}  // namespace model
