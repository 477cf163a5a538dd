// The records the sources build, the firmware's reaction to a failing disk, and the
// ctrlsim commands that inject events.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/machine/test_root.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"
#include "simulator/tests/ctrlsim_program.h"
#include "simulator/tests/firmware_call_words.h"
#include "simulator/text_fields.h"

namespace {

using drvtest::kNow;

// Bytes that no run names stay zero, so comparing with the result also checks that a builder
// leaves the rest of the record empty. The runs are copied without a bounds check and must end
// within the record.
sim::EventBytes Bytes(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> runs) {
    sim::EventBytes r{};
    for (const auto& [at, bytes] : runs) std::copy(bytes.begin(), bytes.end(), r.begin() + at);
    return r;
}

TEST(EventBuildersTest, RecordsCarryTheirFieldsAtTheirOffsets) {
    struct Case {
        const char* what;
        sim::EventBytes built, want;
    };
    // Words are stored low byte first, so 0xFFFB appears as 0xFB, 0xFF. The type is the word at
    // offset 10 and the event data starts at 18 with the adapter. A drive event is an async event
    // with code 9 whose two extra values follow the status index, at 24 and 26. Own text has its
    // length at 34 and its characters from 38.
    const Case cases[] = {
        {"async", sim::AsyncEvent(3, 9, 20), Bytes({{8, {1, 0, 1, 0, 9, 0, 0, 0, 1, 0, 3, 0, 9, 0, 20, 0}}})},
        {"sync", sim::SyncEvent(1, 0, 0xFFFB), Bytes({{8, {1, 0, 4, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0xFB, 0xFF}}})},
        {"driver", sim::DriverEvent(2, 15), Bytes({{8, {1, 0, 2, 0, 15, 0, 0, 0, 1, 0, 2, 0}}})},
        {"test", sim::TestEvent(0, 1), Bytes({{8, {1, 0, 3, 0, 1, 0, 0, 0, 1, 0}}})},
        {"drive", sim::DriveEvent(1, 22, 0x0102, 0x0304),
         Bytes({{8, {1, 0, 1, 0, 9, 0, 0, 0, 1, 0, 1, 0, 9, 0, 22, 0, 2, 1, 4, 3}}})},
        {"own text", sim::OwnTextEvent(1, 2, 7, "ok"),
         Bytes({{8, {1, 0, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 7, 0}}, {34, {2, 0, 0, 0, 'o', 'k'}}})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.want) << c.what;

    const std::string longText(300, 'x');
    // The text starts at 38 in a record of 294 bytes. 255 characters fill it up to 292 and leave
    // the last byte for the zero.
    sim::EventBytes own = sim::OwnTextEvent(0, 0, 0, longText);
    EXPECT_EQ(std::string(own.begin() + 38, own.end() - 1), std::string(255, 'x')) << "cut to 255 bytes";
    EXPECT_EQ(own.back(), 0) << "a zero ends the text inside the record";
}

TEST(EventBuildersTest, ValuesMustFitTheEventData) {
    struct Case {
        size_t offset, size;
        bool fits;
    };
    // The event data has 294 - 18 = 276 bytes, so two bytes fit at 274 and not at 275. Sizes other
    // than 1, 2 and 4 are refused even where there is room. With SIZE_MAX the sum of offset and
    // size wraps round to 3, so a check that just adds them would let it through.
    const Case cases[] = {{0, 1, true},   {274, 2, true},  {275, 2, false}, {272, 4, true}, {273, 4, false},
                          {275, 1, true}, {276, 1, false}, {6, 3, false},   {6, 0, false},  {SIZE_MAX, 4, false}};
    for (const Case& c : cases) {
        sim::EventBytes r{};
        EXPECT_EQ(sim::PutEventValue(r, c.offset, 0xA1B2C3D4, c.size), c.fits) << c.offset << "/" << c.size;
        // Values go in low byte first, so 0xD4 comes first whatever the size. A refused value must
        // leave the record as it was, with no part of it written.
        if (c.fits) EXPECT_EQ(r[18 + c.offset], 0xD4);
        else EXPECT_EQ(r, sim::EventBytes{});
    }
}

// ---- disk failures --------------------------------------------------------------------

struct Raised {
    uint16_t index, first, second;
    bool operator==(const Raised&) const = default;
};
// Lets a failed comparison print the events as numbers and not as raw bytes.
std::ostream& operator<<(std::ostream& o, const Raised& r) {
    return o << "{" << r.index << ", " << r.first << ", " << r.second << "}";
}

class DiskFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(kNow));
    }
    // Reduces controller 0's events to what the tables compare, and checks on the way that they
    // are async events with code 9, stamped with the fixed clock. The offsets count from the event
    // data at 18, so the status index at 4 is record offset 22.
    std::vector<Raised> Events() {
        std::vector<Raised> out;
        auto events = sim::ListEvents(0);
        EXPECT_TRUE(events.has_value());
        for (const auto& e : events.value_or(std::vector<sim::StoredEvent>{})) {
            std::span<const uint8_t> d = std::span<const uint8_t>(e.record).subspan(18);
            EXPECT_EQ(sim::Get16(e.record, 10), sim::EventAsync);
            EXPECT_EQ(sim::Get16(d, 2), 9);
            EXPECT_EQ(e.eventTime, kNow);
            out.push_back({sim::Get16(d, 4), sim::Get16(d, 6), sim::Get16(d, 8)});
        }
        return out;
    }
    // The state is taken from the dumped text, so the tests see what the machine file says after a
    // failure and not an object they hold themselves.
    sim::Machine Now() {
        sim::Machine m;
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text && sim::ParseMachine(*text, m, error)) << error;
        return m;
    }
    // As a member it is built before SetUp seeds the machine and outlives the test body.
    platform::machine::ScopedMachineRoot root_;
};

// The default server: array 1 (RAID-5) over logical drives 1-4 on disks 0:0 1:0 0:1 1:1 with
// host drive 0; RAID-1 drive 5 (members 5, 6 on 0:2, 1:2) with host drive 1; logical drive
// 7 on 0:3 with host drive 2; pool hot fix drive 8 on 1:3 (large enough for any of them);
// disk 0:4 free.
TEST_F(DiskFailureTest, EachFailureRaisesWhatTheDrivesAboveItRaise) {
    struct Disk {
        int channel, position;
    };
    struct Case {
        const char* what;
        std::vector<Disk> disks;
        std::vector<Raised> events;
        // In these rows 4 goes with an array that has all its components, 6 with one lost and 12
        // with two lost. Rows that leave array 1 alone keep the state the sample starts with,
        // which is 6 in the scan fixture.
        int arrayState;  // of array 1 afterwards
        const char* sample = "default";
    };
    // For the second row, disk 0:0 is component 1 of array 1 and gives {13, 1, 1} and {14, 1, 0}.
    // Disk 1:0 is component 2; with two components gone the array can't go on, so {15, 1, 0}
    // follows and host drive 0 on top of it gives {9, 0, 0}. The rows without a hot fix fail the
    // pool drive on 1:3 first, and the later failure then ends in 46 or 48.
    const Case cases[] = {
        {"array component, hot fix at hand", {{0, 0}}, {{13, 1, 1}, {14, 1, 0}}, 6},
        {"second array component", {{0, 0}, {1, 0}}, {{13, 1, 1}, {14, 1, 0}, {13, 1, 2}, {15, 1, 0}, {9, 0, 0}}, 12},
        {"array component, no hot fix", {{1, 3}, {0, 1}}, {{19, 0, 8}, {13, 1, 3}, {14, 1, 0}, {46, 1, 0}}, 6},
        {"single-disk drive", {{0, 3}}, {{9, 2, 0}}, 4},
        {"RAID-1 members one by one", {{0, 2}, {1, 2}}, {{5, 5, 0}, {5, 6, 0}, {9, 1, 0}}, 4},
        {"RAID-1 member, no hot fix", {{1, 3}, {1, 2}}, {{19, 0, 8}, {5, 6, 0}, {48, 5, 0}}, 4},
        {"free disk", {{0, 4}}, {}, 4},
        {"the same disk twice", {{0, 3}, {0, 3}}, {{9, 2, 0}}, 4},
        // The scan fixture's array 1 lost component 4 already; drive 9 carries host drives 2 and 4.
        {"array with a lost component", {{0, 0}}, {{13, 1, 1}, {15, 1, 0}, {9, 0, 0}}, 12, "scanfixture"},
        {"drive split into two host drives", {{0, 4}}, {{9, 2, 0}, {9, 4, 0}}, 6, "scanfixture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Failures change the machine, so each row starts from a new one. The clock is part of the
        // machine and has to be set again after seeding.
        ASSERT_TRUE(sim::SeedSample(c.sample, &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(kNow));
        std::vector<uint32_t> handles;
        // The order of the disks matters: a pool drive that fails before the component is no
        // longer there to replace it.
        for (Disk d : c.disks) {
            std::string injectError;
            auto raised = sim::InjectDiskFailure(0, d.channel, d.position, &injectError);
            ASSERT_TRUE(raised.has_value()) << injectError;
            handles.insert(handles.end(), raised->begin(), raised->end());
        }
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(handles.size(), c.events.size()) << "every event raised is reported";
        sim::Machine m = Now();
        const sim::Controller& k = *m.Find(0);
        EXPECT_EQ(k.arrayDrives.at(1).state, c.arrayState);
        for (Disk d : c.disks) {
            EXPECT_EQ(k.channels[d.channel].devices[d.position].lastStatus, 2u);
            // Finds the logical drives whose first disk is the failed one and expects the lowest
            // state bit on them. The free disk belongs to no logical drive, so for that row there
            // is just the device status to check.
            for (const auto& [n, l] : k.logicalDrives)
                if (l.disks[0].channel == d.channel && l.disks[0].position == d.position) {
                    EXPECT_EQ(l.state & 1, 1) << "logical drive " << n;
                }
        }
    }
}

TEST_F(DiskFailureTest, OnlyDisksCanFail) {
    struct Case {
        int controller, channel, position;
        const char* error;
    };
    // A position may hold a device that is no disk (0:5), be empty (0:6), or lie outside the
    // controller. Channel 2 exists without a device at 0, while channel 6 doesn't exist; the
    // messages keep these apart.
    const Case cases[] = {
        {0, 0, 5, "not a disk"},   {0, 0, 6, "no device"},     {0, 2, 0, "no device"},
        {0, 6, 0, "out of range"}, {0, 0, -1, "out of range"}, {1, 0, 0, "no controller 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::InjectDiskFailure(c.controller, c.channel, c.position, &error).has_value());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(Events(), std::vector<Raised>{});
}

// ---- ctrlsim event --------------------------------------------------------------------

class CtrlsimEventTest : public DiskFailureTest {
protected:
    raidsuite::testing::ProgramResult Ctrlsim(std::vector<std::string> args) {
        return simtest::RunCtrlsim(std::move(args));
    }
    std::vector<sim::StoredEvent> Held() {
        auto events = sim::ListEvents(0);
        EXPECT_TRUE(events.has_value());
        return events.value_or(std::vector<sim::StoredEvent>{});
    }
};

// Takes the record by value and returns the changed copy. The offsets count from the start of the
// record, while those of the command's options count from the event data, 18 bytes further on.
sim::EventBytes With(sim::EventBytes r, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    for (auto [at, v] : bytes) r[at] = v;
    return r;
}

std::string Hex(const sim::EventBytes& r) { return sim::HexBytes(std::vector<uint8_t>(r.begin(), r.end())); }

TEST_F(CtrlsimEventTest, EveryKindOfEventGoesIntoTheBuffer) {
    sim::EventBytes raw;
    // The first eight bytes are not zero, so they are read as two ages. Both come out smaller than
    // kNow, which keeps the expected times positive.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
    sim::EventBytes rawStored = raw;
    // Raw input turns its first eight bytes into times kept beside the record, and the stored
    // record has zeros there.
    std::fill_n(rawStored.begin(), 8, 0);
    struct Case {
        std::vector<std::string> args;
        sim::EventBytes record;
        std::optional<int64_t> firstTime, eventTime;
    };
    // An option's offset plus 18 gives the place in the record: --word 2=1 lands at 20, --dword
    // 4=3 at 22 and --byte 12=1 at 30. --age moves both times back, and --no-time leaves both
    // unset. The short raw record is filled up with zeros, and its zero ages mean no times.
    const Case cases[] = {
        {{"async", "9", "20", "--word", "6=1"}, sim::DriveEvent(0, 20, 1), kNow, kNow},
        {{"sync", "0", "0xFFFB"}, sim::SyncEvent(0, 0, 0xFFFB), kNow, kNow},
        {{"driver", "15", "--word", "2=1", "--dword", "4=3", "--count", "2"},
         With(sim::DriverEvent(0, 15), {{8, 2}, {20, 1}, {22, 3}}),
         kNow,
         kNow},
        {{"test", "0", "--adapter", "5", "--age", "50"}, With(sim::TestEvent(5, 0), {}), kNow - 50, kNow - 50},
        {{"text", "2", "all 100% well", "--index", "3"}, sim::OwnTextEvent(0, 2, 3, "all 100% well"), kNow, kNow},
        {{"async", "3", "12", "--byte", "12=1", "--byte", "13=4", "--no-time"},
         With(sim::AsyncEvent(0, 3, 12), {{30, 1}, {31, 4}}),
         std::nullopt,
         std::nullopt},
        {{"raw", Hex(raw)}, rawStored, kNow - int64_t{sim::Get32(raw, 0)}, kNow - int64_t{sim::Get32(raw, 4)}},
        {{"raw", "00 00 00 00 00 00 00 00 01 00 02 00"},
         With(sim::EventBytes{}, {{8, 1}, {10, 2}}),
         std::nullopt,
         std::nullopt},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args{"event"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = Ctrlsim(args);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        // Nothing is cleared between the rows, so handles run from 0 and equal the number of
        // events held before the command. The count goes up in the size check below.
        EXPECT_EQ(r.out, std::to_string(count) + "\n") << "the handle of the event";
        auto held = Held();
        ASSERT_EQ(held.size(), ++count);
        EXPECT_EQ(held.back().record, c.record) << c.args[0];
        EXPECT_EQ(held.back().firstTime, c.firstTime) << c.args[0];
        EXPECT_EQ(held.back().eventTime, c.eventTime) << c.args[0];
    }
    auto list = Ctrlsim({"event", "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("text \"all 100% well\""), std::string::npos) << list.out;
    EXPECT_EQ(Ctrlsim({"event", "clear"}).exitCode, 0);
    EXPECT_TRUE(Held().empty());
}

TEST_F(CtrlsimEventTest, BadArgumentsAddNothing) {
    // Several rows miss by one: 275 leaves one byte for a word, 256 is too large for a byte and
    // 295 bytes too long for a record. A text of 256 characters is refused here, although
    // OwnTextEvent would cut it.
    const std::vector<std::vector<std::string>> cases = {
        {"event"},
        {"event", "bogus"},
        {"event", "async", "9"},
        {"event", "async", "9", "70000"},
        {"event", "async", "9", "1", "--word", "275=1"},
        {"event", "async", "9", "1", "--byte", "1=256"},
        {"event", "async", "9", "1", "--word", "6"},
        {"event", "async", "9", "1", "--controller", "3"},
        {"event", "async", "9", "1", "--controller"},
        {"event", "async", "9", "1", "--colour", "red"},
        {"event", "text", "x", "hello"},
        {"event", "text", "1", std::string(256, 'y')},
        {"event", "raw", "0g"},
        {"event", "raw", std::string(2 * 295, '1')},
        {"fault", "disk", "0", "0", "5"},
        {"fault", "disk", "0", "9", "0"},
        {"fault", "disk", "0", "0"},
    };
    for (const auto& args : cases) {
        auto r = Ctrlsim(args);
        EXPECT_NE(r.exitCode, 0) << args.back();
        EXPECT_FALSE(r.err.empty()) << args.back();
    }
    EXPECT_TRUE(Held().empty());
    // Handle 0 in the output also shows that the refused commands used up no handles.
    auto disk = Ctrlsim({"fault", "disk", "0", "0", "3"});
    EXPECT_EQ(disk.exitCode, 0) << disk.err;
    EXPECT_EQ(disk.out, "handle 0  host drive 2 is offline\n");  // the single-disk drive's host drive
    EXPECT_EQ(Held().size(), 1u);
}

}  // namespace
