// Configuration changes through the driver stand-in: logical drives, RAID-1 members and
// their build over the clock, host drive lists, maintenance mode and the driver's locks.
#include <string>
#include <vector>

#include "simulator/event_api.h"
#include "simulator/firmware/config_holds.h"
#include "simulator/firmware/tests/config_change_fixture.h"
#include "simulator/sim_api.h"

namespace {

using namespace drvtest;

// The address words carry the channel in the upper half, 0x0011 for channel 0 and 0x0012 for
// channel 1, and the target id in bits 4 to 7: 0x00110120 is channel 0, id 2.
constexpr uint32_t kDisk00 = 0x00110100, kDisk01 = 0x00110110, kDisk02 = 0x00110120;
// Id 6 answers but is no disk and id 7 has nothing on it, so a build naming them fails in two
// different ways: FW_COMMON_ERROR for the first, FW_UNKNOWN_DEVICE for the second.
constexpr uint32_t kProcessor = 0x00110160, kNoDevice = 0x00110170;

// Drives 1 and 2 on channel 0 (1 carries host drive 1), drive 3 on channel 1.
const std::string kDrives =
    "\n[logical 0 1]\nkind = disk\ndisks = 0:0\nname = \"LD_001\"\n"
    "\n[logical 0 2]\nkind = disk\ndisks = 0:1\n"
    "\n[logical 0 3]\nkind = disk\ndisks = 1:0\n"
    "\n[host 0 1]\nbase = 1\nname = \"HOST1\"\nsize = 0\nstart = 0\n";

// Two kinds of result meet in these tests. Lock gives the driver's own return code, 1 or an RC_
// value, while the Answer of Fw holds the firmware's status word and an info word. A lock another
// process holds shows as RC_LOCKED to Lock but as FW_HELD_BY_ANOTHER to a firmware change.
class ConfigChanges : public ConfigChangeFixture {
protected:
    // The third argument is the drive and the fourth the seconds, but the request stores them the
    // other way round, seconds at byte 2 and drive at byte 4. Tests of kinds 1 and 2 pass drive 0.
    uint32_t Lock(uint8_t kind, bool take, uint16_t drive, uint16_t seconds = 120) {
        std::vector<uint8_t> d(6, 0);
        d[0] = kind;
        d[1] = take ? 1 : 0;
        Put16(d, 2, seconds);
        Put16(d, 4, drive);
        auto buf = Srb(0x4C11, d);
        EXPECT_TRUE(Call(h_, buf));
        return ReturnCode(buf);
    }
    // The drive goes in the address word, not the parameter. Offsets the tests read: 0 the RAID-1
    // name, 12 the member count, 24 the capacity, 32 the disk count, 36 the next member, 40 the
    // kind word, 48 the drive's own name and 56 the build state (2 building, 0 ready).
    Answer Record(uint32_t drive) { return Fw(0x7, 0, std::vector<uint8_t>(57, 0), drive); }
    // Service 9 status indexes of the controller's events, oldest first, with their first
    // and second drive words.
    std::vector<std::vector<uint16_t>> Events() {
        std::vector<std::vector<uint16_t>> out;
        for (const auto& e : sim::ListEvents(0).value_or(std::vector<sim::StoredEvent>{})) {
            std::vector<uint8_t> r(e.record.begin(), e.record.end());
            // Get16 takes a vector, so the record is copied first. The words at 22, 24 and 26
            // become one row, such as {44, 2, 0} for index 44 on drive 2.
            out.push_back({Get16(r, 22), Get16(r, 24), Get16(r, 26)});
        }
        return out;
    }
};

// Lowest byte first, whatever the host's own byte order: 0x00110100 becomes 00 01 11 00.
std::vector<uint8_t> WordBytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> d;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return d;
}
// The field is 8 bytes wide. A shorter name is padded with zeros, a longer one is cut, and a name
// of exactly 8 characters has no terminating zero.
std::vector<uint8_t> Name(const std::string& n) {
    std::vector<uint8_t> d(8, 0);
    std::copy(n.begin(), n.begin() + std::min<size_t>(n.size(), 8), d.begin());
    return d;
}
// A host drive list: head {count, 16}, then {name, size, number | base << 8, start} entries.
struct Entry {
    std::string name;
    // Size and start are in sectors. The number shares its word with the base drive, so host drive
    // 6 on drive 2 is sent as 0x0206.
    uint32_t size, number, start;
};
// The head takes 16 bytes and an entry 20, so entry k begins at 16 + 20 * k. The two zero words of
// the head hold the cluster type (byte 11) and the owner (bytes 12 to 15), which some tests fill
// in afterwards. Tests pass another word1 to have the head refused.
std::vector<uint8_t> HostList(uint32_t base, const std::vector<Entry>& entries, uint32_t word1 = 16) {
    std::vector<uint8_t> d = WordBytes({static_cast<uint32_t>(entries.size()), word1, 0, 0});
    for (const Entry& e : entries) {
        auto n = Name(e.name);
        d.insert(d.end(), n.begin(), n.end());
        auto w = WordBytes({e.size, e.number | (base << 8), e.start});
        d.insert(d.end(), w.begin(), w.end());
    }
    return d;
}

TEST_F(ConfigChanges, LogicalDriveIsBuiltNamedAndRemoved) {
    Use(EmptySample(0x0221));
    EXPECT_EQ(Record(4).status, sim::FW_DRIVE_NOT_EXIST);
    // The build request is number, disk count and kind word, then a zero word and an address for
    // each disk. Its length must fit the count: 12 + 8 * 2 = 28 bytes here. The record gives the
    // kind word back unchanged at byte 40.
    auto built = Fw(0xE, 0, WordBytes({4, 2, 16u << 12, 0, kDisk00, 0, kDisk01}));
    ASSERT_EQ(built.status, sim::FW_SUCCESS);
    auto rec = Record(4);
    ASSERT_EQ(rec.status, sim::FW_SUCCESS);
    EXPECT_EQ(Get32(rec.data, 24), 2 * (kSmall - kNewFormatReserve)) << "a stripe over two disks, less their reserve";
    EXPECT_EQ(Get32(rec.data, 32), 2u);
    EXPECT_EQ(Get32(rec.data, 40), 16u << 12);

    ASSERT_EQ(Fw(0x8000000F, 4, Name("PD_A000")).status, sim::FW_SUCCESS);
    ASSERT_EQ(Fw(0x3, 0).status, sim::FW_SUCCESS);
    rec = Record(4);
    // This name lands at byte 48, the drive's own. The name given with 0x8 is a different one and
    // reads back at byte 0, as the RAID-1 test shows.
    EXPECT_EQ(std::string(rec.data.begin() + 48, rec.data.begin() + 55), "PD_A000");

    // Removal goes through because no host drive lies on drive 4; on this firmware a drive that
    // carries one answers FW_DRIVE_IN_USE.
    ASSERT_EQ(Fw(0xF, 4).status, sim::FW_SUCCESS);
    EXPECT_EQ(Record(4).status, sim::FW_DRIVE_NOT_EXIST);
    // Its disks are free again.
    EXPECT_EQ(Fw(0xE, 0, WordBytes({5, 1, 0, 0, kDisk01})).status, sim::FW_SUCCESS);
}

// The firmware keeps room at each disk's end for its format from build 0x210000 on; a
// drive it builds over a disk leaves that room, so a free disk like the drive's is as big as
// the drive (a spare or new component of an array of such drives).
TEST_F(ConfigChanges, DriveBuiltOverADiskLeavesItsFormatReserve) {
    struct Row {
        const char* what;
        const char* build;
        const char* disk;  // what the disk's section gains
        uint32_t capacity;
    };
    // The three rows differ in what is held back at the disk's end: kNewFormatReserve, 1200
    // sectors, or nothing. The last row gets there by an older build number, 0x021E (x.30) in
    // place of 0x0221 (x.33).
    const Row rows[] = {
        {"new format", "0x02210105", "", kSmall - kNewFormatReserve},
        {"old format", "0x02210105", "old_format = yes\n", kSmall - 1200},
        {"firmware before the formats", "0x021E0105", "", kSmall},
    };
    for (const Row& r : rows) {
        std::string text = EmptySample(0x0221);
        // 27 is the length of the whole "firmware_build = 0x02210105" text. The sample must
        // contain it exactly as written, since replace throws when find comes back with npos.
        text.replace(text.find("firmware_build = 0x02210105"), 27, std::string("firmware_build = ") + r.build);
        const std::string disk = "serial = \"RS40000\"\n";
        // The extra key goes right behind the serial line, so it belongs to the section of that
        // disk, the one the drive is built on below.
        text.insert(text.find(disk) + disk.size(), r.disk);
        // A fresh machine for every row, which leaves number 4 and the disk free for the next
        // build.
        Use(text);
        ASSERT_EQ(Fw(0xE, 0, WordBytes({4, 1, 0, 0, kDisk00})).status, sim::FW_SUCCESS) << r.what;
        auto rec = Record(4);
        ASSERT_EQ(rec.status, sim::FW_SUCCESS) << r.what;
        EXPECT_EQ(Get32(rec.data, 24), r.capacity) << r.what;
        auto read = Fw(0x1E, 4, std::vector<uint8_t>(4, 0));
        EXPECT_EQ(Get32(read.data, 0), r.capacity) << r.what << ": the capacity read";
        // Asking for kSmall means asking for the whole disk. In the old format row that is 1200
        // sectors more than the drive has and is refused; where nothing is reserved it equals the
        // capacity and is accepted.
        EXPECT_EQ(Fw(0x1F, 4, WordBytes({kSmall})).status, r.capacity < kSmall ? sim::FW_COMMON_ERROR : sim::FW_SUCCESS)
            << r.what << ": the reserve is no room to use";
    }
}

// The samples' drives leave their disks' format reserve as well: a sample's free disk holds a
// drive of the model and that room, and a drive built over it is as big as the sample's
// drives of that disk model, which stay 17783240 sectors (channel 0's model) and 35566480
// (channel 1's).
TEST_F(ConfigChanges, SampleDrivesAreAsBigAsADriveBuiltOverAFreeDiskOfTheirModel) {
    struct Row {
        const char* sample;
        uint32_t drive;     // a drive of the sample over a disk of the free disk's model
        uint32_t freeDisk;  // address word of the free disk
        uint32_t capacity;
    };
    const Row rows[] = {
        {"default", 7, 0x00110150, 17783240},           // channel 0, target id 5
        {"enclosure_drives", 7, 0x00110150, 17783240},  // the same
        {"scanfixture", 2, 0x001201B0, 35566480},       // channel 1, target id 11
    };
    for (const Row& r : rows) {
        Use(sim::SampleText(r.sample).value());
        auto sample = Record(r.drive);
        ASSERT_EQ(sample.status, sim::FW_SUCCESS) << r.sample;
        EXPECT_EQ(Get32(sample.data, 24), r.capacity) << r.sample << ": the sample's drive";
        // Here the address word names a physical disk. Its capacity, at byte 40, includes the
        // format reserve, so it must exceed the sample drive's by exactly kNewFormatReserve.
        auto disk = Fw(0x20000000, 0, std::vector<uint8_t>(112, 0), r.freeDisk);
        ASSERT_EQ(disk.status, sim::FW_SUCCESS) << r.sample;
        EXPECT_EQ(Get32(disk.data, 40), r.capacity + kNewFormatReserve) << r.sample << ": the free disk's capacity";
        // The drive is built on the free disk with no size given, so its capacity follows from the
        // disk and the reserve alone. It has to match the sample's figure, or the new drive would
        // be too small to serve as a spare for the sample's drives.
        ASSERT_EQ(Fw(0xE, 0, WordBytes({30, 1, 0, 0, r.freeDisk})).status, sim::FW_SUCCESS) << r.sample;
        auto built = Record(30);
        ASSERT_EQ(built.status, sim::FW_SUCCESS) << r.sample;
        EXPECT_EQ(Get32(built.data, 24), r.capacity) << r.sample << ": the drive built over the free disk";
    }
}

TEST_F(ConfigChanges, OlderFirmwareRemovesAHostDriveWithItsDrive) {
    Use(EmptySample(0x0112, kDrives));  // x.18 keeps no host drive lists
    // Drive 1 carries host drive 1, which on x.33 would make this fail with FW_DRIVE_IN_USE. On
    // x.18 the removal succeeds and takes the host drive's section with it.
    ASSERT_EQ(Fw(0xF, 1).status, sim::FW_SUCCESS);
    EXPECT_EQ(sim::DumpMachine()->find("[host 0 1]"), std::string::npos);
    EXPECT_EQ(Fw(0x10010004, 1).status, sim::FW_NOT_INSTALLED);
}

TEST_F(ConfigChanges, HostDriveIsOnNoClusterChannel) {
    Use(EmptySample(0x0221, kDrives));
    // The buffer starts as 0xAA, so the 0 read back was written by the firmware and is not left
    // over from the request.
    auto on = Fw(0x10010005, 0, {0xAA}, 1);
    ASSERT_EQ(on.status, sim::FW_SUCCESS);
    EXPECT_EQ(on.data[0], 0);
    EXPECT_EQ(Fw(0x10010005, 0, {0}, 2).status, sim::FW_DRIVE_NOT_EXIST) << "drive 2 carries no host drive";
}

// One request and the answer it must get. The array test uses the same rows.
struct Refusal {
    const char* what;
    uint32_t sub, parameter;
    std::vector<uint8_t> data;
    uint16_t status;
    // What the firmware objects to: depending on the refusal a drive number, a disk's address
    // word, a bad value, a size, or the length of the request.
    uint32_t info;
};

// All rows run against one machine without seeding it again, which works because a refusal must
// leave no trace. The extra sections give drive 3 host drive 7 and put drive 4 under another
// process's hold, so the rows can reach those states.
TEST_F(ConfigChanges, RefusedInTheStatesAControllerRefuses) {
    // Drive 4 is in maintenance mode of another process.
    Use(EmptySample(0x0221, kDrives +
                                "\n[logical 0 4]\nkind = disk\ndisks = 1:1\n"
                                "\n[host 0 7]\nbase = 3\nname = \"SPLIT\"\nsize = 1000\nstart = 0\n"
                                "\n[maintenance 0 0]\ndrive = 4\nholder = 1\nexpires = " +
                                std::to_string(kStart + 60) + "\n"));
    // Some rows break two rules at once and so fix the order of the checks. Drive 3 carries host
    // drive 7, yet joining itself or the missing drive 9 is answered for those reasons. Drive 1
    // both carries a host drive and is smaller than drive 3, and the host drive is reported. For
    // the lists, kSmall sectors from sector 1 end one past drive 2, and A (0 to 999) shares sector
    // 999 with B.
    const Refusal rows[] = {
        {"build on a number in use", 0xE, 0, WordBytes({1, 1, 0, 0, kDisk02}), sim::FW_DRIVE_IN_USE, 1},
        {"build on a host drive's number", 0xE, 0, WordBytes({7, 1, 0, 0, kDisk02}), sim::FW_DRIVE_IN_USE, 7},
        {"build on a disk in use", 0xE, 0, WordBytes({9, 1, 0, 0, kDisk00}), sim::FW_DRIVE_IN_USE, kDisk00},
        {"build on no device", 0xE, 0, WordBytes({9, 1, 0, 0, kNoDevice}), sim::FW_UNKNOWN_DEVICE, kNoDevice},
        {"build on a processor", 0xE, 0, WordBytes({9, 1, 0, 0, kProcessor}), sim::FW_COMMON_ERROR, kProcessor},
        {"a disk drive of two disks", 0xE, 0, WordBytes({9, 2, 0, 0, kDisk02, 0, 0x00120120}), sim::FW_COMMON_ERROR, 2},
        {"build without disks", 0xE, 0, WordBytes({9, 0, 0}), sim::FW_COMMON_ERROR, 0},
        {"build with a kind word of no kind", 0xE, 0, WordBytes({9, 1, 48u << 12, 0, kDisk02}), sim::FW_COMMON_ERROR,
         48},
        {"build longer than its count", 0xE, 0, WordBytes({9, 1, 0, 0, kDisk02, 0}), sim::FW_ILLEGAL_OPERATION, 24},
        {"remove a drive with a host drive", 0xF, 1, {}, sim::FW_DRIVE_IN_USE, 1},
        {"remove no drive", 0xF, 9, {}, sim::FW_DRIVE_NOT_EXIST, 9},
        {"name no drive", 0x8, 9, Name("X"), sim::FW_DRIVE_NOT_EXIST, 9},
        {"member too small", 0x10, 2, WordBytes({3}), sim::FW_COMMON_ERROR, kSmall},
        {"member carries a host drive", 0x10, 1, WordBytes({3}), sim::FW_DRIVE_IN_USE, 1},
        {"member of itself", 0x10, 3, WordBytes({3}), sim::FW_COMMON_ERROR, 3},
        {"member of no drive", 0x10, 3, WordBytes({9}), sim::FW_DRIVE_NOT_EXIST, 9},
        {"remove a member of no RAID-1", 0x11, 2, WordBytes({9}), sim::FW_COMMON_ERROR, 2},
        {"leave maintenance never entered", 0x73, 0, WordBytes({2}), sim::FW_NOT_IN_MAINTENANCE, 2},
        {"maintenance of no drive", 0x72, 0, WordBytes({9}), sim::FW_DRIVE_NOT_EXIST, 9},
        {"the older maintenance request", 0xC, 0, {}, sim::FW_NOT_INSTALLED, 0x0221},
        {"name a drive another holds", 0x8, 4, Name("X"), sim::FW_HELD_BY_ANOTHER, 4},
        {"enter where another holds", 0x72, 0, WordBytes({4}), sim::FW_HELD_BY_ANOTHER, 4},
        {"list of no drive", 0x10010003, 9, HostList(9, {}), sim::FW_DRIVE_NOT_EXIST, 9},
        {"list head word", 0x10010003, 2, HostList(2, {}, 12), sim::FW_COMMON_ERROR, 12},
        {"list beyond its room", 0x10010003, 2, WordBytes({256, 16, 0, 0}), sim::FW_NO_ROOM, 256},
        {"list entry beyond the drive", 0x10010003, 2, HostList(2, {{"A", kSmall, 2, 1}}), sim::FW_COMMON_ERROR,
         kSmall},
        {"list entries overlap", 0x10010003, 2, HostList(2, {{"A", 1000, 2, 0}, {"B", 1000, 5, 999}}),
         sim::FW_COMMON_ERROR, 999},
        {"list takes another drive's host drive", 0x10010003, 2, HostList(2, {{"A", 1000, 1, 0}}), sim::FW_DRIVE_IN_USE,
         1},
        {"list entry of no size", 0x10010003, 2, HostList(2, {{"A", 0, 2, 0}}), sim::FW_COMMON_ERROR, 0},
        {"remove no host drive", 0x10010004, 8, {}, sim::FW_DRIVE_NOT_EXIST, 8},
    };
    // The dump is the complete machine as text, so comparing it before and after catches a change
    // in any section, not just in the drive a row names.
    const std::string before = *sim::DumpMachine();
    for (const Refusal& r : rows) {
        Answer a = Fw(r.sub, r.parameter, r.data);
        EXPECT_EQ(a.status, r.status) << r.what;
        EXPECT_EQ(a.info, r.info) << r.what;
    }
    EXPECT_EQ(*sim::DumpMachine(), before) << "a refused change changes nothing";
    EXPECT_TRUE(Events().empty());
}

TEST_F(ConfigChanges, Raid1MemberIsBuiltOverTheClockAndRemoved) {
    Use(EmptySample(0x0221, kDrives));
    // The parameter is the drive that joins and the data word the master it joins. Drive 3 is the
    // larger, and that way round is allowed; the refusal rows show that drive 2 can't join drive
    // 3.
    ASSERT_EQ(Fw(0x10, 3, WordBytes({2})).status, sim::FW_SUCCESS);
    ASSERT_EQ(Fw(0x8, 2, Name("MIRROR")).status, sim::FW_SUCCESS);
    auto master = Record(2), member = Record(3);
    EXPECT_EQ(Get32(master.data, 12), 2u) << "members";
    EXPECT_EQ(Get32(master.data, 36), 3u) << "next member";
    EXPECT_EQ(std::string(master.data.begin(), master.data.begin() + 6), "MIRROR");
    EXPECT_EQ(member.data[56], 2) << "building";
    // Drive 3 is no longer listed on its own.
    auto count = Fw(0x1, 0, WordBytes({0}));
    // The RAID-1 counts once, under its master, so of the three drives 1 and 2 remain.
    EXPECT_EQ(Get32(count.data, 0), 2u);

    // The build runs at 204800 sectors a second and the division drops the fraction. If kSmall
    // were 17783240, the build would take 86.8 seconds and this would give 86: the first check
    // falls at 85, before the end, and the second at 87, after it.
    const uint32_t seconds = kSmall / 204800;
    Advance(static_cast<int>(seconds) - 1);
    EXPECT_EQ(Record(3).data[56], 2) << "still building before its end";
    Advance(2);
    EXPECT_EQ(Record(3).data[56], 0) << "ready";
    using E = std::vector<uint16_t>;
    // Index 44 is logged when the member joins, with the master as first drive; index 24 when the
    // build ends, with the master in the second drive word.
    EXPECT_EQ(Events(), (std::vector<E>{{44, 2, 0}, {24, 0, 2}}));

    // The member leaves under a new number; the master is a single drive again.
    auto removed = Fw(0x11, 3, WordBytes({9}));
    ASSERT_EQ(removed.status, sim::FW_SUCCESS);
    // The answer repeats the number the drive now has.
    EXPECT_EQ(Get32(removed.data, 0), 9u);
    EXPECT_EQ(Record(3).status, sim::FW_DRIVE_NOT_EXIST);
    // Outside the RAID-1 the drive has its own full capacity again, although its master is only
    // kSmall.
    EXPECT_EQ(Get32(Record(9).data, 24), kBig);
    master = Record(2);
    EXPECT_EQ(Get32(master.data, 12), 1u);
    // 0xFFFF in the next member word means that no member follows.
    EXPECT_EQ(Get32(master.data, 36), 0xFFFFu);
    EXPECT_EQ(Fw(0xF, 2).status, sim::FW_SUCCESS) << "no longer in use";
}

TEST_F(ConfigChanges, RemovingABuildingMemberEndsItsBuild) {
    Use(EmptySample(0x0221, kDrives));
    ASSERT_EQ(Fw(0x10, 3, WordBytes({2})).status, sim::FW_SUCCESS);
    // The number given may be the drive's present one. Leaving the chain also resets the build
    // state to 0, though the build had not finished.
    ASSERT_EQ(Fw(0x11, 3, WordBytes({3})).status, sim::FW_SUCCESS) << "keeping its number";
    EXPECT_EQ(Record(3).data[56], 0);
    Advance(200);
    // The one event is index 44 from the joining. A build that outlived its member could show
    // itself as an event 24 or as a job section in the dump, and both are ruled out.
    EXPECT_EQ(Events().size(), 1u) << "no build-finished event";
    EXPECT_EQ(sim::DumpMachine()->find("[job 0"), std::string::npos);
}

// RAID-1 drive 1 -> 2 (faulted) -> 3 counting a fourth member that is gone, and drive 4
// counting two members of which only itself is left.
const std::string kFailedMirrors =
    "\n[logical 0 1]\nkind = disk\ndisks = 0:0\nnext = 2\nchain_count = 4\nchain_name = \"MIRROR\"\n"
    "\n[logical 0 2]\nkind = disk\ndisks = 0:1\nnext = 3\nstate = 0x01\n"
    "\n[logical 0 3]\nkind = disk\ndisks = 1:0\n"
    "\n[logical 0 4]\nkind = disk\ndisks = 1:1\nchain_count = 2\nchain_name = \"ALONE\"\n";

// Drive 1 starts with four members counted and three linked. Dropping the faulted drive 2 leaves 1
// and 3, so the count must become 2, taken from the links that remain and not from the old count
// less one.
TEST_F(ConfigChanges, FailedRaid1MembersLeaveTheChain) {
    Use(EmptySample(0x0221, kFailedMirrors));
    EXPECT_EQ(Fw(0x9, 3).status, sim::FW_COMMON_ERROR) << "a member is no master";
    ASSERT_EQ(Fw(0x9, 1).status, sim::FW_SUCCESS);
    auto master = Record(1);
    EXPECT_EQ(Get32(master.data, 12), 2u) << "the members linked";
    EXPECT_EQ(Get32(master.data, 36), 3u) << "the faulted member skipped";
    // This is unlike 0x11, which takes a member out of the chain but keeps it as a drive of its
    // own.
    EXPECT_EQ(Record(2).status, sim::FW_DRIVE_NOT_EXIST) << "out of the chain and the configuration";

    ASSERT_EQ(Fw(0x9, 4).status, sim::FW_SUCCESS) << "a master left alone";
    EXPECT_EQ(Get32(Record(4).data, 12), 1u) << "a single drive again";
    EXPECT_EQ(Fw(0x9, 4).status, sim::FW_COMMON_ERROR) << "and no master any more";
}

TEST_F(ConfigChanges, HostDriveListWrittenAndReadBack) {
    Use(EmptySample(0x0221, kDrives));
    // The entries are sent in reverse. HEAD covers sectors 0 to 4999 and TAIL begins at 5000, so
    // they touch without overlapping.
    ASSERT_EQ(Fw(0x10010003, 2, HostList(2, {{"TAIL", 1000, 6, 5000}, {"HEAD", 5000, 2, 0}})).status, sim::FW_SUCCESS);
    // The read request is the same kind of head, here with the number of entries there is room
    // for, followed by that room: 16 + 10 * 20 = 216 bytes. The count in the answer is the number
    // of host drives found.
    auto list = Fw(0x10010001, 2,
                   WordBytes({10, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(list.status, sim::FW_SUCCESS);
    ASSERT_EQ(Get32(list.data, 0), 2u);
    EXPECT_EQ(std::string(list.data.begin() + 16, list.data.begin() + 20), "HEAD") << "in start order";
    EXPECT_EQ(Get32(list.data, 16 + 8), 5000u);
    // Byte 36 is where the second entry begins (16 + 20). Only the low half of its number word is
    // compared: host drive 6 on drive 2, 0x0206.
    EXPECT_EQ(Get32(list.data, 36 + 12) & 0xFFFF, 6u | (2u << 8));
    EXPECT_EQ(Get32(list.data, 36 + 16), 5000u);
    using E = std::vector<uint16_t>;
    // One event 56 for each host drive created, with drive 2 ahead of drive 6 although the request
    // listed TAIL first.
    EXPECT_EQ(Events(), (std::vector<E>{{56, 2, 0}, {56, 6, 0}}));

    // A shorter list drops the host drive it leaves out; one removed alone goes too.
    ASSERT_EQ(Fw(0x10010003, 2, HostList(2, {{"WHOLE", kSmall, 2, 0}})).status, sim::FW_SUCCESS);
    // Host drive 1 lies on drive 1, so the list just written for drive 2 did not touch it and it
    // has to be removed by its own number.
    ASSERT_EQ(Fw(0x10010004, 1).status, sim::FW_SUCCESS);
    const std::string dump = *sim::DumpMachine();
    EXPECT_EQ(dump.find("[host 0 6]"), std::string::npos);
    EXPECT_EQ(dump.find("[host 0 1]"), std::string::npos);
    EXPECT_NE(dump.find("[host 0 2]"), std::string::npos);
    // Host drive 2 kept its number through the second list, so it counts as changed, not created.
    // The two host drives that went away logged nothing either.
    EXPECT_EQ(Events().size(), 2u) << "renaming or resizing creates nothing";
}

TEST_F(ConfigChanges, HostDriveListKeepsItsClusterTypeAndOwner) {
    // The text of kDrives ends inside the section of host drive 1, so the appended owner key
    // belongs to that host drive.
    Use(EmptySample(0x021E, kDrives + "owner = 0x0000BEEF\n"));
    auto list = HostList(1, {{"HOST1", 2000, 1, 0}});
    // The cluster type is the top byte of the head's third word and so applies to the list as a
    // whole, as does the owner word after it.
    list[11] = 2;  // private
    Put32(list, 12, 0x00C0FFEE);
    ASSERT_EQ(Fw(0x10010003, 1, list).status, sim::FW_SUCCESS);
    auto back = Fw(0x10010001, 1, WordBytes({4, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(back.status, sim::FW_SUCCESS);
    EXPECT_EQ(back.data[11], 2) << "the cluster type was dropped";
    EXPECT_EQ(Get32(back.data, 12), 0xC0FFEEu) << "the owner word the list gave";
    EXPECT_NE(sim::DumpMachine()->find("cluster_type = 2"), std::string::npos);
    EXPECT_NE(sim::DumpMachine()->find("owner = 0x00C0FFEE"), std::string::npos);

    list[11] = 3;
    const auto refused = Fw(0x10010003, 1, list);
    // Type 3 is refused and comes back as the info word, while types 1 and 2 are accepted in these
    // tests.
    EXPECT_EQ(refused.status, sim::FW_COMMON_ERROR);
    EXPECT_EQ(refused.info, 3u);
}

// 0x10010006 at x.30: byte 0 bit 1 mounted here, bit 0 mounted by the owner, u32 at 4 the
// owner word, for a host drive or the first on a drive. A cluster drive is mounted here unless
// the machine file says otherwise; a list write keeps the bits of the drives it keeps.
TEST_F(ConfigChanges, HostDriveClusterDataFollowsTheListAndTheMachineFile) {
    const std::string second =
        "\n[host 0 2]\nbase = 2\nname = \"HOST2\"\nsize = 0\nstart = 0\ncluster_type = 1\n"
        "owner = 0x00000042\nmounted_here = no\nmounted_by_owner = yes\n";
    Use(EmptySample(0x021E, kDrives + second));
    // The buffer is filled with 0xAA so that the zeros expected below must come from the firmware.
    auto cluster = [&](uint32_t address) { return Fw(0x10010006, 0, std::vector<uint8_t>(8, 0xAA), address); };
    auto one = cluster(1);
    ASSERT_EQ(one.status, sim::FW_SUCCESS);
    EXPECT_EQ(one.data, std::vector<uint8_t>(8, 0)) << "no cluster drive: zeros";
    auto two = cluster(2);
    ASSERT_EQ(two.status, sim::FW_SUCCESS);
    EXPECT_EQ(two.data[0], 0x01) << "the machine file's bits: by its owner, not here";
    EXPECT_EQ(Get32(two.data, 4), 0x42u);
    EXPECT_EQ(cluster(3).data, std::vector<uint8_t>(8, 0)) << "a drive without host drives";

    // Writing the list with a cluster type turns host drive 1 into a cluster drive. The machine
    // file said nothing of its mounting, so it gets the default, mounted here (0x02).
    auto list = HostList(1, {{"HOST1", 2000, 1, 0}});
    list[11] = 1;
    Put32(list, 12, 7);
    ASSERT_EQ(Fw(0x10010003, 1, list).status, sim::FW_SUCCESS);
    one = cluster(1);
    EXPECT_EQ(one.data[0], 0x02) << "a cluster drive reads as mounted here";
    EXPECT_EQ(Get32(one.data, 4), 7u);
    // The list names the same host drive number with a new size. Because the number stays, so must
    // the file's bits, 0x01, instead of the default 0x02 a new cluster drive would get.
    auto relist = HostList(2, {{"HOST2", 2000, 2, 0}});
    relist[11] = 1;
    Put32(relist, 12, 0x42);
    ASSERT_EQ(Fw(0x10010003, 2, relist).status, sim::FW_SUCCESS);
    EXPECT_EQ(cluster(2).data[0], 0x01) << "the rewritten drive keeps its bits";
    const std::string dump = *sim::DumpMachine();
    EXPECT_NE(dump.find("mounted_here = no"), std::string::npos);
    EXPECT_NE(dump.find("mounted_by_owner = yes"), std::string::npos);
}

// 0x10010006 names the drive the host drives lie on: the address of a base drive answers
// with the bits of its (first) host drive, even where another base carries a host drive of
// that number; an address that is only a host drive's number answers for that host drive.
TEST_F(ConfigChanges, HostDriveClusterDataIsNamedByTheBaseDrive) {
    // The numbers are crossed on purpose: host drive 2 is on drive 1 and host drive 1 on drive 2.
    // A lookup by host drive number would give zeros for address 1 and 0x01 for address 2, the
    // reverse of what is expected. Host drive 5 has the opposite bits, so the answer for drive 1
    // also shows that its first host drive was chosen.
    const std::string crossed =
        "\n[logical 0 1]\nkind = disk\ndisks = 0:0\n"
        "\n[logical 0 2]\nkind = disk\ndisks = 0:1\n"
        "\n[host 0 2]\nbase = 1\nname = \"ON_ONE\"\nsize = 1000\nstart = 0\ncluster_type = 1\n"
        "owner = 0x00000042\nmounted_here = no\nmounted_by_owner = yes\n"
        "\n[host 0 5]\nbase = 1\nname = \"ON_ONE_B\"\nsize = 1000\nstart = 1000\ncluster_type = 1\n"
        "owner = 0x00000042\nmounted_here = yes\nmounted_by_owner = no\n"
        "\n[host 0 1]\nbase = 2\nname = \"ON_TWO\"\nsize = 0\nstart = 0\n";
    Use(EmptySample(0x021E, crossed));
    auto cluster = [&](uint32_t address) { return Fw(0x10010006, 0, std::vector<uint8_t>(8, 0xAA), address); };
    const auto one = cluster(1);
    ASSERT_EQ(one.status, sim::FW_SUCCESS);
    EXPECT_EQ(one.data[0], 0x01) << "host drive 2 on drive 1, not host drive 1 on drive 2";
    EXPECT_EQ(Get32(one.data, 4), 0x42u);
    EXPECT_EQ(cluster(2).data, std::vector<uint8_t>(8, 0)) << "drive 2 carries no cluster drive";
    const auto five = cluster(5);
    ASSERT_EQ(five.status, sim::FW_SUCCESS);
    EXPECT_EQ(five.data[0], 0x02) << "no drive 5: host drive 5 itself";
    EXPECT_EQ(cluster(9).status, sim::FW_DRIVE_NOT_EXIST);
}

// A host drive removed inside its own maintenance mode is left by its number afterwards;
// 0x12 takes its drive from the address word when that names one.
TEST_F(ConfigChanges, MaintenanceOfARemovedDriveIsLeftAndSettlingTakesTheAddress) {
    Use(EmptySample(0x0221, kDrives));
    ASSERT_EQ(Fw(0x72, 0, WordBytes({1})).status, sim::FW_SUCCESS);
    ASSERT_EQ(Fw(0x10010004, 1).status, sim::FW_SUCCESS);
    // The host drive had to go first, or this removal would be refused. The hold on number 1
    // outlasts both, which is why 0x73 can still succeed.
    ASSERT_EQ(Fw(0xF, 1).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x73, 0, WordBytes({1})).status, sim::FW_SUCCESS);
    EXPECT_EQ(sim::DumpMachine()->find("[maintenance"), std::string::npos);
    // With the hold gone the number is looked up as a drive, hence FW_DRIVE_NOT_EXIST and not the
    // FW_NOT_IN_MAINTENANCE an existing drive gives.
    const auto again = Fw(0x73, 0, WordBytes({1}));
    EXPECT_EQ(again.status, sim::FW_DRIVE_NOT_EXIST) << "nothing held, no such drive";

    EXPECT_EQ(Fw(0x12, 0, {}, 2).status, sim::FW_SUCCESS) << "drive 2 in the address word";
    EXPECT_EQ(Fw(0x12, 3).status, sim::FW_SUCCESS) << "drive 3 as the parameter";
    const auto none = Fw(0x12, 0, {}, 9);
    EXPECT_EQ(none.status, sim::FW_DRIVE_NOT_EXIST);
}

TEST_F(ConfigChanges, DriveMaintenanceAndItsLock) {
    Use(EmptySample(0x0221, kDrives));
    EXPECT_EQ(Lock(3, true, 2), 1u);
    EXPECT_EQ(Fw(0x72, 0, WordBytes({2})).status, sim::FW_SUCCESS);
    // Entering again does not nest: after two entries a single 0x73 ends the hold, and the next
    // one is refused.
    EXPECT_EQ(Fw(0x72, 0, WordBytes({2})).status, sim::FW_SUCCESS) << "the holder may enter again";
    EXPECT_EQ(Fw(0x8, 2, Name("MINE")).status, sim::FW_SUCCESS) << "the holder changes its drive";
    EXPECT_EQ(Fw(0x73, 0, WordBytes({2})).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x73, 0, WordBytes({2})).status, sim::FW_NOT_IN_MAINTENANCE);
    EXPECT_EQ(Lock(3, false, 2), 1u);
    EXPECT_EQ(Lock(9, true, 2), sim::RC_BAD_LOCK);
    // 300 is the drive number here, not the time, which stays at its default of 120 seconds.
    EXPECT_EQ(Lock(3, true, 300), sim::RC_BAD_LOCK);
    // A maintenance mode nobody leaves lapses after 120 seconds.
    EXPECT_EQ(Fw(0x72, 0, WordBytes({3})).status, sim::FW_SUCCESS);
    Advance(121);
    EXPECT_EQ(Fw(0x73, 0, WordBytes({3})).status, sim::FW_NOT_IN_MAINTENANCE);
}

// The all-ones word stands for the controller instead of a drive. It must be left with the same
// word, and the value just below it is taken as an ordinary, missing drive number.
TEST_F(ConfigChanges, DriveMaintenanceOfAllOnesHoldsTheWholeController) {
    Use(EmptySample(0x0221, kDrives));
    EXPECT_EQ(Fw(0x72, 0, WordBytes({0xFFFFFFFF})).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x8, 2, Name("MINE")).status, sim::FW_SUCCESS) << "the holder changes any drive";
    EXPECT_EQ(Fw(0x73, 0, WordBytes({2})).status, sim::FW_NOT_IN_MAINTENANCE) << "the hold is the controller's";
    EXPECT_EQ(Fw(0x73, 0, WordBytes({0xFFFFFFFF})).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x73, 0, WordBytes({0xFFFFFFFF})).status, sim::FW_NOT_IN_MAINTENANCE);
    EXPECT_EQ(Fw(0x72, 0, WordBytes({0xFFFFFFFE})).status, sim::FW_DRIVE_NOT_EXIST);
}

// Up to this firmware's level the hold covers the controller and is entered with 0xC and left with
// 0xD, without naming a drive. The requests exclude each other by version: 0x72 is not installed
// here, and 0xC is not on x.33.
TEST_F(ConfigChanges, OlderFirmwareHoldsTheWholeController) {
    Use(EmptySample(0x0116, kDrives));  // x.22
    EXPECT_EQ(Lock(1, true, 0), 1u);
    EXPECT_EQ(Fw(0xC, 0).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x12, 1).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x12, 9).status, sim::FW_DRIVE_NOT_EXIST);
    EXPECT_EQ(Fw(0xD, 0).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0xD, 0).status, sim::FW_NOT_IN_MAINTENANCE);
    EXPECT_EQ(Fw(0x72, 0, WordBytes({2})).status, sim::FW_NOT_INSTALLED);
    EXPECT_EQ(Lock(1, false, 0), 1u);
}

TEST_F(ConfigChanges, AnotherProcessLockLapsesAfter120Seconds) {
    // Process 1 took the controller lock and never gave it back.
    Use(EmptySample(0x0116,
                    kDrives + "\n[lock 0 0]\nkind = 1\nholder = 1\nexpires = " + std::to_string(kStart + 120) + "\n"));
    EXPECT_EQ(Lock(1, true, 0), sim::RC_LOCKED);
    EXPECT_EQ(Lock(3, true, 2), sim::RC_LOCKED) << "a drive lock inside the controller lock";
    EXPECT_EQ(Lock(1, false, 0), sim::RC_LOCKED) << "only its holder gives it back";
    EXPECT_EQ(Lock(2, true, 0), 1u) << "a hot plug lock is another matter";
    // A driver lock of kind 1 also stops firmware requests that change the configuration, even
    // though none of them asked for a lock.
    EXPECT_EQ(Fw(0xC, 0).status, sim::FW_HELD_BY_ANOTHER);
    EXPECT_EQ(Fw(0xF, 2).status, sim::FW_HELD_BY_ANOTHER);
    EXPECT_EQ(Fw(0x3, 0).status, sim::FW_HELD_BY_ANOTHER);
    Advance(119);
    EXPECT_EQ(Fw(0xF, 2).status, sim::FW_HELD_BY_ANOTHER) << "not lapsed yet";
    // The clock now stands exactly at the expiry time, 119 + 1 = 120 seconds after the start, and
    // that already counts as lapsed.
    Advance(1);
    EXPECT_EQ(Fw(0xF, 2).status, sim::FW_SUCCESS);
    EXPECT_EQ(Lock(1, true, 0), 1u);
    EXPECT_EQ(Fw(0xC, 0).status, sim::FW_SUCCESS);
    // The line break in the search text keeps a longer holder number that begins with 1 from
    // matching.
    EXPECT_EQ(sim::DumpMachine()->find("holder = 1\n"), std::string::npos) << "the lapsed lock is gone";
}

// An array record as the suite builds one: level, master, stripe, name, the components, the
// count.
std::vector<uint8_t> ArrayRecordOf(uint8_t level, std::vector<uint8_t> components, int master = -1,
                                   uint32_t stripe = 0) {
    std::vector<uint8_t> r(324, 0);
    r[0] = level;
    Put32(r, 12, stripe);
    // With no master given the first component is used, or 0 if there are none. Passing one
    // explicitly lets a test send a master that is not the first component.
    r[3] = static_cast<uint8_t>(master >= 0 ? master : components.empty() ? 0 : components[0]);
    const std::string name = "RAID" + std::to_string(level);
    std::copy(name.begin(), name.end(), r.begin() + 24);
    for (size_t i = 0; i < components.size(); ++i) r[40 + 8 * i] = components[i];
    // Two 0xFF bytes mark the end of the components when there are fewer than 34. For {2, 3, 4}
    // the numbers sit at bytes 40, 48 and 56 and the mark at 64 and 65.
    if (components.size() < 34) r[40 + 8 * components.size()] = r[41 + 8 * components.size()] = 0xFF;
    r[316] = static_cast<uint8_t>(components.size());
    return r;
}

TEST_F(ConfigChanges, ArrayDriveIsBuiltFromItsRecord) {
    Use(EmptySample(0x0221, kDrives + "\n[logical 0 4]\nkind = disk\ndisks = 1:1\n"
                                      "\n[logical 0 5]\nkind = disk\ndisks = 1:2\nnext = 6\nchain_count = 2\n"
                                      "\n[logical 0 6]\nkind = disk\ndisks = 1:3\n"));
    // Drive 5 leads a RAID-1 with drive 6. Level 10 is built from such RAID-1 drives, so in {5, 2}
    // it is the single drive 2 that is refused. The info word is the offending level, count, drive
    // or stripe; 0x10000 is the first stripe value that no longer fits 16 bits.
    const Refusal rows[] = {
        {"no such level", 0x10000010, 0, ArrayRecordOf(3, {2, 3}), sim::FW_COMMON_ERROR, 3},
        {"one component", 0x10000010, 0, ArrayRecordOf(5, {2}), sim::FW_COMMON_ERROR, 1},
        {"master is not the first", 0x10000010, 0, ArrayRecordOf(5, {2, 3}, 3), sim::FW_COMMON_ERROR, 3},
        {"a component twice", 0x10000010, 0, ArrayRecordOf(5, {2, 3, 2}), sim::FW_COMMON_ERROR, 2},
        {"no such component", 0x10000010, 0, ArrayRecordOf(5, {2, 9}), sim::FW_DRIVE_NOT_EXIST, 9},
        {"component carries a host drive", 0x10000010, 0, ArrayRecordOf(5, {2, 1}), sim::FW_DRIVE_IN_USE, 1},
        {"component in a RAID-1", 0x10000010, 0, ArrayRecordOf(5, {2, 6}), sim::FW_DRIVE_IN_USE, 6},
        {"level 10 of single drives", 0x10000010, 0, ArrayRecordOf(10, {5, 2}), sim::FW_COMMON_ERROR, 2},
        {"stripe past what a machine keeps", 0x10000010, 0, ArrayRecordOf(5, {2, 3}, -1, 0x10000), sim::FW_COMMON_ERROR,
         0x10000},
    };
    for (const Refusal& r : rows) {
        Answer a = Fw(r.sub, r.parameter, r.data);
        EXPECT_EQ(a.status, r.status) << r.what;
        EXPECT_EQ(a.info, r.info) << r.what;
    }
    ASSERT_EQ(Fw(0x10000010, 0, ArrayRecordOf(5, {2, 3, 4}, -1, 64)).status, sim::FW_SUCCESS);
    // The array is addressed by the number of its master, the first component, 2.
    auto rec = Fw(0x10000012, 2, std::vector<uint8_t>(324, 0));
    ASSERT_EQ(rec.status, sim::FW_SUCCESS);
    EXPECT_EQ(rec.data[0], 5);
    EXPECT_EQ(rec.data[2], 2) << "building";
    // RAID-5 gives one component's worth of space to parity, and the smallest component sets the
    // size: (3 - 1) * kSmall, although drives 3 and 4 are larger.
    EXPECT_EQ(Get32(rec.data, 8), 2 * kSmall) << "two data components of the smallest";
    EXPECT_EQ(Get32(rec.data, 12), 64u) << "the 32 KB stripe the record gave";
    EXPECT_NE(sim::DumpMachine()->find("stripe = 64\n"), std::string::npos);
    EXPECT_EQ(std::string(rec.data.begin() + 24, rec.data.begin() + 29), "RAID5");
    EXPECT_EQ(Get16(rec.data, 316), 3u);
    EXPECT_NE(sim::DumpMachine()->find("kind = array_build"), std::string::npos);
    using E = std::vector<uint16_t>;
    // One event for the build that started; the refused records above logged none.
    EXPECT_EQ(Events(), (std::vector<E>{{42, 2, 0}}));
    EXPECT_EQ(Fw(0x10000010, 0, ArrayRecordOf(0, {4, 2})).status, sim::FW_DRIVE_IN_USE) << "already a component";
}

TEST_F(ConfigChanges, DriveNumbersSwap) {
    Use(EmptySample(0x0221, kDrives + "\n[logical 0 5]\nkind = disk\ndisks = 1:2\nnext = 6\nchain_count = 2\n"
                                      "\n[logical 0 6]\nkind = disk\ndisks = 1:3\n"));
    EXPECT_EQ(Fw(0x6, 1, WordBytes({5})).status, sim::FW_DRIVE_IN_USE);
    EXPECT_EQ(Fw(0x6, 1, WordBytes({255})).status, sim::FW_COMMON_ERROR);
    EXPECT_EQ(Fw(0x6, 9, WordBytes({1})).status, sim::FW_DRIVE_NOT_EXIST);
    // Number 8 is free, so this is a plain move. The later call with 2, which is taken, exchanges
    // the two drives.
    ASSERT_EQ(Fw(0x6, 1, WordBytes({8})).status, sim::FW_SUCCESS);
    EXPECT_EQ(Record(1).status, sim::FW_DRIVE_NOT_EXIST);
    auto moved = Record(8);
    EXPECT_EQ(std::string(moved.data.begin() + 48, moved.data.begin() + 54), "LD_001");
    const std::string dump = *sim::DumpMachine();
    // The host drive keeps number 1, and its base follows the drive to 8.
    EXPECT_NE(dump.find("[host 0 1]\nbase = 8\n"), std::string::npos) << "its host drive keeps its number";
    ASSERT_EQ(Fw(0x6, 8, WordBytes({2})).status, sim::FW_SUCCESS) << "two drives exchange numbers";
    EXPECT_EQ(Get32(Record(8).data, 24), kSmall);
    auto two = Record(2);
    EXPECT_EQ(std::string(two.data.begin() + 48, two.data.begin() + 54), "LD_001");
}

TEST_F(ConfigChanges, OlderFirmwareSwapsHostDriveNumbersToo) {
    Use(EmptySample(0x0112, kDrives));
    ASSERT_EQ(Fw(0x6, 1, WordBytes({2})).status, sim::FW_SUCCESS);
    // On x.18 the host drive's own number moves along with its drive, so both the section number
    // and the base become 2.
    EXPECT_NE(sim::DumpMachine()->find("[host 0 2]\nbase = 2\n"), std::string::npos);
}

struct BadHold {
    const char* text;
    // A part of the message is enough; the test searches for it within the full error text.
    const char* error;
};

TEST(ConfigHoldsFile, HoldsRoundTripAndBadOnesAreRefused) {
    // This test does not use the fixture, so it sets up a machine root of its own for the time it
    // runs.
    platform::machine::ScopedMachineRoot root;
    // The dump is searched for this text as one piece, so the sections and keys must stand in the
    // order the dump writes them. The maintenance section names no drive, which is the form a hold
    // on the whole controller takes.
    const std::string holds =
        "\n[lock 0 0]\nkind = 3\ndrive = 5\nholder = 77\nexpires = 1000120\n"
        "\n[maintenance 0 0]\nholder = 77\nexpires = 1000120\n";
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(EmptySample(0x0116, holds), &error)) << error;
    const std::string dump = *sim::DumpMachine();
    EXPECT_NE(dump.find(holds), std::string::npos) << dump;

    const BadHold rows[] = {
        {"\n[lock 0 0]\nkind = 4\n", "expects 1, 2 or 3"},
        {"\n[lock 0 0]\nkind = 3\n", "kind 3 names a drive"},
        {"\n[lock 0 0]\nkind = 1\ndrive = 2\n", "kind 3 names a drive"},
        {"\n[lock 0 0]\ndrive = 2\n", "needs a kind"},
        {"\n[lock 0 1]\nkind = 1\n", "listed in order"},
        {"\n[maintenance 0 0]\nowner = 1\n", "unknown key"},
        {"\n[maintenance 0 0]\ndrive = 255\n", "0 to 254"},
        {"\n[maintenance 5 0]\n", "before its [controller]"},
        {"\n[maintenance 0]\n", "needs 2 numbers"},
    };
    for (const BadHold& r : rows) {
        // A new string for every row, so a message from the row before can't satisfy the check.
        std::string why;
        EXPECT_FALSE(sim::SeedMachineText(EmptySample(0x0116, r.text), &why)) << r.text;
        EXPECT_NE(why.find(r.error), std::string::npos) << r.text << ": " << why;
    }
}

}  // namespace
