// The progress windows over the simulated machine, whose clock follows the fake console's:
// the percent and estimate of a build, the two passes of a level change, the parity verify
// with its abort key and its repeated passes.

#include <gtest/gtest.h>

#include <cstdio>

#include "access/result_code.h"
#include "model/abs_codes.h"
#include "model/drives/array_drive.h"
#include "model/drives/array_record.h"
#include "simulator/event_api.h"
#include "simulator/sim_api.h"
#include "textconsole/console_globals.h"
#include "textconsole/library_error.h"
#include "textconsole/model_binding.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

// The machine's time when a test begins to follow the console. The mirror build below is
// configured to start at this same second, so the two must stay equal.
constexpr int64_t kMachineStart = 1'700'000'000;

// Ties two clocks together: the fake console's, which moves when a window sleeps, and the
// simulated machine's, which makes the work advance. A test opens a configuration, calls
// FollowConsoleClock, queues keys at console times and then runs a window. The screens recorded at
// the key reads are examined afterwards.
class ArrayProgressWindowTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The polling policy is shared by all users of ArrayPolling, so it is saved before the
        // delay is shortened and put back in TearDown; otherwise later tests would run with the
        // short delay.
        saved_ = model::ArrayPolling();
        model::ArrayPolling().delay = std::chrono::milliseconds(1);
    }
    void TearDown() override {
        model::ArrayPolling() = saved_;
        // The hook refers to this fixture, so it is removed before the base class takes its own
        // parts down.
        rec.afterSleep = nullptr;
        ScreenFixture::TearDown();
    }
    // From now on a second of the console's clock is a second of the machine's.
    void FollowConsoleClock() {
        ASSERT_TRUE(sim::SetVirtualClock(kMachineStart));
        second_ = con.NowMs() / 1000;
        // Passes on whole seconds only. Comparing absolute seconds loses no fraction: with second_
        // at 12 and the console at 14900 ms, the machine advances by 2, and the remaining 900 ms
        // count towards second 15.
        rec.afterSleep = [this] {
            const uint64_t now = con.NowMs() / 1000;
            if (now > second_) {
                sim::AdvanceClock(static_cast<int64_t>(now - second_));
                second_ = now;
            }
        };
    }
    void AdvanceBoth(int seconds) {
        con.SleepMs(static_cast<unsigned>(seconds) * 1000);
        ASSERT_TRUE(sim::AdvanceClock(seconds));
        // Marks these seconds as already passed on, so that the next call of the hook does not
        // advance the machine by them once more.
        second_ = con.NowMs() / 1000;
    }
    // Counts from the console's present time, not from the start of the test: At(40) called after
    // AdvanceBoth(20) lies 40 seconds after those 20.
    uint64_t At(int seconds) const { return con.NowMs() + static_cast<uint64_t>(seconds) * 1000; }

    // The screen at key read `i` holding the bar: its percent, elapsed and estimated seconds.
    struct Shown {
        // A value stays -1 when the screen does not show it, which keeps it apart from a real 0.
        int percent = -1;
        long elapsed = -1, estimate = -1;
    };
    // Reads the numbers back from the drawn text. A later row that matches overwrites what an
    // earlier one gave.
    Shown ProgressAt(size_t i) const {
        Shown s;
        for (const std::string& row : rec.screens[i]) {
            const size_t bar = row.find(" %");
            // The percent stands between the last '|' of the row and the sign, so a row with a
            // percent sign but no bar is passed over.
            if (bar != std::string::npos && bar >= 4 && row.find('|') != std::string::npos)
                std::sscanf(row.c_str() + row.rfind('|') + 1, "%d", &s.percent);
            const size_t e = row.find("Elapsed Time: ");
            if (e == std::string::npos) continue;
            int h = 0, m = 0, sec = 0;
            // The 14 is the length of the label before the time, as the 16 below is for the
            // estimate. A text such as 0:01:05 gives 65 seconds; one that does not hold all three
            // numbers leaves the -1.
            if (std::sscanf(row.c_str() + e + 14, "%d:%d:%d", &h, &m, &sec) == 3) s.elapsed = h * 3600 + m * 60 + sec;
            // The estimate is looked for only in a row that also shows the elapsed time.
            const size_t t = row.find("Estimated Time: ");
            if (t != std::string::npos && std::sscanf(row.c_str() + t + 16, "%d:%d:%d", &h, &m, &sec) == 3)
                s.estimate = h * 3600 + m * 60 + sec;
        }
        return s;
    }

    model::ArrayPollPolicy saved_;
    // The last console second already passed on to the machine.
    uint64_t second_ = 0;
};

TEST_F(ArrayProgressWindowTest, BuildEstimateCountsFromTheStartPercent) {
    Open("default");
    FollowConsoleClock();
    model::CArrayDrive& a = controller->arrayDrives[0];
    model::ProgressRecord start{model::PROGRESS_START, 0, 0, 0};
    ASSERT_TRUE(a.RecalculateParity(start)) << a.status;
    // Lets the build get ahead before the window opens, so that the window starts at a percent
    // above 0. From 0, an estimate that ignored the start percent would give the same result and
    // the test would prove nothing.
    AdvanceBoth(20);
    const ArrayOperation first = PollArrayOperation(a);
    ASSERT_EQ(first.kind, 1) << "no build runs";
    const int p0 = first.percent;
    ASSERT_GT(p0, 0);
    con.PushKey(Esc, At(40));
    int kind = -1;
    // Esc leaves the window while the build still runs, hence the false; kind nevertheless names
    // the build that was being followed.
    EXPECT_FALSE(ShowBuildProgress(*controller, 0, kind));
    EXPECT_EQ(kind, 1);
    ASSERT_FALSE(rec.screens.empty());
    EXPECT_TRUE(rec.EverShown(" Progress Information: " + first.title)) << Screens();
    const Shown s = ProgressAt(rec.screens.size() - 1);
    // Besides showing progress, this keeps the division below from having a divisor of 0.
    ASSERT_GT(s.percent, p0);
    ASSERT_GE(s.elapsed, 35);
    // The time for the whole stretch from p0 to 100 at the speed seen so far. With p0 10, percent
    // 30 and 40 seconds elapsed it is 90 * 40 / 20 = 180 seconds; counting from 0 would give 133.
    const long expected = (100 - p0) * s.elapsed / (s.percent - p0);
    // The screen shows whole percents and seconds, so a little slack is allowed: one second and a
    // fiftieth of the expected time, which is 4 seconds for an expected 180.
    EXPECT_NEAR(s.estimate, expected, 1 + expected / 50)
        << "p0 " << p0 << " p " << s.percent << " elapsed " << s.elapsed;
}

// The leaving checks poll through the binding: the library's percent and the window's title.
TEST_F(ArrayProgressWindowTest, LeavingChecksGetTheLibrarysPercent) {
    Open("default");
    FollowConsoleClock();
    model::ProgressRecord start{model::PROGRESS_START, 0, 0, 0};
    ASSERT_TRUE(controller->arrayDrives[0].RecalculateParity(start));
    ModelController binding(*controller);
    const std::vector<DriveCheck> checks = binding.DriveChecks();
    ASSERT_FALSE(checks.empty());
    // This first poll comes before any time has passed and gives the percent that the second poll,
    // 30 seconds later, has to exceed.
    const OperationProgress before = binding.PollOperation(checks.front());
    EXPECT_EQ(before.kind, 1);
    AdvanceBoth(30);
    const OperationProgress after = binding.PollOperation(checks.front());
    EXPECT_EQ(after.kind, 1);
    EXPECT_GT(after.percent, before.percent);
    EXPECT_NE(after.title.find("Array Build "), std::string::npos) << after.title;
    // Far more time than the build needs. The result of the first poll after it is not looked at;
    // from the second one on, the binding has to report that nothing runs.
    AdvanceBoth(100000);
    binding.PollOperation(checks.front());
    EXPECT_EQ(binding.PollOperation(checks.front()).kind, -1) << "the build did not end";
}

// An expansion is followed to its end; the window then looks for what runs next.
TEST_F(ArrayProgressWindowTest, ExpansionIsFollowedToItsEnd) {
    // The array is opened with one component fewer, which leaves logical drive 4 free to be
    // selected as the one to expand onto.
    Open("default", {{"components = 1 2 3 4", "components = 1 2 3"}});
    FollowConsoleClock();
    model::CArrayDrive& a = controller->arrayDrives[0];
    a.SelectDrive(controller->FindLogicalDrive(4));
    model::ProgressRecord start{model::PROGRESS_START, 5, 0, 0};
    ASSERT_TRUE(a.Expand(start)) << a.status;
    // Keys that mean nothing to the window, one every five seconds up to second 1995. They must
    // not close it, and the reads give the recorder screens from along the way.
    for (int s = 5; s < 2000; s += 5) con.PushKey('x', At(s));
    int kind = -1;
    // True because the work came to its end, in contrast to leaving with Esc. The kind of an
    // expansion is 0, that of a build 1.
    EXPECT_TRUE(ShowBuildProgress(*controller, 0, kind));
    EXPECT_EQ(kind, 0);
    const int first = rec.FirstReadShowing(" Progress Information: Expansion ");
    // A negative result means that no read showed the text, so this must be asserted before the
    // value is cast to an index; a cast -1 would point far past the last screen.
    ASSERT_GE(first, 0) << Screens();
    const Shown s = ProgressAt(static_cast<size_t>(first));
    EXPECT_GE(s.percent, 0);
    // The flags are those of the last record read, so the record is read again before it is
    // judged.
    ASSERT_TRUE(controller->arrayDrives[0].Refresh());
    EXPECT_EQ(controller->arrayDrives[0].record.arrayFlags() & model::ARRAY_FLAG_EXPANDING, 0) << "still expanding";
}

// A RAID-0 array given a parity drive expands, then builds its parity: one window call
// follows both, the build under its own title.
TEST_F(ArrayProgressWindowTest, AnExpansionAndTheBuildAfterItInOneCall) {
    // Only the level is changed here. The start record below asks for level 4, and that is the
    // level checked at the end.
    Open("default", {{"level = 5", "level = 0"}});
    FollowConsoleClock();
    model::CArrayDrive& a = controller->arrayDrives[0];
    a.SelectDrive(controller->FindLogicalDrive(7));
    model::ProgressRecord start{model::PROGRESS_START, 4, 0, 0};
    ASSERT_TRUE(a.Expand(start)) << a.status;
    for (int s = 5; s < 3000; s += 5) con.PushKey('x', At(s));
    int kind = -1;
    // The call must not return between the two operations: kind is overwritten when the build
    // takes over, so a return after the expansion would leave it at 0.
    EXPECT_TRUE(ShowBuildProgress(*controller, 0, kind));
    EXPECT_EQ(kind, 1) << "the last operation followed is the build";
    const int expansion = rec.FirstReadShowing(" Progress Information: Expansion ");
    ASSERT_GE(expansion, 0) << Screens();
    const int build =
        rec.FirstReadShowing(" Progress Information: Non-destructive Array Build ", static_cast<size_t>(expansion));
    // The search began at the expansion's first screen, so a greater index shows that the build's
    // title came later and not on the same screen.
    EXPECT_GT(build, expansion) << Screens();
    // After the scan the array is looked up again by its index instead of through the reference
    // taken before it.
    ASSERT_TRUE(controller->Rescan());
    EXPECT_EQ(controller->arrayDrives[0].record.level(), 4);
    EXPECT_EQ(controller->arrayDrives[0].record.state(), model::ARRAY_STATE_READY);
}

// A one-pass change from RAID-0 to RAID-4: the pass's window stays through the build that
// follows the expansion (its percent starts again) and closes once the array is ready.
TEST_F(ArrayProgressWindowTest, APassWindowFollowsTheBuildAfterTheExpansion) {
    Open("default", {{"level = 5", "level = 0"},
                     {"name = \"RAID5\"", "name = \"RAID0\""},
                     {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 35566480"}});
    FollowConsoleClock();
    // The 4 chooses the level, Enter takes the disk offered and y answers the question before the
    // start. The keys queued below come after these answers.
    Keys({'4', Enter, 'y'});
    for (int s = 5; s < 3000; s += 5) con.PushKey('x', At(s));
    // 1 stands for a change that reached the level asked for; the tests with a lost disk expect 0
    // here.
    EXPECT_EQ(ChangeRaidType(*controller, 0), 1) << Screens();
    // The percents in the order of the reads, taken only from screens that show the window of this
    // one pass.
    std::vector<int> percents;
    for (size_t i = 0; i < rec.screens.size(); ++i)
        for (const std::string& row : rec.screens[i])
            if (row.find(" Progress Information Pass 1/1 ") != std::string::npos)
                percents.push_back(ProgressAt(i).percent);
    ASSERT_GE(percents.size(), 4u) << Screens();
    bool startedAgain = false;
    // A drop of more than 50 points between neighbouring screens counts as a new start: 95
    // followed by 5 does, since 5 + 50 is below 95, while 60 followed by 55 does not.
    for (size_t i = 1; i < percents.size(); ++i) startedAgain = startedAgain || percents[i] + 50 < percents[i - 1];
    EXPECT_TRUE(startedAgain) << "no build after the expansion in the window";
    ASSERT_TRUE(controller->Rescan());
    EXPECT_EQ(controller->arrayDrives[0].record.level(), 4);
    EXPECT_EQ(controller->arrayDrives[0].record.state(), model::ARRAY_STATE_READY);
    // The array was opened under the name RAID0, so the change itself has to have renamed it.
    EXPECT_EQ(controller->arrayDrives[0].record.name(), "RAID4");
}

// RAID-5 is reached by way of RAID-4, so the change takes two passes. The first window offers no
// way out, because the second pass has yet to be started; the second window can be left.
TEST_F(ArrayProgressWindowTest, RaidZeroToRaidFiveRunsTwoPassesAndRenamesTheArray) {
    Open("default", {{"level = 5", "level = 0"},
                     {"name = \"RAID5\"", "name = \"RAID0\""},
                     {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 35566480"}});
    ASSERT_EQ(controller->arrayDrives[0].record.level(), 0);
    FollowConsoleClock();
    // RAID 5, the free disk (SCSI-A, ID 5), M3028; Esc in the first pass is not heard.
    Keys({'5', Enter, 'y'});
    // Falls into the first pass. Were it heard there, the second pass would not be seen and the
    // checks below would fail.
    con.PushKey(Esc, At(5));
    for (int s = 60; s < 1200; s += 60) con.PushKey('x', At(s));
    EXPECT_EQ(ChangeRaidType(*controller, 0), 1) << Screens();
    const int pass1 = rec.FirstReadShowing(" Progress Information Pass 1/2 ");
    ASSERT_GE(pass1, 0);
    for (const std::string& row : rec.screens[static_cast<size_t>(pass1)])
        EXPECT_EQ(row.find(" Press ESC to quit "), std::string::npos);
    const int pass2 = rec.FirstReadShowing(" Progress Information Pass 2/2 ");
    ASSERT_GT(pass2, pass1);
    // Searching from the second pass on gives a negative index if the hint is missing, and that
    // fails the comparison as well.
    EXPECT_TRUE(rec.FirstReadShowing(" Press ESC to quit ", static_cast<size_t>(pass2)) >= pass2);
    ASSERT_TRUE(controller->Rescan());
    // The level is changed in place: there must be no second array beside the first.
    ASSERT_EQ(controller->arrayDrives.size(), 1u);
    EXPECT_EQ(controller->arrayDrives[0].record.level(), 5);
    EXPECT_EQ(controller->arrayDrives[0].record.name(), "RAID5");
}

// The controller still refuses the second pass: its error box, then in words where the array
// stays, as the first pass left it.
TEST_F(ArrayProgressWindowTest, ARefusedSecondPassSaysWhereTheArrayStays) {
    constexpr uint32_t kMigrate = 0x1000002A;
    constexpr uint16_t kFailed = 0x0F;
    Open("default", {{"level = 5", "level = 0"},
                     {"name = \"RAID5\"", "name = \"RAID0\""},
                     {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 35566480"}});
    FollowConsoleClock();
    // Armed before the change begins, but it concerns only the request named by kMigrate. The
    // first pass is expected to run all the same, and the refusal to meet the start of the second.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kMigrate, kFailed, 0));
    Keys({'5', Enter, 'y'});
    for (int s = 60; s < 1200; s += 60) con.PushKey('x', At(s));
    ChangeRaidType(*controller, 0);
    const int pass1 = rec.FirstReadShowing(" Progress Information Pass 1/2 ");
    ASSERT_GE(pass1, 0) << Screens();
    // Here a negative index is the wanted result: the window of the second pass was never drawn.
    EXPECT_LT(rec.FirstReadShowing(" Progress Information Pass 2/2 "), 0) << "a second pass ran";
    const int said = rec.FirstReadShowing("Pass 2 of 2 of the level change did not start.");
    ASSERT_GT(said, pass1) << Screens();
    // The expected text is made from the same result the screen receives, so the test does not
    // repeat the wording. Only its first line is searched for, since a recorded row holds a single
    // line; a text without a line break is used whole.
    const std::string error = LibraryErrorText(ctrlaccess::MakeResult(ctrlaccess::LAYER_CONTROLLER, kFailed));
    const int refusal = rec.FirstReadShowing(error.substr(0, error.find('\n')), static_cast<size_t>(pass1));
    EXPECT_GT(refusal, pass1) << "the refusal's text: " << error;
    EXPECT_LT(refusal, said) << "the words after the error box";
    EXPECT_GE(rec.FirstReadShowing("Array Drive 1 stays RAID-4, as the first pass left it.", static_cast<size_t>(said)),
              said)
        << Screens();
    ASSERT_TRUE(controller->Rescan());
    EXPECT_EQ(controller->arrayDrives[0].record.level(), 4);
    // Four components before the change and the free disk added by the first pass, which is not
    // undone when the second is refused.
    EXPECT_EQ(controller->arrayDrives[0].logicalIndices.size(), 5u);
    EXPECT_EQ(controller->arrayDrives[0].record.name(), "RAID0") << "the name of a level not reached";
}

// The 'x' must leave the verify running. The Enter an hour later is for the message at the end,
// long after the work is done.
TEST_F(ArrayProgressWindowTest, ParityVerifyRunsToM5009) {
    Open("default");
    FollowConsoleClock();
    con.PushKey('x', At(5));
    con.PushKey(Enter, At(3600));
    EXPECT_TRUE(ParityVerifyWindow(*controller, 0));
    EXPECT_TRUE(rec.EverShown(" ESC: Close Window, A: Abort Parity Verify ")) << Screens();
    EXPECT_TRUE(rec.EverShown("Parity Verify completed, Parity is ok !"));
}

// The abort key comes at second 5 and the Enter for the message one second later, so the verify
// has no time to end by itself.
TEST_F(ArrayProgressWindowTest, ParityVerifyAbortedWithA) {
    Open("default");
    FollowConsoleClock();
    con.PushKey('a', At(5));
    con.PushKey(Enter, At(6));
    EXPECT_TRUE(ParityVerifyWindow(*controller, 0));
    EXPECT_TRUE(rec.EverShown("Parity Verify aborted by user !"));
    // The message alone would not prove that the controller gave up the work, so the array's
    // record is read again.
    ASSERT_TRUE(controller->arrayDrives[0].Refresh());
    EXPECT_NE(controller->arrayDrives[0].record.verifyState(), 2) << "the verify still runs";
}

// A disk lost while the work runs (no hot fix drive to take over): the window closes and
// then says how the work ended and what the array is now, instead of an error box over a
// window that no longer moves, or no word at all.
class WorkStoppedTest : public ArrayProgressWindowTest {
protected:
    void LoseADiskDuring(bool verify, const std::string& said) {
        // Without the hot fix entry no spare drive can step in, so the failure really ends the
        // work.
        Open("default", {{"pool_hot_fix = yes\n", ""}});
        FollowConsoleClock();
        if (!verify) {
            // Only the build is started here; ParityVerifyWindow starts its verify itself.
            model::ProgressRecord start{model::PROGRESS_START, 0, 0, 0};
            ASSERT_TRUE(controller->arrayDrives[0].RecalculateParity(start)) << controller->arrayDrives[0].status;
        }
        // Ten seconds in, the first component's disk fails.
        const uint64_t failAt = con.NowMs() / 1000 + 10;
        bool failed = false;
        // The earlier hook is kept and called first in the new one. Without it the machine's clock
        // would stand still and the work would make no progress before the failure.
        auto follow = rec.afterSleep;
        rec.afterSleep = [&, follow] {
            follow();
            if (!failed && con.NowMs() / 1000 >= failAt) {
                // Set before the failure is injected, so that later sleeps do not inject it again.
                failed = true;
                EXPECT_TRUE(sim::InjectDiskFailure(0, 0, 0).has_value());
            }
        };
        // Answers the message about the stopped work. The windows have to close without any key.
        con.PushKey(Enter, At(3600));
        int kind = -1;
        const bool over = verify ? ParityVerifyWindow(*controller, 0) : ShowBuildProgress(*controller, 0, kind);
        // The hook holds references to local variables of this function, so it must be gone before
        // they are.
        rec.afterSleep = nullptr;
        EXPECT_TRUE(over);
        EXPECT_TRUE(failed);
        EXPECT_FALSE(rec.EverShown("Error: Already/not active !")) << Screens();
        bool shown = false;
        // Both flags start afresh for each screen, because what matters is whether message and
        // window stand on the same one. Screens without the message are skipped, as the window may
        // well be there.
        for (const auto& recorded : rec.screens) {
            bool message = false, window = false;
            for (const std::string& row : recorded) {
                message = message || row.find(said) != std::string::npos;
                window = window || row.find(" Progress Information") != std::string::npos;
            }
            if (!message) continue;
            shown = true;
            EXPECT_FALSE(window) << "the window closes before the message";
        }
        EXPECT_TRUE(shown) << Screens();
        EXPECT_TRUE(rec.EverShown("Array Drive 1 is ")) << Screens();
        // The line above requires a word on the array's state; this one rules out that it claims
        // the array is ready after losing a disk.
        EXPECT_FALSE(rec.EverShown("Array Drive 1 is ready")) << Screens();
    }
};

TEST_F(WorkStoppedTest, ParityVerify) { LoseADiskDuring(true, "Parity Verify stopped."); }
TEST_F(WorkStoppedTest, Build) { LoseADiskDuring(false, "Array Build stopped."); }

// The controller stops answering while the work runs: the window closes and says so, in
// words, never that the work stopped (it may well go on) nor what an unread array is.
enum class Work { ParityVerify, Build, LevelChange, Raid1Build };

class ControllerSilentTest : public ArrayProgressWindowTest {
protected:
    // Opens a configuration suited to the work, makes the controller unresponsive ten seconds
    // later and checks what is said. The faults are cleared before the checks.
    void SilenceDuring(Work work) {
        if (work == Work::LevelChange) {
            Open("default",
                 {{"level = 5", "level = 0"},
                  {"name = \"RAID5\"", "name = \"RAID0\""},
                  {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 35566480"}});
        } else if (work == Work::Raid1Build) {
            // RAID-1 member 6 built onto from the machine's start, for 100 seconds.
            const std::string clock = "clock = virtual\ntime = " + std::to_string(kMachineStart);
            // The machine's clock must be virtual from the opening on: with the real one, a job of
            // 100 seconds started at kMachineStart would long be over. FollowConsoleClock then
            // sets the same second again, so the silence falls about a tenth of the way into the
            // build.
            Open("default",
                 {{"clock = real", clock},
                  {"[logical 0 6]\n", "[logical 0 6]\nstate = 0x02\n"},
                  {"\n[host 0 0]\n", "\n[job 0 0]\nkind = mirror_build\ntarget = 6\nstart = " +
                                         std::to_string(kMachineStart) + "\nseconds = 100\n\n[host 0 0]\n"}});
        } else {
            Open("default");
        }
        FollowConsoleClock();
        // The verify and the level change are started by their own screens, and the mirror build
        // comes from the configuration; only this build needs a start by hand.
        if (work == Work::Build) {
            model::ProgressRecord start{model::PROGRESS_START, 0, 0, 0};
            ASSERT_TRUE(controller->arrayDrives[0].RecalculateParity(start)) << controller->arrayDrives[0].status;
        }
        const uint64_t silentAt = con.NowMs() / 1000 + 10;
        bool silenced = false;
        auto follow = rec.afterSleep;
        rec.afterSleep = [&, follow] {
            follow();
            if (!silenced && con.NowMs() / 1000 >= silentAt) {
                // One injection is enough, since the fault lasts until ClearFaults.
                silenced = true;
                sim::DriverFault fault;
                fault.kind = sim::DriverFaultKind::Unresponsive;
                fault.controller = 0;
                EXPECT_TRUE(sim::InjectDriverFault(fault));
            }
        };
        int kind = -1;
        switch (work) {
            case Work::ParityVerify:
                con.PushKey(Enter, At(3600));
                ParityVerifyWindow(*controller, 0);
                break;
            case Work::Build:
                con.PushKey(Enter, At(3600));
                ShowBuildProgress(*controller, 0, kind);
                break;
            case Work::LevelChange:
                // RAID 4 over the free disk, M3028; then a key for each box that follows.
                Keys({'4', Enter, 'y'});
                // Ten Enter keys, at seconds 3600 to 3690, because the level change may put up
                // more than one box after the window.
                for (int s = 3600; s < 3700; s += 10) con.PushKey(Enter, At(s));
                ChangeRaidType(*controller, 0);
                break;
            case Work::Raid1Build:
                con.PushKey(Enter, At(3600));
                ASSERT_TRUE(ShowMirrorBuildProgress(*controller, 0, kind));
                break;
        }
        rec.afterSleep = nullptr;
        EXPECT_TRUE(sim::ClearFaults());
        ASSERT_TRUE(silenced);
        // Looked for as plain words; the last check below makes sure that no bare return code is
        // shown in their place.
        const int words = rec.FirstReadShowing("Error: The controller does not answer !");
        ASSERT_GE(words, 0) << Screens();
        for (const std::string& row : rec.screens[static_cast<size_t>(words)])
            EXPECT_EQ(row.find(" Progress Information"), std::string::npos) << "the window closes before the words";
        // A silent controller tells nothing about the work or the array, so neither may be
        // reported as stopped or given a state.
        EXPECT_FALSE(rec.EverShown("stopped.")) << Screens();
        EXPECT_FALSE(rec.EverShown("Array Drive 1 is ")) << Screens();
        EXPECT_FALSE(rec.EverShown("Return code")) << Screens();
    }
};

TEST_F(ControllerSilentTest, ParityVerify) { SilenceDuring(Work::ParityVerify); }
TEST_F(ControllerSilentTest, Build) { SilenceDuring(Work::Build); }
TEST_F(ControllerSilentTest, LevelChange) { SilenceDuring(Work::LevelChange); }
TEST_F(ControllerSilentTest, Raid1Build) { SilenceDuring(Work::Raid1Build); }

// A RAID-0 array becoming RAID-4 over the free disk loses the disk of its first component,
// in the expansion or in the parity build after it: the pass's window closes, then the words
// of how the work ended and what the array is; the array keeps its name, and no later pass
// or rename follows as if the level were reached.
class LevelChangeStoppedTest : public ArrayProgressWindowTest {
protected:
    // The change to RAID-4 is an expansion followed by a parity build, both in the window of one
    // pass. inBuild chooses which of the two loses the disk, and said is the message expected for
    // it.
    void LoseADiskDuring(bool inBuild, const std::string& said) {
        Open("default", {{"level = 5", "level = 0"},
                         {"name = \"RAID5\"", "name = \"RAID0\""},
                         {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 35566480"},
                         {"pool_hot_fix = yes\n", ""}});
        FollowConsoleClock();
        // A second view of the array, read after each second of the console, finds the work
        // to stop: ten seconds into the expansion, or into the build after it.
        model::CArrayDrive probe(0, controller->arrayDrives[0].number, controller.get(), false);
        // The console second at which the chosen work was first seen, with 0 for not yet. Seen at
        // second 42, the disk fails at 52 or at the first sleep after it.
        uint64_t since = 0;
        bool failed = false;
        auto follow = rec.afterSleep;
        rec.afterSleep = [&, follow] {
            follow();
            // Nothing more to do once the disk has failed; if the record can't be read, this turn
            // is left out and the next sleep tries again.
            if (failed || !probe.Refresh()) return;
            // The build is told by the array's state and the expansion by a flag, so waiting for
            // the build does not trigger during the expansion before it.
            const bool runs = inBuild ? probe.record.state() == model::ARRAY_STATE_BUILD
                                      : (probe.record.arrayFlags() & model::ARRAY_FLAG_EXPANDING) != 0;
            if (runs && since == 0) since = con.NowMs() / 1000;
            if (runs && con.NowMs() / 1000 >= since + 10) {
                failed = true;
                EXPECT_TRUE(sim::InjectDiskFailure(0, 0, 0).has_value());
            }
        };
        Keys({'4', Enter, 'y'});
        // Reaches to second 5995, enough for the window and for the boxes that follow it, which
        // take any of these keys.
        for (int s = 5; s < 6000; s += 5) con.PushKey('x', At(s));
        EXPECT_EQ(ChangeRaidType(*controller, 0), 0) << Screens();
        rec.afterSleep = nullptr;
        // Proves that the chosen work was really seen for ten seconds. Otherwise the checks below
        // would judge a change that nothing had disturbed.
        ASSERT_TRUE(failed) << Screens();
        const int window = rec.FirstReadShowing(" Progress Information Pass 1/1 ");
        ASSERT_GE(window, 0) << Screens();
        // The search starts at the window, and the index must be greater: the words belong on a
        // later screen, after the window has closed.
        const int words = rec.FirstReadShowing(said, static_cast<size_t>(window));
        ASSERT_GT(words, window) << Screens();
        for (const std::string& row : rec.screens[static_cast<size_t>(words)])
            EXPECT_EQ(row.find(" Progress Information"), std::string::npos) << "the window closes before the words";
        EXPECT_GE(rec.FirstReadShowing("Array Drive 1 is error", static_cast<size_t>(words)), words) << Screens();
        // Only an expansion that breaks off brings an error box of the library; a stopped build
        // goes straight to the words.
        if (!inBuild) {
            // The library's word for the stopped expansion comes first, also without the window.
            const std::string error = LibraryErrorText(model::AbsResult(model::ABS_EXPANSION_ABORTED));
            const int box = rec.FirstReadShowing(error.substr(0, error.find('\n')), static_cast<size_t>(window));
            ASSERT_GT(box, window) << "the refusal's text: " << error << Screens();
            // The order on the screen is the window, then the library's box, then the words on how
            // the work ended.
            EXPECT_LT(box, words);
            for (const std::string& row : rec.screens[static_cast<size_t>(box)])
                EXPECT_EQ(row.find(" Progress Information"), std::string::npos) << "the window closes before the box";
        }
        ASSERT_TRUE(controller->Rescan());
        EXPECT_EQ(controller->arrayDrives[0].record.name(), "RAID0") << "the name of a level not reached";
    }
};

TEST_F(LevelChangeStoppedTest, InTheExpansion) { LoseADiskDuring(false, "Expansion stopped."); }
TEST_F(LevelChangeStoppedTest, InTheParityBuildAfterIt) {
    LoseADiskDuring(true, "Non-destructive Array Build stopped.");
}

// In this mode the verify begins again after each pass, so the window ends only with a key. The
// 'x' at second 5 changes nothing; Esc at second 200 leaves it, late enough for a second pass to
// have begun.
TEST_F(ArrayProgressWindowTest, AdminModeStartsPassAfterPass) {
    AdminMode = true;
    Open("default");
    FollowConsoleClock();
    con.PushKey('x', At(5));
    con.PushKey(Esc, At(200));
    EXPECT_TRUE(ParityVerifyWindow(*controller, 0));
    const int first = rec.FirstReadShowing(" Pass 1 ");
    ASSERT_GE(first, 0);
    // Searched from the first pass on, and on a later screen than it, so the count must really
    // have moved up.
    EXPECT_GT(rec.FirstReadShowing(" Pass 2 ", static_cast<size_t>(first)), first);
    // The end of a pass leads straight into the next one; a message in between would hold up the
    // repetition until a key is pressed.
    EXPECT_FALSE(rec.EverShown("Parity Verify completed"));
}

}  // namespace
}  // namespace textconsole::screens
