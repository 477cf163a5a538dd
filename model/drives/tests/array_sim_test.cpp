// Parity verify of the default machine's RAID-5 array drive on the simulated controller,
// with the machine clock moved by the test: start, poll, abort, the states that refuse them,
// and a start the firmware refuses, which returns at once with the firmware's status.

#include <gtest/gtest.h>

#include "model/abs_codes.h"
#include "model/drives/array_drive.h"
#include "model/testing/config_sim_fixture.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

// The refusal test sets the next status of this firmware call, and VerifyCalls looks for it in the
// journal.
constexpr uint32_t kVerify = 0x1000001C;

class ArraySimTest : public ConfigSimFixture {
protected:
    void SetUp() override {
        ArrayPolling() = ArrayPollPolicy{20, std::chrono::milliseconds(1)};
        Open("default");
        ASSERT_TRUE(sim::SetVirtualClock(1'000'000));
        ASSERT_TRUE(controller_->Rescan());
        const int32_t at = controller_->FindArrayDrive(1);
        ASSERT_GE(at, 0);
        // This points into the controller's own list at the index FindArrayDrive gave. No test
        // here rescans after SetUp, so the pointer stays good.
        array_ = &controller_->arrayDrives[static_cast<size_t>(at)];
        ASSERT_TRUE(array_->Refresh());
        ASSERT_EQ(array_->record.state(), ARRAY_STATE_READY);
        // Clearing comes last so that the calls made by the rescan and the refresh are not counted
        // by the tests.
        ASSERT_TRUE(sim::ClearJournal());
    }
    void TearDown() override {
        // The poll policy is shared beyond this fixture, so the default goes back before the next
        // test.
        ArrayPolling() = ArrayPollPolicy{};
        ConfigSimFixture::TearDown();
    }
    static size_t VerifyCalls() {
        size_t n = 0;
        for (const Call& c : Calls()) n += c == Fw(kVerify) ? 1 : 0;
        return n;
    }

    CArrayDrive* array_ = nullptr;
};

TEST_F(ArraySimTest, VerifyStartPollAbortOnTheMachineClock) {
    ProgressRecord start{PROGRESS_START};
    ASSERT_TRUE(array_->ParityVerify(start)) << std::hex << array_->status;
    EXPECT_EQ(array_->progress, 0);
    EXPECT_EQ(start.state, 2);

    // A verify is already running, so a second start is refused and does not restart it.
    EXPECT_FALSE(array_->ParityVerify(start));
    EXPECT_EQ(array_->status, AbsResult(ABS_ALREADY_ACTIVE));

    ProgressRecord poll{PROGRESS_POLL};
    ASSERT_TRUE(array_->ParityVerify(poll));
    const int32_t first = poll.percent;
    // Five seconds must move the percentage without finishing the verify, or the abort below would
    // have nothing to stop.
    ASSERT_TRUE(sim::AdvanceClock(5));
    ASSERT_TRUE(array_->ParityVerify(poll));
    EXPECT_GT(poll.percent, first);
    EXPECT_LT(poll.percent, 100);

    ProgressRecord abort{PROGRESS_ABORT};
    ASSERT_TRUE(array_->ParityVerify(abort)) << std::hex << array_->status;
    EXPECT_EQ(array_->progress, -4);
    // Once aborted, the array refuses a second abort and a poll with the same status as a double
    // start.
    EXPECT_FALSE(array_->ParityVerify(abort));
    EXPECT_EQ(array_->status, AbsResult(ABS_ALREADY_ACTIVE));
    EXPECT_FALSE(array_->ParityVerify(poll));
    EXPECT_EQ(array_->status, AbsResult(ABS_ALREADY_ACTIVE));
}

TEST_F(ArraySimTest, AStartTheFirmwareRefusesDoesNotWait) {
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kVerify, 0xFFF9, kVerify));
    ProgressRecord start{PROGRESS_START};
    EXPECT_FALSE(array_->ParityVerify(start));
    EXPECT_NE(array_->status, 0u);
    // Any other status shows that the refusal did not come from the state check.
    EXPECT_NE(array_->status, AbsResult(ABS_ALREADY_ACTIVE));
    // Exactly one call means the refused start was neither repeated nor polled.
    EXPECT_EQ(VerifyCalls(), 1u);
    EXPECT_EQ(array_->progress, -1);
}

TEST_F(ArraySimTest, ProgressReadsRefusedOnAReadyArray) {
    ProgressRecord build{PROGRESS_POLL};
    EXPECT_FALSE(array_->BuildProgress(build));
    EXPECT_EQ(array_->status, AbsResult(ABS_ALREADY_ACTIVE));
    EXPECT_FALSE(array_->RebuildProgress(build));
    EXPECT_EQ(array_->status, AbsResult(ABS_ALREADY_ACTIVE));
    ProgressRecord expand{PROGRESS_POLL};
    EXPECT_FALSE(array_->Expand(expand));
    EXPECT_EQ(array_->status, AbsResult(ABS_ALREADY_ACTIVE));
    // The empty journal shows that all three reads were refused without a firmware call.
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace model::testing
