// Array drive work on the machine clock through the driver stand-in: a parity build to
// ready, a failed disk with the pool hot fix drive taking over and the rebuild, parity
// verifies with found errors and aborts, and the states that refuse each request.
#include "simulator/background/tests/array_work_fixture.h"

namespace {

using namespace drvtest;
using namespace arraywork;

TEST_F(ArrayWork, Raid5BuildRunsToReadyWithItsProgressAndEvents) {
    Use(ThreeFreeDrives());
    Words build = {{0, 0x01000005}, {40, 1}, {48, 2}, {56, 3}, {316, 3}};  // level 5, master 1
    ASSERT_EQ(FirmwareStatus(Ask(0x10000010, 324, build, 0)), sim::FW_SUCCESS);
    EXPECT_EQ(State(), 2);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{42}));
    EXPECT_EQ(D32(Ask(0x1000001A, 4), 0), 0u);
    uint32_t last = 0;
    for (int step = 0; step < 1000 && State() == 2; ++step) {  // bounded: a pass is far shorter
        uint32_t p = D32(Ask(0x1000001A, 4), 0);
        EXPECT_GE(p, last);
        EXPECT_LT(p, 100u);
        last = p;
        ASSERT_TRUE(sim::AdvanceClock(7));
    }
    EXPECT_GT(last, 0u);
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(D32(Ask(0x1000001A, 4), 0), 100u);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{20}));
    // The components are taken now.
    EXPECT_EQ(FirmwareStatus(Ask(0x10000010, 324, build, 0)), sim::FW_DRIVE_IN_USE);
}

TEST_F(ArrayWork, PoolHotFixTakesOverAFailedComponentAndTheRebuildRunsToReady) {
    Use(Default());
    ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 0));  // drive 1, a component of array 1
    EXPECT_EQ(State(), 6);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{13, 14}));
    std::string error;
    ASSERT_TRUE(sim::AdvanceClock(5, &error)) << error;
    // The pool drive took the failed master's place, and the array its number.
    array_ = 8;
    EXPECT_EQ(State(), 8);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{22, 26}));
    auto record = Ask(0x10000012, 324, {}, array_);
    EXPECT_EQ(D8(record, 40), 8);
    EXPECT_LT(D32(Ask(0x1000001B, 4, {}, array_), 0), 100u);
    ASSERT_TRUE(sim::AdvanceClock(100000));
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(D32(Ask(0x1000001B, 4, {}, array_), 0), 100u);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{21}));
}

TEST_F(ArrayWork, WithoutPoolAccessNoHotFixTakesOver) {
    Use(Default());
    ASSERT_EQ(FirmwareStatus(Ask(0x1000000A, 4, {{0, 0}})), sim::FW_SUCCESS);
    ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 0));
    ASSERT_TRUE(sim::AdvanceClock(100000));
    EXPECT_EQ(State(), 6);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{13, 14, 46}));
    // The record flags the failed component (drive 1, the master) and no other.
    const auto record = Ask(0x10000012, 324, {}, array_);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(D8(record, 40 + 8 * i + 1), i == 0 ? 1 : 0) << "component " << i;
}

TEST_F(ArrayWork, ParityVerifyFindsTheErrorsOrIsAborted) {
    Use(Default() + "\n[array_state 0 1]\nparity_faults = 3\n");
    auto start = Ask(0x1000001C, 4, {{0, 0}});
    ASSERT_EQ(FirmwareStatus(start), sim::FW_SUCCESS);
    EXPECT_EQ(D8(start, 3), 2);
    EXPECT_EQ(D8(Ask(0x10000012, 324), 318), 2);
    EXPECT_EQ(FirmwareStatus(Ask(0x1000001C, 4, {{0, 0}})), sim::FW_LOGICAL_FAILURE) << "one runs";
    ASSERT_TRUE(sim::AdvanceClock(100000));
    auto done = Ask(0x1000001C, 4, {{0, 3}});
    EXPECT_EQ(D8(done, 2), 100);
    EXPECT_EQ(D8(done, 3), 3);
    EXPECT_EQ(Get16(done, 28 + 76), 3u);
    EXPECT_EQ(D8(Ask(0x10000012, 324), 319) & 0x08, 0x08);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{62, 65, 64}));
    EXPECT_EQ(FirmwareStatus(Ask(0x1000001C, 4, {{0, 2}})), sim::FW_LOGICAL_FAILURE) << "none runs";

    ASSERT_EQ(FirmwareStatus(Ask(0x1000001C, 4, {{0, 0}})), sim::FW_SUCCESS);
    auto aborted = Ask(0x1000001C, 4, {{0, 2}});
    EXPECT_EQ(FirmwareStatus(aborted), sim::FW_SUCCESS);
    EXPECT_EQ(D8(aborted, 3), 0);
    EXPECT_EQ(NewEvents(), (std::vector<uint16_t>{62, 66}));
}

// The end of a verify also goes to the controller's message log (what the configuration
// report reads, 0x7F): one kind-3 entry after the sample's three, source "Array Drive 1",
// the text from byte 44 as the event names the end. An aborted verify is never logged as
// finished.
TEST_F(ArrayWork, AVerifyEndsInTheMessageLogAsItEnded) {
    struct Case {
        const char* what;
        uint32_t parityFaults;
        bool abort;
        const char* text;
    };
    const Case cases[] = {
        {"clean", 0, false, "parity verify finished successfully"},
        {"parity errors", 3, false, "parity verify failed"},
        {"aborted", 0, true, "parity verify aborted"},
        {"aborted with errors found", 3, true, "parity verify aborted"},
    };
    auto text = [](const std::vector<uint8_t>& b, size_t at) {
        std::string t;
        for (size_t i = at; b.at(28 + 76 + i) != 0; ++i) t += static_cast<char>(b[28 + 76 + i]);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(Default() + "\n[array_state 0 1]\nparity_faults = " + std::to_string(c.parityFaults) + "\n");
        ASSERT_EQ(FirmwareStatus(Ask(0x1000001C, 4, {{0, 0}})), sim::FW_SUCCESS);
        ASSERT_TRUE(sim::AdvanceClock(c.abort ? 2 : 100000));
        if (c.abort) {
            ASSERT_EQ(FirmwareStatus(Ask(0x1000001C, 4, {{0, 2}})), sim::FW_SUCCESS);
        }
        ASSERT_TRUE(sim::AdvanceClock(100000));
        auto log = Ask(0x7F, 2048, {{0, 0x10000}, {4, 36}, {8, 1971}, {12, 0}, {16, 255}}, 0);
        ASSERT_EQ(FirmwareStatus(log), sim::FW_SUCCESS);
        ASSERT_EQ(D32(log, 32), 4u) << "the sample's three entries and the verify's end";
        size_t at = 36;
        for (int i = 0; i < 3; ++i) at += D32(log, at);
        EXPECT_EQ(D32(log, at), (44 + std::string(c.text).size() + 1 + 3) & ~size_t{3});
        EXPECT_EQ(D32(log, at + 4), 3u);
        EXPECT_EQ(text(log, at + 12), "Array Drive 1");
        EXPECT_EQ(text(log, at + 44), c.text);
    }
}

TEST_F(ArrayWork, RequestsRefusedInTheStatesAControllerRefusesThem) {
    struct Case {
        const char* what;
        std::string machine;
        uint32_t sub, length, parameter, address;
        Words words;
        uint16_t status;
    };
    const std::string failed = *sim::SampleText("scanfixture");
    const Case cases[] = {
        {"verify start on a failed array", failed, 0x1000001C, 4, 1, 0xFFFF, {{0, 0}}, sim::FW_LOGICAL_FAILURE},
        {"verify of no array", Default(), 0x1000001C, 4, 9, 0xFFFF, {{0, 0}}, sim::FW_DRIVE_NOT_EXIST},
        {"grow beyond the room", Default(), 0x1000002D, 4, 1, 0xFFFF, {{0, 0xFFFFFFF0}}, sim::FW_COMMON_ERROR},
        {"replace a working component",
         Default(),
         0x10000018,
         16,
         1,
         0xFFFF,
         {{4, 2}, {12, 7}},
         sim::FW_LOGICAL_FAILURE},
        {"remove with a host drive on it", Default(), 0x10000011, 0, 1, 0xFFFF, {}, sim::FW_LOGICAL_FAILURE},
        {"private hot fix with a host drive",
         Default(),
         0x10000015,
         16,
         0,
         1,
         {{4, 7}, {12, 0xFFFF}},
         sim::FW_COMMON_ERROR},
        {"patch ready to fail", Default(), 0x10000028, 324, 1, 0xFFFF, {{0, 0x00060005}}, sim::FW_LOGICAL_FAILURE},
        {"to level 0 from level 0", Default() + "", 0x1000002E, 324, 1, 0xFFFF, {{0, 5}}, sim::FW_LOGICAL_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.machine);
        EXPECT_EQ(FirmwareStatus(Ask(c.sub, c.length, c.words, c.parameter, c.address)), c.status);
    }
}

// The default RAID-5 array left in the patch state, its component 4 (and 3 when two) lost.
std::string PatchStateLosing(const std::string& lost) {
    std::string t = Default();
    const std::string array = "level = 5\nstate = 4\ncomponents = 1 2 3 4\n";
    t.replace(t.find(array), array.size(), "level = 5\nstate = 128\ncomponents = 1 2 3 4\nmissing = " + lost + "\n");
    for (const std::string n : {"3", "4"}) {
        if (lost.find(n) == std::string::npos) continue;
        const size_t at = t.find("\n[logical 0 " + n + "]");
        t.erase(at, t.find("\n[", at + 1) - at);
    }
    return t;
}

TEST_F(ArrayWork, APatchKeepsALostComponentLost) {
    Use(PatchStateLosing("4"));
    Words toIdle = {{0, 0x00000005}}, toFail = {{0, 0x00060005}};
    EXPECT_EQ(FirmwareStatus(Ask(0x10000028, 324, toIdle)), sim::FW_LOGICAL_FAILURE) << "a patch makes no array whole";
    EXPECT_EQ(State(), 0x80);
    ASSERT_EQ(FirmwareStatus(Ask(0x10000028, 324, toFail)), sim::FW_SUCCESS);
    const auto record = Ask(0x10000012, 324);
    EXPECT_EQ(D8(record, 2), 6);
    EXPECT_EQ(D32(record, 20), 3u) << "the first failed position: the lost component's";
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(D8(record, 40 + 8 * i), i + 1) << "component " << i;
        EXPECT_EQ(D8(record, 40 + 8 * i + 1), i == 3 ? 2 : 0) << "component " << i << ": the lost one missing";
    }
    EXPECT_EQ(D8(Ask(0x10000012, 324), 319) & 0x01, 0x01) << "marked patched";

    Use(PatchStateLosing("3 4"));
    EXPECT_EQ(FirmwareStatus(Ask(0x10000028, 324, toFail)), sim::FW_LOGICAL_FAILURE) << "two lost: no array runs";
    EXPECT_EQ(State(), 0x80);
}

// A private hot fix drive the firmware lost is no lost component: patches see a whole array,
// and the hot fix drive can be taken off it.
TEST_F(ArrayWork, ALostHotFixDriveIsNoLostComponent) {
    std::string t = Default();
    const std::string array = "level = 5\nstate = 4\ncomponents = 1 2 3 4\n";
    t.replace(t.find(array), array.size(),
              "level = 5\nstate = 128\ncomponents = 1 2 3 4\nhot_fix = 20\nmissing = 20\n");
    Use(t);
    EXPECT_EQ(FirmwareStatus(Ask(0x10000028, 324, {{0, 0x00000005}})), sim::FW_SUCCESS) << "0x80 to idle";
    EXPECT_EQ(State(), 0);
    // {array word, drive 20, state} then the end entry; the address word names the array.
    const Words removal = {{0, 1}, {4, 20}, {12, 0xFFFF}};
    ASSERT_EQ(FirmwareStatus(Ask(0x10000016, 16, removal, 0, 1)), sim::FW_SUCCESS);
    const auto record = Ask(0x10000012, 324);
    EXPECT_EQ(D8(record, 40 + 8 * 4), 0xFF) << "the hot fix entry is gone";
    EXPECT_EQ(D8(record, 316), 4) << "four entries left";
    const auto dump = sim::DumpMachine();
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->find("missing = 20"), std::string::npos) << "nor listed missing";
}

TEST_F(ArrayWork, HostDriveIoGrowsTheCountersAndTheStampWrapsAtItsPeriod) {
    Use(Default() + "\n[io 0]\nstamp_period = 34352\n");
    auto before = Ask(0x3F, 16 + 20 * 3, {}, 0);
    ASSERT_TRUE(sim::GenerateHostIo(0, 0, true, 16, 5));
    auto after = Ask(0x3F, 16 + 20 * 3, {}, 0);
    // Host drive 0 lies first in disk order: counters writes and blocks written grew.
    EXPECT_EQ(D32(after, 16), D32(before, 16));
    EXPECT_EQ(D32(after, 16 + 8) - D32(before, 16 + 8), 5u);
    EXPECT_EQ(D32(after, 16 + 16) - D32(before, 16 + 16), 80u);
    EXPECT_EQ(D32(after, 4), (1000000ull * 1000000) % 34352);
    EXPECT_FALSE(sim::GenerateHostIo(0, 77, false, 1, 1));
}

}  // namespace
