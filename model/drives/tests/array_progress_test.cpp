// Parity verify, recalculation, build and rebuild progress and the name of an array drive
// against scripted answers: the state checks before any request, the bounded waits after a
// start or abort, and the firmware's refusals kept as the result.

#include <gtest/gtest.h>

#include "model/drives/tests/array_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::PutU32;

// Drives the long-running jobs of an array through their start, poll and abort requests while the
// test plays the firmware. Use() prepares the array, and a test then replaces the verify callback
// or edits the fake's record, so that the array finds the new state at its next read. Results come
// back in three places: the ProgressRecord, the array's status and, for a verify, its progress.
// That progress is a percent while a verify runs and a negative code otherwise: -1 after a refused
// start, -2 finished, -3 array not ready, -4 aborted.
class ArrayProgressTest : public ArrayFixture {};

// The verify command the fake answers: `state` into the record, `percent` into byte 2.
void Answer(FakeArray& f, std::span<uint8_t> data, uint8_t state, uint8_t percent) {
    f.record.setVerifyState(state);
    data[2] = percent;
}

TEST_F(ArrayProgressTest, VerifyStartAndAbortRefusedInTheWrongStateBeforeAnyRequest) {
    struct Case {
        int32_t mode;
        uint8_t arrayState;
        uint8_t verifyState;
        ctrlaccess::ResultCode expected;
    };
    // State 2 is a running verify, the one state missing from the refused aborts. State 1 blocks a
    // start as well as an abort. Modes 0 and 4 are no known request and are refused as a
    // parameter, not for the state.
    const Case cases[] = {
        {PROGRESS_START, ARRAY_STATE_READY, 1, AbsResult(ABS_ALREADY_ACTIVE)},
        {PROGRESS_START, ARRAY_STATE_READY, 2, AbsResult(ABS_ALREADY_ACTIVE)},
        {PROGRESS_ABORT, ARRAY_STATE_READY, 0, AbsResult(ABS_ALREADY_ACTIVE)},
        {PROGRESS_ABORT, ARRAY_STATE_READY, 1, AbsResult(ABS_ALREADY_ACTIVE)},
        {PROGRESS_ABORT, ARRAY_STATE_READY, 3, AbsResult(ABS_ALREADY_ACTIVE)},
        {0, ARRAY_STATE_READY, 0, AbsResult(ABS_INVALID_PARAMETER)},
        {4, ARRAY_STATE_READY, 0, AbsResult(ABS_INVALID_PARAMETER)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " verify state " << int{c.verifyState});
        ArrayRecord r = Record(5, c.arrayState);
        r.setVerifyState(c.verifyState);
        Use(r);
        // This callback is set after Use(), whose own refresh still got the default answer.
        fake_->verify = [&](uint32_t, std::span<uint8_t> data) {
            data[2] = 10;
            return ctrlaccess::ResultCode{0};
        };
        // The refresh of a running verify polls; only that poll may have gone out.
        ScriptedTransport::ClearLog();
        ProgressRecord p{c.mode};
        EXPECT_FALSE(Array().ParityVerify(p));
        EXPECT_EQ(Array().status, c.expected);
        EXPECT_TRUE(ScriptedTransport::Requests().empty());
    }
}

TEST_F(ArrayProgressTest, VerifyStartTheFirmwareRefusesReturnsAtOnceWithItsStatus) {
    Use(Record(5, ARRAY_STATE_READY));
    // Command word 0 is the start. The log must hold that single request, so a refused start is
    // not followed by the polls that wait for the verify to show.
    fake_->verify = [](uint32_t command, std::span<uint8_t>) {
        return command == 0 ? kFirmwareRefusal : ctrlaccess::ResultCode{0};
    };
    ProgressRecord p{PROGRESS_START};
    EXPECT_FALSE(Array().ParityVerify(p));
    EXPECT_EQ(Array().status, kFirmwareRefusal);
    EXPECT_EQ(Ops(), std::vector<uint32_t>{OP_VERIFY});
    EXPECT_EQ(Array().progress, -1);
}

TEST_F(ArrayProgressTest, VerifyStartThatNeverShowsEndsAfterTheBoundWithAlreadyActive) {
    Use(Record(5, ARRAY_STATE_READY));
    // Accepted, but the verify never shows as running and never reaches 100 percent.
    fake_->verify = [&](uint32_t, std::span<uint8_t> data) {
        Answer(*fake_, data, 0, 0);
        return ctrlaccess::ResultCode{0};
    };
    // With the fixture's five attempts the call gives up after 1 + 5 = 6 verify requests. Without
    // that bound it would wait for ever on this callback.
    ProgressRecord p{PROGRESS_START};
    EXPECT_FALSE(Array().ParityVerify(p));
    EXPECT_EQ(Array().status, AbsResult(ABS_ALREADY_ACTIVE));
    // The start, then one poll per attempt.
    EXPECT_EQ(Count(OP_VERIFY), 1u + static_cast<size_t>(ArrayPolling().attempts));
}

TEST_F(ArrayProgressTest, VerifyStartPollAndAbortFollowTheFirmware) {
    Use(Record(5, ARRAY_STATE_READY));
    uint8_t percent = 0;
    // Command 0 starts and command 2 aborts; any other leaves the state alone and just reports.
    // `percent` is captured by reference, so raising it below changes what the next poll reads.
    fake_->verify = [&](uint32_t command, std::span<uint8_t> data) {
        if (command == 0) fake_->record.setVerifyState(2);
        if (command == 2) fake_->record.setVerifyState(0);
        data[2] = percent;
        return ctrlaccess::ResultCode{0};
    };
    ProgressRecord start{PROGRESS_START};
    ASSERT_TRUE(Array().ParityVerify(start));
    // The start returns once the record read back shows state 2, not merely when the command is
    // accepted.
    EXPECT_EQ(start.state, 2);
    EXPECT_EQ(Array().progress, 0);
    // Once running, a second start is refused.
    EXPECT_FALSE(Array().ParityVerify(start));
    EXPECT_EQ(Array().status, AbsResult(ABS_ALREADY_ACTIVE));

    percent = 42;
    ProgressRecord poll{PROGRESS_POLL};
    ASSERT_TRUE(Array().ParityVerify(poll));
    EXPECT_EQ(poll.percent, 42);
    EXPECT_EQ(Array().progress, 42);

    // Clearing the log makes the abort the first verify request in it, ahead of any polls that
    // wait for it to take effect.
    ScriptedTransport::ClearLog();
    ProgressRecord abort{PROGRESS_ABORT};
    ASSERT_TRUE(Array().ParityVerify(abort));
    EXPECT_EQ(Array().progress, -4);
    const auto sent = RequestsOf(Firmware(OP_VERIFY));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(ctrlaccess::GetU32(sent.front().data, 0), 2u);
    // Nothing runs any more: a poll says so.
    EXPECT_FALSE(Array().ParityVerify(poll));
    EXPECT_EQ(Array().status, AbsResult(ABS_ALREADY_ACTIVE));
}

TEST_F(ArrayProgressTest, VerifyFinishedAndNotReadyProgress) {
    Use(Record(5, ARRAY_STATE_READY));
    fake_->verify = [&](uint32_t, std::span<uint8_t> data) {
        Answer(*fake_, data, 3, 100);
        return ctrlaccess::ResultCode{0};
    };
    // A start that finishes at once is reached by the percent.
    ProgressRecord start{PROGRESS_START};
    // The callback never shows state 2, so only the 100 percent can end the wait with success.
    ASSERT_TRUE(Array().ParityVerify(start));
    EXPECT_EQ(start.percent, 100);
    EXPECT_EQ(Array().progress, 0);

    // The array leaves ready: -3, without a poll.
    fake_->record.SetU8(2, ARRAY_STATE_FAIL);
    ScriptedTransport::ClearLog();
    ASSERT_TRUE(Array().Refresh());
    EXPECT_EQ(Array().progress, -3);
    EXPECT_EQ(Count(OP_VERIFY), 0u);

    // On a ready array a verify past 100 percent in state 3 is finished: -2.
    fake_->record.SetU8(2, ARRAY_STATE_READY);
    // Replaces the -3 of the last refresh with the 0 a start leaves, so the -2 below comes from
    // this refresh.
    Array().progress = 0;
    ASSERT_TRUE(Array().Refresh());
    EXPECT_EQ(Array().progress, -2);
}

TEST_F(ArrayProgressTest, RecalculationWritesTheDataComponentsIdleAndWaitsBounded) {
    ArrayRecord r = Record(5, ARRAY_STATE_READY);
    // A non-zero state byte in all three components lets the written record show which of them are
    // reset. With a dataCount of 2 these are components 0 and 1.
    for (size_t i = 0; i < 3; ++i) r.SetU8(ArrayRecord::ComponentAt(i) + 1, 7);
    Use(r, 0x21, [](ScriptedController& c) { c.answers[Firmware(OP_BUILD_PROGRESS)] = Reply({0}); });
    ProgressRecord p{PROGRESS_START};
    // The firmware keeps the array ready: the wait ends with ABS_ALREADY_ACTIVE.
    EXPECT_FALSE(Array().RecalculateParity(p));
    EXPECT_EQ(Array().status, AbsResult(ABS_ALREADY_ACTIVE));
    const auto written = RequestsOf(Firmware(OP_WRITE_ARRAY));
    // The record is written once, however often the state is read during the wait. The scripted
    // write does not alter the fake's record, so the array still reads as ready.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].data[2], ARRAY_STATE_IDLE);
    EXPECT_EQ(written[0].data[ArrayRecord::ComponentAt(0) + 1], 0);
    EXPECT_EQ(written[0].data[ArrayRecord::ComponentAt(1) + 1], 0);
    EXPECT_EQ(written[0].data[ArrayRecord::ComponentAt(2) + 1], 7);  // past dataCount

    // Now the firmware starts building.
    fake_->record.SetU8(2, ARRAY_STATE_BUILD);
    EXPECT_TRUE(Array().RecalculateParity(p));
    EXPECT_EQ(p.state, ARRAY_STATE_BUILD);
    // Recalculation has no poll of its own; its progress is read through BuildProgress().
    ProgressRecord poll{PROGRESS_POLL};
    EXPECT_FALSE(Array().RecalculateParity(poll));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
}

TEST_F(ArrayProgressTest, BuildAndRebuildProgressByStateAndRequest) {
    struct Case {
        uint8_t level;
        uint8_t state;
        uint8_t flags;
        bool rebuild;
        uint32_t op;  // 0: refused before any request
    };
    // While building, ARRAY_FLAG_PROGRESS_33 replaces request 0x1000001A by 0x10000033, or by
    // 0x10000009 at level 10. Both rebuild states share 0x1000001B. A build is no rebuild, so
    // asking for the wrong kind is refused although the array is busy.
    const Case cases[] = {
        {5, ARRAY_STATE_BUILD, 0, false, 0x1000001A},
        {5, ARRAY_STATE_BUILD, ARRAY_FLAG_PROGRESS_33, false, 0x10000033},
        {10, ARRAY_STATE_BUILD, ARRAY_FLAG_PROGRESS_33, false, 0x10000009},
        {5, ARRAY_STATE_READY, 0, false, 0},
        {5, ARRAY_STATE_REBUILD, 0, true, 0x1000001B},
        {5, ARRAY_STATE_REBUILD_2, 0, true, 0x1000001B},
        {5, ARRAY_STATE_BUILD, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << int{c.level} << " state " << int{c.state});
        ArrayRecord r = Record(c.level, c.state);
        r.SetU8(319, c.flags);
        Use(r, 0x21, [&](ScriptedController& s) {
            // Only the expected request gets the answer 37, so a percent of 37 also shows that the
            // right one was chosen.
            if (c.op != 0) s.answers[Firmware(c.op)] = Reply({37});
        });
        ProgressRecord p{PROGRESS_POLL};
        const bool ok = c.rebuild ? Array().RebuildProgress(p) : Array().BuildProgress(p);
        if (c.op == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Array().status, AbsResult(ABS_ALREADY_ACTIVE));
            EXPECT_TRUE(ScriptedTransport::Requests().empty());
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(p.percent, 37);
        EXPECT_EQ(p.state, c.state);
        // Only the first request is pinned; others may follow the progress read.
        EXPECT_EQ(Ops().front(), c.op);
    }
}

// The firmware's refusal does not reach the caller: percent becomes 100 and the status 0, so a
// loop polling until 100 ends instead of repeating a failing read.
TEST_F(ArrayProgressTest, AFailingProgressReadReportsDone) {
    Use(Record(5, ARRAY_STATE_BUILD), 0x21,
        [](ScriptedController& c) { c.answers[Firmware(OP_BUILD_PROGRESS)] = Fail(kFirmwareRefusal); });
    ProgressRecord p{PROGRESS_POLL};
    EXPECT_TRUE(Array().BuildProgress(p));
    EXPECT_EQ(p.percent, 100);
    EXPECT_EQ(Array().status, 0u);
}

TEST_F(ArrayProgressTest, NameOfEightIsSentNineIsRefused) {
    Use(Record(5, ARRAY_STATE_READY));
    EXPECT_FALSE(Array().SetName("ABCDEFGHI"));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
    // Eight characters are the limit, and they go out without a terminating null.
    ASSERT_TRUE(Array().SetName("ABCDEFGH"));
    const auto sent = RequestsOf(Firmware(OP_ARRAY_NAME));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(sent[0].data.begin(), sent[0].data.end()), "ABCDEFGH");
    EXPECT_EQ(sent[0].parameter, 10u);
}

TEST_F(ArrayProgressTest, ErrorInformationCountIsCutToTheBuffer) {
    Use(Record(5, ARRAY_STATE_READY), 0x21, [](ScriptedController& c) {
        std::vector<uint8_t> head(24, 0);
        head[22] = 200;  // more entries than any caller's buffer holds
        c.answers[Firmware(0x10000032)] = Reply(head);
    });
    // A 24-byte head and three entries of 12 make 60 bytes, so the claimed count of 200 must come
    // back as (60 - 24) / 12 = 3. A caller that walks the entries by this count then stays inside
    // its buffer.
    std::vector<uint8_t> info(24 + 12 * 3, 0);
    ASSERT_TRUE(Array().ReadErrorInfo(info));
    EXPECT_EQ(ctrlaccess::GetU16(info, 22), 3u);
    // One byte less than the head leaves no room even for the count, so the read is refused.
    std::vector<uint8_t> tooSmall(23, 0);
    EXPECT_FALSE(Array().ReadErrorInfo(tooSmall));
    EXPECT_EQ(Array().status, AbsResult(ABS_INVALID_PARAMETER));
}

}  // namespace
}  // namespace model::testing
