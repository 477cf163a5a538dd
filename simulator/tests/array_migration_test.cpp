// Level migrations and capacity changes of array drives on the machine clock: RAID-0 over
// RAID-1 drives turned into RAID-10 through its phases, and the states that refuse it.
#include <algorithm>

#include "simulator/tests/array_work_fixture.h"

namespace {

using namespace drvtest;
using namespace arraywork;

constexpr uint32_t kToRaid10 = 0x10000030, kRecord = 0x10000012, kExpandPercent = 0x1000002B;

// The empty sample's disks: RAID-0 array 1 over logical drives 1 and 3, each a RAID-1
// drive with member 2 and 4 (`members` false: 2 and 4 are free single drives instead).
std::string Raid0Over(bool members, int state = 4) {
    // The drives are appended to the sample's text, so a test can still edit the result before it
    // is loaded. The array's components are always 1 and 3; with `members` true the chains are 1
    // to 2 and 3 to 4, each pair on two different disks (0:0 with 1:0, 0:1 with 1:1).
    std::string t = *sim::SampleText("empty");
    auto logical = [&](int n, const char* disk, const std::string& more) {
        t += "\n[logical 0 " + std::to_string(n) + "]\nkind = disk\ndisks = " + disk + "\nname = \"LD\"\n" + more;
    };
    logical(1, "0:0", members ? "next = 2\nchain_count = 2\n" : "");
    logical(2, "1:0", "");
    logical(3, "0:1", members ? "next = 4\nchain_count = 2\n" : "");
    logical(4, "1:1", "");
    return t + "\n[array 0 1]\nlevel = 0\nstate = " + std::to_string(state) + "\ncomponents = 1 3\nname = \"RAID0\"\n";
}

class ArrayMigration : public ArrayWork {
protected:
    // The tests read these bytes of the 324-byte answer: 0 is the level, 2 the state, the word at
    // 8 the capacity, bit 0x10 of byte 319 is set while a migration runs, and byte 320 is its
    // phase, 0 when none runs.
    std::vector<uint8_t> Record() { return Ask(kRecord, 324, {}, array_); }
    // The array number travels in the address word. The parameter stays 0 except in the refusal
    // case that puts the array there instead.
    uint16_t ToRaid10(uint32_t address = 1, uint32_t parameter = 0) {
        return FirmwareStatus(Ask(kToRaid10, 0, {}, parameter, address));
    }
};

TEST_F(ArrayMigration, Raid0OverMirrorsBecomesRaid10ThroughThreePhases) {
    Use(Raid0Over(true));
    // Taken before the migration, for comparison with the capacity at its end.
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
    // The condition reads the record again after each clock step, so the body sees running states
    // only and the percentage must stay below 100. If the migration never ended, the loop would
    // stop after 1000 steps and the phase check below would fail.
    for (int step = 0; step < 1000 && (D8(Record(), 319) & 0x10); ++step) {  // bounded: the phases are far shorter
        record = Record();
        const uint32_t percent = D32(Ask(kExpandPercent, 4, {}, array_), 0);
        EXPECT_GE(percent, last);
        EXPECT_LT(percent, 100u);
        last = percent;
        // A phase is noted only when it changes, so several samples in phase 1 give one entry. The
        // list then shows the order and any phase that was skipped or repeated.
        if (phases.empty() || phases.back() != D8(record, 320)) phases.push_back(D8(record, 320));
        EXPECT_EQ(NewEvents(), std::vector<uint16_t>{}) << "nothing between the start and the end";
        ASSERT_TRUE(sim::AdvanceClock(15));  // the sample disks give phases of more than a minute
    }
    EXPECT_EQ(phases, (std::vector<uint8_t>{1, 2, 3}));
    // The rising check alone would pass with a percentage stuck at 0; this one needs real progress
    // in the last sample before the end.
    EXPECT_GT(last, 50u);
    record = Record();
    EXPECT_EQ(D8(record, 0), 10);
    EXPECT_EQ(D8(record, 320), 0);
    EXPECT_EQ(D32(record, 8), capacity) << "mirroring adds no room";
    EXPECT_EQ(D32(Ask(kExpandPercent, 4, {}, array_), 0), 100u);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{52}));
}

// The suite mirrors each component first (0x10), then migrates: while a member still
// copies its master the array has no second copy yet.
TEST_F(ArrayMigration, MirrorsAddedOverTheWireAllowTheMigrationOnceTheirCopiesEnd) {
    Use(Raid0Over(false));
    ASSERT_EQ(ToRaid10(), sim::FW_LOGICAL_FAILURE) << "plain components";
    // Drive 2 joins component 1 and drive 4 joins component 3, which gives the layout of
    // Raid0Over(true), but with copies still to be made.
    ASSERT_EQ(FirmwareStatus(Ask(0x10, 4, {{0, 1}}, 2)), sim::FW_SUCCESS);
    ASSERT_EQ(FirmwareStatus(Ask(0x10, 4, {{0, 3}}, 4)), sim::FW_SUCCESS);
    EXPECT_EQ(ToRaid10(), sim::FW_LOGICAL_FAILURE) << "members still building";
    EXPECT_EQ(D8(Record(), 0), 0);
    ASSERT_TRUE(sim::AdvanceClock(100000));
    // Drops the events of the mirror copies, so that the next read holds the migration's start
    // alone.
    NewEvents();
    ASSERT_EQ(ToRaid10(), sim::FW_SUCCESS);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{51}));
}

TEST_F(ArrayMigration, ToRaid10RefusedWhereAControllerRefusesIt) {
    struct Case {
        const char* what;
        std::string machine;
        uint32_t address, parameter;
        uint16_t status;
    };
    std::string noRaid10 = Raid0Over(true);
    // Both texts are 17 characters long. Going from 0x33 to 0x31 clears bit 0x02, the one that
    // allows RAID-10; the assertion stops the test if the sample no longer has this line.
    const size_t flags = noRaid10.find("raid_flags = 0x33");
    ASSERT_NE(flags, std::string::npos);
    noRaid10.replace(flags, 17, "raid_flags = 0x31");
    std::string failedMember = Raid0Over(true);
    // Disk 1:1 belongs to drive 4, so the mirror of component 3 fails while both components stay
    // whole.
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
        // Empties the event list after loading, so anything read after the request comes from the
        // refusal itself.
        NewEvents();
        const auto before = Record();
        EXPECT_EQ(ToRaid10(c.address, c.parameter), c.status);
        EXPECT_EQ(Record(), before) << "a refusal changes nothing";
        EXPECT_EQ(NewEvents(), std::vector<uint16_t>{});
    }
}

}  // namespace
