// Online expansion of array drives on the simulated controller: what a check only tells,
// and a migration from level 0 that names no new drive, refused before anything is sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/abs_codes.h"
#include "model/array_drive.h"
#include "model/tests/config_sim_fixture.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

constexpr uint32_t kMigrateFromLevel0 = 0x1000002E;
constexpr uint32_t kMigrate = 0x1000002A;

// Open looks for this text in the sample and asserts when it is missing, so it has to match the
// sample byte for byte. It ends with a newline, so a case can append a further section to it.
const std::string kDefaultArray = "\n[array 0 1]\nlevel = 5\nstate = 4\ncomponents = 1 2 3 4\nname = \"RAID5\"\n";

class ArrayWorkSimTest : public ConfigSimFixture {
protected:
    // ArrayPolling gives a reference to a policy that outlives the test. TearDown therefore has to
    // put the default back, or these short waits would leak into later tests.
    void SetUp() override { ArrayPolling() = ArrayPollPolicy{20, std::chrono::milliseconds(1)}; }
    void TearDown() override {
        ArrayPolling() = ArrayPollPolicy{};
        ConfigSimFixture::TearDown();
    }

    // The edits go into the sample text before the machine is seeded. The clock is switched after
    // that, and the rescan comes last so that the controller's lists are rebuilt under the virtual
    // clock.
    void Start(std::vector<std::pair<std::string, std::string>> edits = {}) {
        Open("default", std::move(edits));
        ASSERT_TRUE(sim::SetVirtualClock(1'000'000));
        ASSERT_TRUE(controller_->Rescan());
    }

    // The pointer refers to an element inside controller_->arrayDrives, so the caller does not own
    // it and it cannot outlive controller_. It is null when the number is not found or the refresh
    // fails.
    CArrayDrive* Array(uint16_t number) {
        const int32_t at = controller_->FindArrayDrive(number);
        if (at < 0) return nullptr;
        CArrayDrive* a = &controller_->arrayDrives[static_cast<size_t>(at)];
        return a->Refresh() ? a : nullptr;
    }
    int32_t Logical(uint16_t number) const { return controller_->FindLogicalDrive(number); }

};

TEST_F(ArrayWorkSimTest, CheckOnlyTellsWhetherAGrowthWouldChangeAnything) {
    struct Case {
        const char* name;
        std::string limit;  // the array_state section, empty for an array over all its room
        int32_t level;
        bool select;
        bool expected;
    };
    // The array has level 5, so asking for level 5 is no change by itself. It becomes one through
    // a size limit or a selected drive, while level 4 is a change even with all room in use.
    const Case cases[] = {
        {"all room in use", "", 5, false, false},
        {"held smaller", "\n[array_state 0 1]\nsize_limit = 30000000\n", 5, false, true},
        {"level change", "", 4, false, true},
        {"drive selected", "", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a machine directory of its own. The explicit TearDown at the end of the
        // body drops the controller while this directory still exists, and SetUp then restores the
        // short polling.
        platform::machine::ScopedMachineRoot root;
        Start({{kDefaultArray, kDefaultArray + c.limit}});
        CArrayDrive* array = Array(1);
        ASSERT_NE(array, nullptr);
        if (c.select) array->selected.push_back(Logical(7));
        // Clearing here leaves the journal with the calls made by Expand alone, not those of Start
        // and Refresh.
        ASSERT_TRUE(sim::ClearJournal());
        ProgressRecord check{PROGRESS_START | PROGRESS_CHECK_ONLY, c.level};
        EXPECT_EQ(array->Expand(check), c.expected) << std::hex << array->status;
        for (const Call& call : Calls()) {
            EXPECT_NE(call, Fw(kMigrate));
            EXPECT_NE(call, Fw(0x1000002D));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ArrayWorkSimTest, MigrationFromLevel0WithoutASelectedDriveIsRefusedUnsent) {
    Start({{"level = 5\nstate = 4\ncomponents = 1 2 3 4", "level = 0\nstate = 4\ncomponents = 1 2 3 4"}});
    CArrayDrive* array = Array(1);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->record.level(), 0u);
    ASSERT_TRUE(array->selected.empty());
    ASSERT_TRUE(sim::ClearJournal());
    for (const int32_t level : {4, 5}) {
        SCOPED_TRACE(level);
        ProgressRecord migrate{PROGRESS_START, level};
        EXPECT_FALSE(array->Expand(migrate));
        EXPECT_EQ(array->status, AbsResult(ABS_INVALID_PARAMETER));
    }
    for (const Call& call : Calls()) EXPECT_NE(call, Fw(kMigrateFromLevel0));
    // The array is fetched and refreshed again, so level and state come from a new read and not
    // from the object that Expand worked on.
    array = Array(1);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->record.level(), 0u);
    EXPECT_EQ(array->record.state(), ARRAY_STATE_READY);
}

}  // namespace
}  // namespace model::testing
