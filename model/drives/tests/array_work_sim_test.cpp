// Array work on the simulated controller with the machine clock moved by the test: a RAID-5
// build from start to ready, a failed disk taken over by the pool hot fix drive and rebuilt,
// online expansion (check only, capacity growth, level change), and the host drives these
// changes take off or create, which are numbered apart from their drives. Every wait is a
// bounded number of clock steps.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/event_record.h"
#include "access/transport_table.h"
#include "model/abs_codes.h"
#include "model/drives/array_drive.h"
#include "model/events/event_class.h"
#include "model/testing/config_sim_fixture.h"
#include "simulator/event_api.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

// These are compared with SeenEvent::index, which comes from the record's StatusIndex.
constexpr uint16_t kBuildStarted = 42;
constexpr uint16_t kBuildFinished = 20;
constexpr uint16_t kComponentFailed = 13;
constexpr uint16_t kArrayFailed = 14;
constexpr uint16_t kHotFixActivated = 22;
constexpr uint16_t kRebuildStarted = 26;
constexpr uint16_t kRebuildFinished = 21;
constexpr uint16_t kExpandStarted = 51;
constexpr uint16_t kExpandFinished = 52;
// The tests look for these two calls in the journal to show that a check or a refused migration
// sent nothing.
constexpr uint32_t kMigrateFromLevel0 = 0x1000002E;
constexpr uint32_t kMigrate = 0x1000002A;

// Edits passed to Start search the sample for this text, so it has to match the sample's array
// section to the letter. Replacing it with an empty string gives a machine without array 1, and
// appending to it adds sections after the array.
const std::string kDefaultArray =
    "\n[array 0 1]\nlevel = 5\nstate = 4\ncomponents = 1 2 3 4\nname = \"RAID5\"\nstripe = 256\n";

// One event as the service reads it: its firmware status index, the array word and its class.
struct SeenEvent {
    uint16_t index = 0;
    // The array's number at the time of the event, which can change when its master is replaced.
    uint16_t array = 0;
    uint32_t eventClass = 0;
};

// Each test opens its machine through Start or StartText, changes it, then moves the clock and
// fetches the array again through Array, because a pointer from before a rescan may no longer fit
// the controller's list. Drives are passed to the model as list indices from Logical, not as drive
// numbers. Tests that loop over cases run TearDown and SetUp themselves between cases.
class ArrayWorkSimTest : public ConfigSimFixture {
protected:
    // No machine is opened here, because the tests need different edits to the sample.
    void SetUp() override { ArrayPolling() = ArrayPollPolicy{20, std::chrono::milliseconds(1)}; }
    void TearDown() override {
        ArrayPolling() = ArrayPollPolicy{};
        ConfigSimFixture::TearDown();
    }

    void Start(std::vector<std::pair<std::string, std::string>> edits = {}) {
        Open("default", std::move(edits));
        // The clock is fixed before the rescan, so from here on machine time passes through
        // AdvanceClock. A failed ASSERT in this helper ends the helper and not the test that
        // called it, which is why callers check their array for null.
        ASSERT_TRUE(sim::SetVirtualClock(1'000'000));
        ASSERT_TRUE(controller_->Rescan());
    }

    // The machine `text` instead of a sample.
    void StartText(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        // The order matters: the machine text is seeded first, then access is opened, and the
        // controller is built last, on a machine that is already in place.
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        ASSERT_TRUE(sim::SetVirtualClock(1'000'000));
        ASSERT_TRUE(controller_->Rescan());
    }

    // Gives the array with this number, freshly read, or null when the last scan has no such array
    // or the refresh fails. The result points into arrayDrives, so fetch it again after a rescan.
    CArrayDrive* Array(uint16_t number) {
        const int32_t at = controller_->FindArrayDrive(number);
        if (at < 0) return nullptr;
        CArrayDrive* a = &controller_->arrayDrives[static_cast<size_t>(at)];
        return a->Refresh() ? a : nullptr;
    }
    // Turns a drive number into its index in logicalDrives, negative when there is none.
    // SelectDrive, `selected` and ReplaceComponent take this index.
    int32_t Logical(uint16_t number) const { return controller_->FindLogicalDrive(number); }

    // Host drive number -> the drive it lies on, as the last scan found them.
    std::map<int32_t, int32_t> HostDriveBases() const {
        // Nothing is refreshed here, so a test that changed host drives has to rescan before it
        // compares the map.
        std::map<int32_t, int32_t> out;
        for (const CHostDrive& h : controller_->hostDrives) out[h.number] = h.baseNumber();
        return out;
    }

    // Every event the service has not read yet, oldest first (bounded by the ring's size).
    std::vector<SeenEvent> ReadEvents() {
        std::vector<SeenEvent> out;
        for (int i = 0; i < 300; ++i) {
            ctrlaccess::EventRequest request;
            // A false return has two meanings: with status 0 the buffer is simply empty, which is
            // the normal end, while any other status is a failed read and fails the test.
            if (!controller_->ReadEvent(ctrlaccess::EVENT_READ_SERVICE, request)) {
                EXPECT_EQ(controller_->status, 0u);
                return out;
            }
            const auto& d = request.record.data;
            // The array word is stored low byte first: d[6] = 8 and d[7] = 0 give array 8, and
            // d[6] = 1 and d[7] = 2 would give 513.
            out.push_back({request.record.StatusIndex(), static_cast<uint16_t>(d[6] | (d[7] << 8)), request.readMode});
        }
        // Reached when all 300 reads returned an event, so a buffer that keeps giving events fails
        // the test instead of hanging it.
        ADD_FAILURE() << "the event buffer never ran dry";
        return out;
    }
    // Keeps the order of the events, so a test can compare the whole sequence and catch a missing,
    // repeated or misplaced one.
    static std::vector<uint16_t> Indices(const std::vector<SeenEvent>& events) {
        std::vector<uint16_t> out;
        for (const SeenEvent& e : events) out.push_back(e.index);
        return out;
    }

    // Moves the clock `step` seconds at a time until the array leaves `state`, at most
    // `steps` times; `poll` reads the progress after each step into `percents`.
    template <typename Poll>
    bool RunWhile(CArrayDrive*& array, uint16_t number, uint8_t state, Poll poll, std::vector<int32_t>& percents,
                  int steps = 100, int64_t step = 10) {
        // With the defaults this allows 100 steps of 10 seconds, 1000 seconds of machine time,
        // before it gives up and returns false.
        for (int i = 0; i < steps; ++i) {
            ProgressRecord p{PROGRESS_POLL};
            // The poll comes before the clock step, while the array is still in `state`. The last
            // reading is therefore taken before the work ends, and ExpectRising can ask for values
            // below 100.
            if (!poll(*array, p)) return false;
            percents.push_back(p.percent);
            if (!sim::AdvanceClock(step)) return false;
            // `array` is a reference to the caller's pointer, so on success the caller holds the
            // refreshed array in its new state. If the array can't be found or refreshed, the
            // caller's pointer is left null.
            array = Array(number);
            if (array == nullptr) return false;
            if (array->record.state() != state) return true;
        }
        return false;
    }
};

void ExpectRising(const std::vector<int32_t>& percents) {
    // Must stay an ASSERT: it returns before front() and back() are called on an empty list.
    ASSERT_GE(percents.size(), 3u);
    // Equal neighbours are allowed, but the last reading has to be above the first. Readings 0,
    // 10, 10, 20 pass, while 10, 10, 10 fail.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GE(percents[i], percents[i - 1]) << "reading " << i;
    EXPECT_LT(percents.front(), 50);
    EXPECT_GT(percents.back(), percents.front());
    for (int32_t p : percents) EXPECT_LT(p, 100);
}

TEST_F(ArrayWorkSimTest, Raid5BuildRunsToReadyAndReportsItsFinish) {
    // Drives 1 to 4 free (drive 1 still carries host drive 0, which the build takes off).
    Start({{kDefaultArray, ""}});
    // Confirms that the edit really took the array out; otherwise the build would start from
    // drives already in use.
    ASSERT_LT(controller_->FindArrayDrive(1), 0);
    ASSERT_TRUE(sim::ClearEvents(0));
    const int32_t self = Logical(1);
    ASSERT_GE(self, 0);
    // Drive 1 is not selected itself. It is the drive CreateArray is called on and joins as the
    // first component, and the new array takes its number.
    CLogicalDrive& drive = controller_->logicalDrives[static_cast<size_t>(self)];
    for (uint16_t n : {2, 3, 4}) {
        ASSERT_GE(Logical(n), 0);
        drive.SelectDrive(Logical(n));
    }
    // Both start with values the test does not expect back, so the checks below show that
    // CreateArray filled them in.
    bool redundant = false;
    uint16_t arrayNumber = 0;
    ASSERT_TRUE(drive.CreateArray(5, redundant, arrayNumber, 0, true)) << std::hex << drive.status;
    EXPECT_EQ(arrayNumber, 1u);
    EXPECT_TRUE(redundant) << "components on both channels";

    CArrayDrive* array = Array(arrayNumber);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->record.level(), 5u);
    ASSERT_EQ(array->record.state(), ARRAY_STATE_BUILD);
    ProgressRecord rebuild{PROGRESS_POLL};
    EXPECT_FALSE(array->RebuildProgress(rebuild)) << "no rebuild during a build";
    EXPECT_EQ(array->status, AbsResult(ABS_ALREADY_ACTIVE));

    std::vector<int32_t> percents;
    ASSERT_TRUE(RunWhile(
        array, arrayNumber, ARRAY_STATE_BUILD, [](CArrayDrive& a, ProgressRecord& p) { return a.BuildProgress(p); },
        percents));
    EXPECT_EQ(array->record.state(), ARRAY_STATE_READY);
    ExpectRising(percents);
    ProgressRecord after{PROGRESS_POLL};
    EXPECT_FALSE(array->BuildProgress(after));
    EXPECT_EQ(array->status, AbsResult(ABS_ALREADY_ACTIVE));

    std::vector<SeenEvent> events = ReadEvents();
    std::vector<SeenEvent> ofArray;
    // Other events may lie in the buffer, so those of this array's build are picked out by both
    // index and array number.
    for (const SeenEvent& e : events)
        if ((e.index == kBuildStarted || e.index == kBuildFinished) && e.array == arrayNumber) ofArray.push_back(e);
    // Being an ASSERT, this also guarantees the two entries that ofArray[1] relies on.
    ASSERT_EQ(Indices(ofArray), (std::vector<uint16_t>{kBuildStarted, kBuildFinished}));
    EXPECT_EQ(ofArray[1].eventClass, EVENT_CLASS_INFORMATION);
    EXPECT_TRUE(ReadEvents().empty()) << "each event is read once";
}

// A failed disk makes array 1 fail; with pool access on, pool hot fix drive 8 stands in five
// seconds later and is rebuilt. When it replaces the master, the array goes by the new
// master's number from then on, and is found again by it after a rescan.
TEST_F(ArrayWorkSimTest, PoolHotFixDriveTakesOverAFailedComponentAndIsRebuilt) {
    struct Case {
        const char* name;
        // Disk 1:0 carries drive 2, so the array keeps number 1. Disk 0:0 carries drive 1, the
        // master, and the array becomes number 8 after the pool drive that replaces it.
        int channel, position;  // the failing disk
        uint16_t after;         // the array's number after the take-over
    };
    const Case cases[] = {
        {"a component other than the master", 1, 0, 1},
        {"the master", 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::machine::ScopedMachineRoot root;
        Start();
        CArrayDrive* array = Array(1);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->record.state(), ARRAY_STATE_READY);
        // Pool access has to be on before the disk fails, since it is what lets drive 8 stand in.
        ASSERT_TRUE(array->SetHotFixPoolAccess(true)) << std::hex << array->status;
        EXPECT_EQ(array->poolAccess, 1u);
        ASSERT_TRUE(sim::ClearEvents(0));

        std::string error;
        ASSERT_TRUE(sim::InjectDiskFailure(0, c.channel, c.position, &error).has_value()) << error;
        // The rescan brings the failure into the model, and the array is fetched again because the
        // list may have been rebuilt.
        ASSERT_TRUE(controller_->Rescan());
        array = Array(1);
        ASSERT_NE(array, nullptr) << "the failed array refreshes";
        EXPECT_EQ(array->record.state(), ARRAY_STATE_FAIL);
        ProgressRecord early{PROGRESS_POLL};
        EXPECT_FALSE(array->RebuildProgress(early)) << "no rebuild before the take-over";
        EXPECT_EQ(array->status, AbsResult(ABS_ALREADY_ACTIVE));

        // Six seconds is just past the five-second delay of the take-over, so the rebuild has
        // begun but is far from done.
        ASSERT_TRUE(sim::AdvanceClock(6));
        ASSERT_TRUE(controller_->Rescan());
        if (c.after != 1) {
            // When the master was replaced, the old number must be gone and not name a second
            // array.
            EXPECT_LT(controller_->FindArrayDrive(1), 0);
        }
        array = Array(c.after);
        ASSERT_NE(array, nullptr);
        // Either rebuild state is accepted, but the one found is kept, because RunWhile waits for
        // the array to leave exactly that state.
        const uint8_t rebuilding = array->record.state();
        ASSERT_TRUE(rebuilding == ARRAY_STATE_REBUILD || rebuilding == ARRAY_STATE_REBUILD_2) << int(rebuilding);
        bool poolDriveIn = false;
        // All components are searched, so the check does not depend on which slot the pool drive
        // takes.
        for (size_t i = 0; i < array->record.Components(); ++i)
            poolDriveIn = poolDriveIn || array->record.ComponentNumber(i) == 8;
        EXPECT_TRUE(poolDriveIn) << "pool hot fix drive 8 stands in";

        std::vector<int32_t> percents;
        ASSERT_TRUE(RunWhile(
            array, c.after, rebuilding, [](CArrayDrive& a, ProgressRecord& p) { return a.RebuildProgress(p); },
            percents));
        EXPECT_EQ(array->record.state(), ARRAY_STATE_READY);
        ExpectRising(percents);

        // The array's events in order, with the classes of their statuses.
        std::vector<uint16_t> order;
        std::map<uint16_t, uint32_t> classes;
        for (const SeenEvent& e : ReadEvents()) {
            // Events before the take-over carry number 1 and later ones may carry the new number,
            // so both are let through. In the second case that means 1 and 8.
            if (e.array != 1 && e.array != c.after) continue;
            if (e.index == kComponentFailed || e.index == kArrayFailed || e.index == kHotFixActivated ||
                e.index == kRebuildStarted || e.index == kRebuildFinished) {
                order.push_back(e.index);
                // The map holds one class per index and would hide a repeated event; the exact
                // comparison of `order` catches that.
                classes[e.index] = e.eventClass;
            }
        }
        EXPECT_EQ(order, (std::vector<uint16_t>{kComponentFailed, kArrayFailed, kHotFixActivated, kRebuildStarted,
                                                kRebuildFinished}));
        EXPECT_EQ(classes, (std::map<uint16_t, uint32_t>{{kComponentFailed, EVENT_CLASS_ERROR},
                                                         {kArrayFailed, EVENT_CLASS_ERROR},
                                                         {kHotFixActivated, EVENT_CLASS_INFORMATION},
                                                         {kRebuildStarted, EVENT_CLASS_INFORMATION},
                                                         {kRebuildFinished, EVENT_CLASS_INFORMATION}}));
        // The test framework runs these once per test, so the loop has to close this case's
        // machine itself. The SetUp after the last case is matched by the framework's own
        // TearDown.
        TearDown();
        SetUp();
    }
}

// In the default machine host drives 0, 1 and 2 lie on drives 1, 5 and 7: no host drive has
// its drive's number. A change takes off the host drives of the drives that join an array by
// their own numbers, and leaves every other drive's host drives alone.
TEST_F(ArrayWorkSimTest, DrivesJoiningAnArrayLoseTheirOwnHostDrivesOnly) {
    enum class Change { Build, Expand, PrivateHotFix, Replace };  // all but the build take drive 7
    struct Case {
        const char* name;
        // Equal `from` and `to` leave the sample as it is.
        std::string from, to;  // the sample's array section and what it becomes
        Change change;
        std::map<int32_t, int32_t> expected;  // host drive -> its drive after the change
    };
    // Drive 2 joins the array in the build, yet host drive 2 must stay, because it lies on drive
    // 7. In the other cases drive 7 joins, so host drive 2 goes while host drive 1 stays on drive
    // 5. Taking host drives off by the joining drive's number would fail here. Host drive 0 is on
    // 1 throughout, first as drive 1 and then as the array.
    const Case cases[] = {
        {"array build over drives 1 to 4", kDefaultArray, "", Change::Build, {{0, 1}, {1, 5}, {2, 7}}},
        {"level 0 to 5 onto drive 7", "level = 5\nstate = 4", "level = 0\nstate = 4", Change::Expand, {{0, 1}, {1, 5}}},
        {"drive 7 a private hot fix drive", kDefaultArray, kDefaultArray, Change::PrivateHotFix, {{0, 1}, {1, 5}}},
        {"drive 7 replaces failed component 2", kDefaultArray, kDefaultArray, Change::Replace, {{0, 1}, {1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::machine::ScopedMachineRoot root;
        Start({{c.from, c.to}});
        // The expected maps are worked out from this starting table, so a changed sample stops the
        // case here.
        ASSERT_EQ(HostDriveBases(), (std::map<int32_t, int32_t>{{0, 1}, {1, 5}, {2, 7}}));
        if (c.change == Change::Build) {
            CLogicalDrive& drive = controller_->logicalDrives[static_cast<size_t>(Logical(1))];
            for (uint16_t n : {2, 3, 4}) drive.SelectDrive(Logical(n));
            bool redundant = false;
            uint16_t arrayNumber = 0;
            ASSERT_TRUE(drive.CreateArray(5, redundant, arrayNumber, 0, false)) << std::hex << drive.status;
        } else if (c.change == Change::Replace) {
            // Disk 1:0 carries drive 2, the second component; no pool drive takes over.
            CArrayDrive* array = Array(1);
            ASSERT_NE(array, nullptr);
            // With pool access left on, a pool hot fix drive could fill the gap before drive 7 is
            // put in.
            ASSERT_TRUE(array->SetHotFixPoolAccess(false));
            ASSERT_TRUE(sim::InjectDiskFailure(0, 1, 0).has_value());
            ASSERT_TRUE(controller_->Rescan());
            array = Array(1);
            ASSERT_NE(array, nullptr);
            ASSERT_EQ(array->record.state(), ARRAY_STATE_FAIL);
            // Confirms that the failed disk belongs to the component at index 1, the slot that
            // ReplaceComponent is given next.
            ASSERT_EQ(array->record.ComponentNumber(1), 2u);
            ASSERT_TRUE(array->ReplaceComponent(1, Logical(7), false)) << std::hex << array->status;
        } else {
            CArrayDrive* array = Array(1);
            ASSERT_NE(array, nullptr);
            // Expand and AddHotFix both take their drive from this list, so one selection serves
            // both changes.
            array->selected.push_back(Logical(7));
            ProgressRecord migrate{PROGRESS_START, 5};
            const bool ok = c.change == Change::Expand ? array->Expand(migrate) : array->AddHotFix(false, false);
            ASSERT_TRUE(ok) << std::hex << array->status;
        }
        // HostDriveBases reads what the last scan found, so without this it could still show the
        // table from before the change.
        ASSERT_TRUE(controller_->Rescan());
        EXPECT_EQ(HostDriveBases(), c.expected);
        CArrayDrive* array = Array(1);
        ASSERT_NE(array, nullptr);
        // Going from level 0 on four drives to level 5 on five leaves the data room of four
        // drives, so the expansion too needs no second host drive.
        EXPECT_EQ(array->hostDrives.size(), 1u) << "the array keeps one host drive";
        TearDown();
        SetUp();
    }
}

// Removing array 1 gives each of its components 1 to 4 a host drive of its own. Host drives
// 1 and 2 lie on drives 5 and 7, so components 1 and 2 get free numbers instead of theirs.
TEST_F(ArrayWorkSimTest, ComponentsOfARemovedArrayGetHostDrivesNoOtherDriveHas) {
    Start();
    CArrayDrive* array = Array(1);
    ASSERT_NE(array, nullptr);
    ASSERT_TRUE(array->Remove(false, true)) << std::hex << array->status;
    ASSERT_LT(controller_->FindArrayDrive(1), 0);
    const std::map<int32_t, int32_t> hosts = HostDriveBases();
    // These two belong to drives outside the array and must not be moved or reused.
    EXPECT_EQ(hosts.at(1), 5);
    EXPECT_EQ(hosts.at(2), 7);
    std::map<int32_t, int32_t> perDrive;
    // Counting host drives per drive checks components 1 and 2 without fixing which free numbers
    // they get. A count of 0 means a component got none, and 2 means it got one too many.
    for (const auto& [host, base] : hosts) ++perDrive[base];
    for (int32_t drive : {1, 2, 3, 4}) EXPECT_EQ(perDrive[drive], 1) << "drive " << drive;
    EXPECT_EQ(hosts.at(3), 3) << "a component whose number is free keeps it";
    EXPECT_EQ(hosts.at(4), 4);
}

TEST_F(ArrayWorkSimTest, CheckOnlyTellsWhetherAGrowthWouldChangeAnything) {
    struct Case {
        const char* name;
        std::string limit;  // the array_state section, empty for an array over all its room
        int32_t level;
        bool select;
        bool expected;
    };
    // The first case changes nothing: same level, no drive selected and no room left, so the
    // answer is false. Each of the others changes one thing, and that alone has to turn the answer
    // to true.
    const Case cases[] = {
        {"all room in use", "", 5, false, false},
        {"held smaller", "\n[array_state 0 1]\nsize_limit = 30000000\n", 5, false, true},
        {"level change", "", 4, false, true},
        {"drive selected", "", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::machine::ScopedMachineRoot root;
        Start({{kDefaultArray, kDefaultArray + c.limit}});
        CArrayDrive* array = Array(1);
        ASSERT_NE(array, nullptr);
        if (c.select) array->selected.push_back(Logical(7));
        // Cleared after the array has been read, so the journal below holds just the calls Expand
        // makes.
        ASSERT_TRUE(sim::ClearJournal());
        ProgressRecord check{PROGRESS_START | PROGRESS_CHECK_ONLY, c.level};
        EXPECT_EQ(array->Expand(check), c.expected) << std::hex << array->status;
        // Whatever the answer, a check must not send a migration, not even in the cases that would
        // change something.
        for (const Call& call : Calls()) {
            EXPECT_NE(call, Fw(kMigrate));
            EXPECT_NE(call, Fw(0x1000002D));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ArrayWorkSimTest, CapacityGrowthAddsAHostDriveOverTheNewRoom) {
    // The size limit keeps the array smaller than its components allow, which leaves room to grow
    // without another drive.
    Start({{kDefaultArray, kDefaultArray + "\n[array_state 0 1]\nsize_limit = 30000000\n"}});
    CArrayDrive* array = Array(1);
    ASSERT_NE(array, nullptr);
    const uint32_t before = array->record.capacity();
    const size_t hostsBefore = array->hostDrives.size();
    ASSERT_EQ(hostsBefore, 1u);
    ASSERT_TRUE(sim::ClearEvents(0));

    // The last value is the whole capacity wanted, not the amount to add. With `before` at
    // 30,000,000 it is 40,000,000, and the new host drive starts at 30,000,000 with a size of
    // 10,000,000.
    ProgressRecord grow{PROGRESS_START, 5, 0, static_cast<int32_t>(before + 10'000'000)};
    ASSERT_TRUE(array->Expand(grow)) << std::hex << array->status;
    ASSERT_TRUE(controller_->Rescan());
    array = Array(1);
    ASSERT_NE(array, nullptr);
    // The second host drive is expected right after the start, before the clock has moved and the
    // expansion has finished.
    ASSERT_EQ(array->hostDrives.size(), 2u);
    uint32_t newStart = 0;
    uint32_t newSize = 0;
    for (const int32_t hi : array->hostDrives) {
        const CHostDrive& h = controller_->hostDrives[static_cast<size_t>(hi)];
        // The first host drive starts at 0, so a start other than 0 marks the new one. If there
        // were none, newStart would stay 0 and fail the check below.
        if (h.entry.start() != 0) {
            newStart = h.entry.start();
            newSize = h.entry.size();
        }
    }
    EXPECT_EQ(newStart, before);
    EXPECT_EQ(newSize, 10'000'000u);

    std::vector<int32_t> percents;
    // An expansion shows in the array's flags, so RunWhile, which watches the state, does not fit.
    // The loop also ends after 100 steps, and the check after it tells a finished expansion from
    // one that ran out of steps.
    for (int i = 0; i < 100 && (array->record.arrayFlags() & ARRAY_FLAG_EXPANDING) != 0; ++i) {
        ASSERT_TRUE(sim::AdvanceClock(10));
        array = Array(1);
        ASSERT_NE(array, nullptr);
    }
    EXPECT_EQ(array->record.arrayFlags() & ARRAY_FLAG_EXPANDING, 0u);
    EXPECT_EQ(array->record.state(), ARRAY_STATE_READY);
    EXPECT_EQ(array->record.capacity(), before + 10'000'000u);
    const std::vector<uint16_t> seen = Indices(ReadEvents());
    std::vector<uint16_t> expansion;
    for (uint16_t i : seen)
        if (i == kExpandStarted || i == kExpandFinished) expansion.push_back(i);
    EXPECT_EQ(expansion, (std::vector<uint16_t>{kExpandStarted, kExpandFinished}));
}

TEST_F(ArrayWorkSimTest, LevelChangeTakesTheSelectedDrive) {
    Start();
    CArrayDrive* array = Array(1);
    ASSERT_NE(array, nullptr);
    // Kept as the index where the joining drive must appear: with four components before, drive 7
    // is expected at index 4.
    const size_t componentsBefore = array->record.Components();
    ASSERT_GE(Logical(7), 0);
    array->selected.push_back(Logical(7));
    ProgressRecord migrate{PROGRESS_START, 4};
    ASSERT_TRUE(array->Expand(migrate)) << std::hex << array->status;

    for (int i = 0; i < 100 && (array->record.arrayFlags() & ARRAY_FLAG_EXPANDING) != 0; ++i) {
        ProgressRecord poll{PROGRESS_POLL};
        // The same method starts and polls an expansion; the flag in the record decides which.
        ASSERT_TRUE(array->Expand(poll)) << std::hex << array->status;
        EXPECT_LE(poll.percent, 100);
        ASSERT_TRUE(sim::AdvanceClock(10));
        array = Array(1);
        ASSERT_NE(array, nullptr);
    }
    EXPECT_EQ(array->record.arrayFlags() & ARRAY_FLAG_EXPANDING, 0u);
    EXPECT_EQ(array->record.level(), 4u);
    // An ASSERT, because the next line reads the slot that exists only if the count has grown.
    ASSERT_EQ(array->record.Components(), componentsBefore + 1);
    EXPECT_EQ(array->record.ComponentNumber(componentsBefore), 7u);

    // Drive 7's host drive 2 went before it joined; the array got a new one over the added room.
    ASSERT_TRUE(controller_->Rescan());
    std::map<int32_t, int32_t> hosts = HostDriveBases();
    for (const auto& [host, base] : hosts) EXPECT_NE(base, 7) << "host drive " << host;
    // A missing host drive reads as 0 through this operator, which also fails the comparison.
    EXPECT_EQ(hosts[0], 1);
    EXPECT_EQ(hosts[1], 5);
    array = Array(1);
    ASSERT_NE(array, nullptr);
    // Level 5 on four drives holds the data of three, and level 4 on five drives holds that of
    // four, so there is added room for a second host drive. The level 0 to 5 change above adds
    // none.
    EXPECT_EQ(array->hostDrives.size(), 2u);
}

// RAID-0 array 1 over RAID-1 drives 1 -> 2 and 3 -> 4 becomes RAID-10 through the expansion
// phases, with nothing selected; the capacity stays.
TEST_F(ArrayWorkSimTest, Level0OverRaid1DrivesBecomesLevel10) {
    std::string text = *sim::SampleText("empty");
    // Appends one drive section to the machine text. `more` carries the link to the mirror partner
    // for the first drive of a pair and is empty for the second.
    auto logical = [&](int n, const char* disk, const char* more) {
        text += "\n[logical 0 " + std::to_string(n) + "]\nkind = disk\ndisks = " + disk + "\nname = \"LD\"\n" + more;
    };
    logical(1, "0:0", "next = 2\nchain_count = 2\n");
    logical(2, "1:0", "");
    logical(3, "0:1", "next = 4\nchain_count = 2\n");
    logical(4, "1:1", "");
    // The array names just the first drive of each pair, 1 and 3; drives 2 and 4 belong to it
    // through their links.
    text += "\n[array 0 1]\nlevel = 0\nstate = 4\ncomponents = 1 3\nname = \"RAID0\"\n";
    StartText(text);
    CArrayDrive* array = Array(1);
    ASSERT_NE(array, nullptr);
    const uint32_t capacity = array->record.capacity();
    ASSERT_TRUE(sim::ClearEvents(0));

    ProgressRecord migrate{PROGRESS_START, 10};
    ASSERT_TRUE(array->Expand(migrate)) << std::hex << array->status;
    // The new level shows as soon as the start returns, so it can't tell when the work is done.
    // The loop below goes by the expanding flag.
    EXPECT_EQ(array->record.level(), 10u);
    std::vector<int32_t> percents;
    for (int i = 0; i < 100 && (array->record.arrayFlags() & ARRAY_FLAG_EXPANDING) != 0; ++i) {
        ProgressRecord poll{PROGRESS_POLL};
        ASSERT_TRUE(array->Expand(poll)) << std::hex << array->status;
        percents.push_back(poll.percent);
        ASSERT_TRUE(sim::AdvanceClock(10));
        array = Array(1);
        ASSERT_NE(array, nullptr);
    }
    EXPECT_EQ(array->record.arrayFlags() & ARRAY_FLAG_EXPANDING, 0u);
    EXPECT_EQ(array->record.state(), ARRAY_STATE_READY);
    EXPECT_EQ(array->record.capacity(), capacity);
    ASSERT_GE(percents.size(), 3u);
    // The readings may repeat but must not fall back, even when the expansion moves from one phase
    // to the next.
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GE(percents[i], percents[i - 1]) << "reading " << i;
    std::vector<uint16_t> expansion;
    for (const SeenEvent& e : ReadEvents())
        if (e.index == kExpandStarted || e.index == kExpandFinished) expansion.push_back(e.index);
    // The phases count as one expansion, so one start and one finish are expected.
    EXPECT_EQ(expansion, (std::vector<uint16_t>{kExpandStarted, kExpandFinished}));
}

TEST_F(ArrayWorkSimTest, MigrationFromLevel0WithoutASelectedDriveIsRefusedUnsent) {
    // The edit covers the components line as well, so it applies to this array's section and
    // leaves its four drives as they were.
    Start({{"level = 5\nstate = 4\ncomponents = 1 2 3 4", "level = 0\nstate = 4\ncomponents = 1 2 3 4"}});
    CArrayDrive* array = Array(1);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->record.level(), 0u);
    // The refusal depends on this: without a selected drive there is nowhere to put the parity
    // that levels 4 and 5 add.
    ASSERT_TRUE(array->selected.empty());
    ASSERT_TRUE(sim::ClearJournal());
    for (const int32_t level : {4, 5}) {
        SCOPED_TRACE(level);
        ProgressRecord migrate{PROGRESS_START, level};
        EXPECT_FALSE(array->Expand(migrate));
        EXPECT_EQ(array->status, AbsResult(ABS_INVALID_PARAMETER));
    }
    // The refusal has to come before the firmware is asked, so the migration call must be missing
    // from the journal for both levels.
    for (const Call& call : Calls()) EXPECT_NE(call, Fw(kMigrateFromLevel0));
    // Read again from the controller, so the checks see the array as it is now and not the copy
    // from before the attempts.
    array = Array(1);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->record.level(), 0u);
    EXPECT_EQ(array->record.state(), ARRAY_STATE_READY);
}

}  // namespace
}  // namespace model::testing
