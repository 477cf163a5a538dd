// Level migrations and capacity changes of array drives on the machine clock: RAID-0 over
// RAID-1 drives turned into RAID-10 through its phases; a new capacity that holds at once,
// so the host drive list written next covers it while the expansion still runs; and the
// states that refuse each.
#include <algorithm>
#include <array>

#include "simulator/background/tests/array_work_fixture.h"
#include "simulator/sim_api.h"

namespace {

using namespace drvtest;
using namespace arraywork;

constexpr uint32_t kToRaid10 = 0x10000030, kRecord = 0x10000012, kExpandPercent = 0x1000002B;
constexpr uint32_t kReachable = 0x1000002C, kSetCapacity = 0x1000002D, kHostList = 0x10010003;

// The empty sample's disks: RAID-0 array 1 over logical drives 1 and 3, each a RAID-1
// drive with member 2 and 4 (`members` false: 2 and 4 are free single drives instead).
std::string Raid0Over(bool members, int state = 4, int level = 0, const std::string& more = "") {
    std::string t = *sim::SampleText("empty");
    auto logical = [&](int n, const char* disk, const std::string& extra) {
        t += "\n[logical 0 " + std::to_string(n) + "]\nkind = disk\ndisks = " + disk + "\nname = \"LD\"\n" + extra;
    };
    logical(1, "0:0", members ? "next = 2\nchain_count = 2\n" : "");
    logical(2, "1:0", "");
    logical(3, "0:1", members ? "next = 4\nchain_count = 2\n" : "");
    logical(4, "1:1", "");
    return t + "\n[array 0 1]\nlevel = " + std::to_string(level) + "\nstate = " + std::to_string(state) +
           "\ncomponents = 1 3\nname = \"RAID0\"\n" + more;
}

class ArrayMigration : public ArrayWork {
protected:
    std::vector<uint8_t> Record() { return Ask(kRecord, 324, {}, array_); }
    uint32_t Capacity() { return D32(Record(), 8); }
    uint32_t Reachable() { return D32(Ask(kReachable, 4, {}, array_), 0); }
    uint16_t SetCapacity(uint32_t sectors) { return FirmwareStatus(Ask(kSetCapacity, 4, {{0, sectors}}, array_)); }
    // The host drive list of the array: {number, start, size} an entry.
    uint16_t WriteHostList(const std::vector<std::array<uint32_t, 3>>& entries) {
        Words words = {{0, static_cast<uint32_t>(entries.size())}, {4, 16}};
        for (size_t i = 0; i < entries.size(); ++i) {
            const size_t at = 16 + 20 * i;
            words.insert(words.end(), {{at, 0x4448},
                                       {at + 8, entries[i][2]},
                                       {at + 12, entries[i][0] | array_ << 8},
                                       {at + 16, entries[i][1]}});
        }
        return FirmwareStatus(Ask(kHostList, static_cast<uint32_t>(16 + 20 * entries.size()), words, array_));
    }
    uint16_t ToRaid10(uint32_t address = 1, uint32_t parameter = 0) {
        return FirmwareStatus(Ask(kToRaid10, 0, {}, parameter, address));
    }
};

TEST_F(ArrayMigration, Raid0OverMirrorsBecomesRaid10ThroughThreePhases) {
    Use(Raid0Over(true));
    const uint32_t capacity = D32(Record(), 8);
    ASSERT_GT(capacity, 0u);
    ASSERT_EQ(ToRaid10(), sim::FW_SUCCESS);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{51}));
    auto record = Record();
    EXPECT_EQ(D8(record, 0), 10);
    EXPECT_EQ(D8(record, 2), 4) << "the array stays ready while it migrates";
    EXPECT_EQ(D8(record, 319) & 0x10, 0x10);
    EXPECT_EQ(D8(record, 320), 1);
    EXPECT_EQ(ToRaid10(), sim::FW_LOGICAL_FAILURE) << "one migration at a time";

    std::vector<uint8_t> phases;
    uint32_t last = 0;
    for (int step = 0; step < 1000 && (D8(Record(), 319) & 0x10); ++step) {  // bounded: the phases are far shorter
        record = Record();
        const uint32_t percent = D32(Ask(kExpandPercent, 4, {}, array_), 0);
        EXPECT_GE(percent, last);
        EXPECT_LT(percent, 100u);
        last = percent;
        if (phases.empty() || phases.back() != D8(record, 320)) phases.push_back(D8(record, 320));
        EXPECT_EQ(NewEvents(), std::vector<uint16_t>{}) << "nothing between the start and the end";
        ASSERT_TRUE(sim::AdvanceClock(15));  // the sample disks give phases of more than a minute
    }
    EXPECT_EQ(phases, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_GT(last, 50u);
    record = Record();
    EXPECT_EQ(D8(record, 0), 10);
    EXPECT_EQ(D8(record, 320), 0);
    EXPECT_EQ(D32(record, 8), capacity) << "mirroring adds no room";
    EXPECT_EQ(D32(Ask(kExpandPercent, 4, {}, array_), 0), 100u);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{52}));
}

// A migration between RAID-0 and RAID-10 changes no room: an array held smaller stays so.
TEST_F(ArrayMigration, MigrationsBetweenRaid0AndRaid10KeepTheSizeTheArrayUses) {
    struct Case {
        const char* what;
        int level;
        uint32_t sub;
        int after;
    };
    const Case cases[] = {{"to RAID-10", 0, kToRaid10, 10}, {"to RAID-0", 10, 0x10000031, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(Raid0Over(true, 4, c.level, "\n[array_state 0 1]\nsize_limit = 1000000\n"));
        ASSERT_EQ(Capacity(), 1000000u);
        ASSERT_EQ(FirmwareStatus(Ask(c.sub, 0, {}, 0, 1)), sim::FW_SUCCESS);
        ASSERT_TRUE(sim::AdvanceClock(100000));
        const auto record = Record();
        EXPECT_EQ(D8(record, 319) & 0x10, 0);
        EXPECT_EQ(D8(record, 0), c.after);
        EXPECT_EQ(D32(record, 8), 1000000u);
    }
}

// The suite mirrors each component first (0x10), then migrates: while a member still
// copies its master the array has no second copy yet.
TEST_F(ArrayMigration, MirrorsAddedOverTheWireAllowTheMigrationOnceTheirCopiesEnd) {
    Use(Raid0Over(false));
    ASSERT_EQ(ToRaid10(), sim::FW_LOGICAL_FAILURE) << "plain components";
    ASSERT_EQ(FirmwareStatus(Ask(0x10, 4, {{0, 1}}, 2)), sim::FW_SUCCESS);
    ASSERT_EQ(FirmwareStatus(Ask(0x10, 4, {{0, 3}}, 4)), sim::FW_SUCCESS);
    EXPECT_EQ(ToRaid10(), sim::FW_LOGICAL_FAILURE) << "members still building";
    EXPECT_EQ(D8(Record(), 0), 0);
    ASSERT_TRUE(sim::AdvanceClock(100000));
    NewEvents();
    ASSERT_EQ(ToRaid10(), sim::FW_SUCCESS);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{51}));
}

// A level-0 array given a parity drive (0x2E) builds the parity once the expansion ends;
// a parity array that drops its parity drive (0x2F) is ready at the end.
TEST_F(ArrayMigration, ParityBuildFollowsTheExpansionFromLevel0Only) {
    struct Case {
        const char* what;
        std::string machine;
        uint32_t sub, length;
        Words record;
        uint8_t level;
        std::vector<uint16_t> afterExpansion;
    };
    const Case cases[] = {
        {"level 0 to 5 over drive 2",
         Raid0Over(false),
         0x1000002E,
         324,
         {{0, 5}, {40, 1}, {48, 3}, {56, 2}, {316, 3}},
         5,
         {52, 42}},
        {"level 5 to 0", Default(), 0x1000002F, 0, {}, 0, {52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.machine);
        NewEvents();
        ASSERT_EQ(FirmwareStatus(Ask(c.sub, c.length, c.record, array_)), sim::FW_SUCCESS);
        EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{51}));
        // What follows the expansion is kept in the machine file.
        const std::optional<std::string> dump = sim::DumpMachine();
        ASSERT_TRUE(dump.has_value());
        EXPECT_EQ(dump->find("build_after_expand = 1") != std::string::npos, c.afterExpansion.back() == 42) << *dump;
        Use(*dump);
        NewEvents();
        for (int step = 0; step < 1000 && (D8(Record(), 319) & 0x10); ++step) ASSERT_TRUE(sim::AdvanceClock(15));
        auto record = Record();
        ASSERT_EQ(D8(record, 319) & 0x10, 0);
        EXPECT_EQ(D8(record, 0), c.level);
        EXPECT_EQ(NewEvents(), c.afterExpansion);
        if (c.afterExpansion.back() != 42) {
            EXPECT_EQ(D8(record, 2), 4);
            continue;
        }
        EXPECT_EQ(D8(record, 2), 2) << "building";
        uint32_t last = 0;
        for (int step = 0; step < 1000 && D8(Record(), 2) == 2; ++step) {
            const uint32_t percent = D32(Ask(0x1000001A, 4, {}, array_), 0);
            EXPECT_GE(percent, last);
            EXPECT_LT(percent, 100u);
            last = percent;
            ASSERT_TRUE(sim::AdvanceClock(15));
        }
        EXPECT_GT(last, 0u);
        EXPECT_EQ(D8(Record(), 2), 4);
        EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{20}));
        EXPECT_EQ(D32(Ask(0x1000001A, 4, {}, array_), 0), 100u);
    }
}

TEST_F(ArrayMigration, ToRaid10RefusedWhereAControllerRefusesIt) {
    struct Case {
        const char* what;
        std::string machine;
        uint32_t address, parameter;
        uint16_t status;
    };
    std::string noRaid10 = Raid0Over(true);
    const size_t flags = noRaid10.find("raid_flags = 0x33");
    ASSERT_NE(flags, std::string::npos);
    noRaid10.replace(flags, 17, "raid_flags = 0x31");
    std::string failedMember = Raid0Over(true);
    failedMember.replace(failedMember.find("disks = 1:1\n"), 12, "disks = 1:1\nstate = 0x01\n");
    const Case cases[] = {
        {"a component without a mirror", Raid0Over(false), 1, 0, sim::FW_LOGICAL_FAILURE},
        {"a failed member", failedMember, 1, 0, sim::FW_LOGICAL_FAILURE},
        {"a parity array", Default(), 1, 0, sim::FW_LOGICAL_FAILURE},
        {"an array that is not ready", Raid0Over(true, 12), 1, 0, sim::FW_LOGICAL_FAILURE},
        {"a controller without RAID-10", noRaid10, 1, 0, sim::FW_LOGICAL_FAILURE},
        {"no array there", Raid0Over(true), 3, 0, sim::FW_DRIVE_NOT_EXIST},
        {"the array in the parameter word", Raid0Over(true), 0xFFFF, 1, sim::FW_DRIVE_NOT_EXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.machine);
        NewEvents();
        const auto before = Record();
        EXPECT_EQ(ToRaid10(c.address, c.parameter), c.status);
        EXPECT_EQ(Record(), before) << "a refusal changes nothing";
        EXPECT_EQ(NewEvents(), std::vector<uint16_t>{});
    }
}

// The object library grows the array, then at once writes its host drive list with a new
// entry over the added room, without waiting for the expansion.
TEST_F(ArrayMigration, AGrownCapacityHoldsAtOnceForTheHostDriveListWhileTheExpansionRuns) {
    Use(Default() + "\n[array_state 0 1]\nsize_limit = 30000000\n");
    const uint32_t full = Reachable();
    ASSERT_GT(full, 30000000u + 2048);
    ASSERT_EQ(SetCapacity(full - 2048), sim::FW_SUCCESS);
    EXPECT_EQ(Capacity(), full - 2048);
    EXPECT_EQ(D8(Record(), 319) & 0x10, 0x10);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{51}));
    ASSERT_EQ(WriteHostList({{0, 0, 30000000}, {3, 30000000, full - 2048 - 30000000}}), sim::FW_SUCCESS);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{56}));
    EXPECT_EQ(WriteHostList({{0, 0, 30000000}, {3, 30000000, full - 30000000}}), sim::FW_COMMON_ERROR)
        << "still nothing beyond the new capacity";
    ASSERT_TRUE(sim::AdvanceClock(100000));
    EXPECT_EQ(D8(Record(), 319) & 0x10, 0);
    EXPECT_EQ(Capacity(), full - 2048) << "the end of the expansion keeps the size";
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{52}));
}

// Right after the build the suite may hold a new array smaller than its components give,
// then creates the host drive over what the record reports: a parity array while it still
// builds, a level 0 one (ready at once) before it carries a host drive.
TEST_F(ArrayMigration, ANewArrayTakesASmallerCapacityBeforeItCarriesAHostDrive) {
    struct Case {
        uint32_t level;
        std::vector<uint16_t> events;  // from the build to its end
    };
    const Case cases[] = {{5, {42, 56, 20}}, {0, {56}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Use(ThreeFreeDrives());
        NewEvents();
        ASSERT_EQ(
            FirmwareStatus(Ask(0x10000010, 324, {{0, 0x01000000 | c.level}, {40, 1}, {48, 2}, {56, 3}, {316, 3}}, 0)),
            sim::FW_SUCCESS);
        const uint32_t full = Reachable();
        ASSERT_EQ(SetCapacity(full / 2), sim::FW_SUCCESS);
        EXPECT_EQ(Capacity(), full / 2);
        EXPECT_EQ(D8(Record(), 319) & 0x10, 0) << "nothing to expand on a new array";
        EXPECT_EQ(WriteHostList({{1, 0, full / 2 + 1}}), sim::FW_COMMON_ERROR);
        EXPECT_EQ(WriteHostList({{1, 0, full / 2}}), sim::FW_SUCCESS);
        ASSERT_TRUE(sim::AdvanceClock(100000));
        EXPECT_EQ(D8(Record(), 2), 4);
        EXPECT_EQ(Capacity(), full / 2);
        EXPECT_EQ(NewEvents(), c.events);
        EXPECT_EQ(SetCapacity(full / 2 - 2048), sim::FW_COMMON_ERROR) << "its host drive holds it now";
    }
}

// Byte 1 of the record counts the components that hold data, which the suite divides the
// capacity by to size one component's room (less one for RAID-5, whose parity is spread).
TEST_F(ArrayMigration, TheRecordCountsTheComponentsThatHoldData) {
    std::string four = ThreeFreeDrives() + "\n[logical 0 4]\nkind = disk\ndisks = 1:1\nname = \"LD\"\n";
    auto parity = [&](int level) {
        return four + "\n[array 0 1]\nlevel = " + std::to_string(level) + "\nstate = 4\ncomponents = 1 2 3 4\n";
    };
    struct Case {
        const char* what;
        std::string machine;
        uint8_t dataCount;
    };
    const Case cases[] = {
        {"RAID-0 of two", Raid0Over(false), 2},
        {"RAID-10 of two", Raid0Over(true, 4, 10), 2},
        {"RAID-4 of four: one parity drive", parity(4), 3},
        {"RAID-5 of four: parity on every one", parity(5), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.machine);
        EXPECT_EQ(D8(Record(), 1), c.dataCount);
    }
}

TEST_F(ArrayMigration, CapacityChangesRefusedWhereAControllerRefusesThem) {
    enum From { Full, Current, Zero };
    struct Case {
        const char* what;
        std::string machine;
        From from;
        int64_t delta;  // sectors added to `from`
        bool verifying;
        uint16_t status;
    };
    const std::string held = Default() + "\n[array_state 0 1]\nsize_limit = 30000000\n";
    const Case cases[] = {
        {"beyond what the components give", held, Full, 1, false, sim::FW_COMMON_ERROR},
        {"no capacity", held, Zero, 0, false, sim::FW_COMMON_ERROR},
        {"the size it has, host drives on it", held, Current, 0, false, sim::FW_COMMON_ERROR},
        {"smaller, host drives on it", held, Current, -2048, false, sim::FW_COMMON_ERROR},
        {"a failed array", *sim::SampleText("scanfixture"), Full, 0, false, sim::FW_LOGICAL_FAILURE},
        {"while a verify runs", held, Full, 0, true, sim::FW_LOGICAL_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.machine);
        if (c.verifying) {
            ASSERT_EQ(FirmwareStatus(Ask(0x1000001C, 4, {{0, 0}})), sim::FW_SUCCESS);
        }
        const int64_t base = c.from == Full ? Reachable() : c.from == Current ? Capacity() : 0;
        const auto before = Record();
        EXPECT_EQ(SetCapacity(static_cast<uint32_t>(base + c.delta)), c.status);
        EXPECT_EQ(Record(), before) << "a refusal changes nothing";
    }
}

// A disk lost while a level-0 array becomes RAID-5: until its parity is built the array has
// none, so the data is gone (error state). Lost in the expansion, the expansion stops and
// its record keeps the expanding flag with no phase, kept in the machine file; lost in the
// parity build after it, only the build fails.
TEST_F(ArrayMigration, ADiskLostBeforeTheParityIsBuiltEndsTheMigrationInError) {
    struct Case {
        const char* what;
        bool inBuild;
        uint8_t flags;  // byte 319 & 0x10 afterwards
        uint16_t event;
    };
    const Case cases[] = {{"in the expansion", false, 0x10, 53}, {"in the parity build", true, 0, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(Raid0Over(false));
        ASSERT_EQ(FirmwareStatus(Ask(0x1000002E, 324, {{0, 5}, {40, 1}, {48, 3}, {56, 2}, {316, 3}}, array_)),
                  sim::FW_SUCCESS);
        ASSERT_TRUE(sim::AdvanceClock(15));
        for (int step = 0; c.inBuild && step < 1000 && D8(Record(), 2) != 2; ++step) ASSERT_TRUE(sim::AdvanceClock(15));
        ASSERT_EQ(D8(Record(), 319) & 0x10, c.inBuild ? 0 : 0x10) << "the work to stop runs";
        NewEvents();
        ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 0));  // drive 1, a component
        const std::vector<uint16_t> events = NewEvents();
        EXPECT_NE(std::find(events.begin(), events.end(), 15), events.end()) << "no error state event";
        EXPECT_NE(std::find(events.begin(), events.end(), c.event), events.end()) << "no event " << c.event;
        const std::optional<std::string> dump = sim::DumpMachine();
        ASSERT_TRUE(dump.has_value());
        Use(*dump);
        NewEvents();
        ASSERT_TRUE(sim::AdvanceClock(100000));
        const auto record = Record();
        EXPECT_EQ(D8(record, 2), 12) << "error";
        EXPECT_EQ(D8(record, 0), 5) << "the components joined at the start";
        EXPECT_EQ(D8(record, 319) & 0x10, c.flags);
        EXPECT_EQ(D8(record, 320), 0) << "no phase runs";
        EXPECT_EQ(NewEvents(), std::vector<uint16_t>{}) << "nothing starts after it";
    }
}

// The mark of a stopped expansion is kept in the machine file and lasts until the array's
// state is patched: the patched state is what the array is then.
TEST_F(ArrayMigration, AStoppedExpansionsFlagLastsUntilAStatePatch) {
    Use(Raid0Over(false, 0x80, 4, "\n[array_state 0 1]\nflags = 16\n"));
    auto record = Record();
    EXPECT_EQ(D8(record, 319) & 0x10, 0x10);
    EXPECT_EQ(D8(record, 320), 0);
    ASSERT_TRUE(sim::AdvanceClock(100000));
    EXPECT_EQ(D8(Record(), 319) & 0x10, 0x10) << "no job ends it";
    ASSERT_EQ(FirmwareStatus(Ask(0x10000028, 324, {{0, 0x00000004}}, array_)), sim::FW_SUCCESS);  // to idle
    record = Record();
    EXPECT_EQ(D8(record, 2), 0);
    EXPECT_EQ(D8(record, 319) & 0x11, 0x01) << "patched, no longer expanding";
}

}  // namespace
