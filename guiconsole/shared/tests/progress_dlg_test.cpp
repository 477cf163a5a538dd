/*
 * Drives the progress dialog against a simulated controller and checks what it shows, when it
 * closes and which result it leaves. The fixture seeds a machine, selects its controller and makes
 * the dialog read the simulator's virtual time, so a test moves the clock and then fires the timer
 * by hand. A typical test starts work on the model, points a dialog at it, queues a script with
 * Expect and calls DoModal, during which the script runs. The global SelectedController, the clock
 * hook and the simulator's faults are shared state that TearDown resets.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <ostream>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/app/reconnect.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/progress_dlg.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"
#include "platform/machine/test_root.h"
#include "simulator/event_api.h"
#include "simulator/sim_api.h"

namespace guiconsole {
namespace {

TEST(ProgressTextTest, TimesAndEstimates) {
    // Hours neither wrap at 24 nor stop at two digits, hence 25:00:00 and 100:00:59. 3725 is 3600
    // + 2 * 60 + 5, so one value exercises all three fields.
    const std::pair<int64_t, const char*> times[] = {{0, "00:00:00"},
                                                     {3725, "01:02:05"},
                                                     {25 * 3600, "25:00:00"},
                                                     {360, "00:06:00"},
                                                     {100 * 3600 + 59, "100:00:59"}};
    for (auto [seconds, text] : times) EXPECT_EQ(ElapsedText(seconds), text) << seconds;
    // Ten points in 60 seconds are 6 seconds a point, and the 60 points from 40 to 100 take 360.
    // The estimate therefore covers the whole watched stretch, not the 300 seconds left from 50.
    EXPECT_EQ(EstimateSeconds(40, 50, 60), 360);
    EXPECT_EQ(ElapsedText(EstimateSeconds(40, 50, 60)), "00:06:00");
    EXPECT_EQ(EstimateSeconds(40, 40, 60), -1) << "no rise, no estimate";
}

// A fixed start makes elapsed times exact. SeedMirrorBuild writes the same value as its job's
// start, so that build begins at 0 percent when the clock stands here.
constexpr int64_t kStart = 1'700'000'000;

// The default sample's controller 0 selected, on a virtual clock the dialog reads too.
class ProgressDlgTest : public ::testing::Test {
protected:
    // The order matters: the machine must exist before the session opens and lists it, and
    // Reconnect needs that session. The tests dereference SelectedController without a check, so a
    // failed selection has to stop here.
    void SetUp() override {
        guitest::EnsureApplication();
        RegisterConsoleResources();
        std::string error;
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
        ASSERT_TRUE(session_.Open(1));
        ASSERT_TRUE(session_.ListTransports());
        Reconnect(session_, ReconnectRequest{"(Win. 9x/NT/2k)", "Local_Sys", "", 0, 0}, nullptr);
        ASSERT_NE(SelectedController, nullptr);
        // The dialog and the simulated controller now share one time, and AdvanceClock moves both.
        // A test that needs them apart installs its own hook over this one.
        SetClockHook([] { return time_t(sim::Now().value_or(0)); });
    }
    // The hook outlives a test body and may refer to one of its locals, as in
    // EstimateStaysWhileThePercentageStays, so it is removed before anything else here runs.
    void TearDown() override {
        SetClockHook(nullptr);
        sim::ClearFaults();
        ClearSelection();
    }

    // Looks the disk up at every call instead of keeping a reference, because a rescan changes the
    // devices vector and can even leave it empty.
    model::CDevice& FreeDisk() {
        const int32_t i = SelectedController->FindDevice(0, 5, 0);
        EXPECT_GE(i, 0);
        return SelectedController->devices[size_t(i)];
    }
    void StartSurfaceCheck() {
        model::SurfaceCheckProgress start;
        start.mode = model::SURFACE_START;
        ASSERT_TRUE(FreeDisk().CheckSurface(start)) << FreeDisk().status;
    }
    // Mode 0 goes with a device watch. The address must stay the one FreeDisk looks up, or the
    // dialog would watch another disk than the one StartSurfaceCheck works on.
    void WatchFreeDisk(CProgressDlg& dialog) {
        dialog.m_mode = 0;
        dialog.WatchDevice(0, 5, 0);
    }
    // Asks the controller itself with a record left at its default mode, so the answer does not
    // depend on what the dialog believes. True means a check is still running.
    bool SurfaceCheckRuns() {
        model::SurfaceCheckProgress poll;
        return FreeDisk().CheckSurface(poll);
    }

    // Declared first, so the machine root is set up before the session and destroyed after it.
    platform::machine::ScopedMachineRoot root_;
    model::CSession session_;
    MessageBoxRecorder boxes_;
    DialogDriver dialogs_;
};

TEST_F(ProgressDlgTest, SurfaceCheckTicksAndCancel) {
    StartSurfaceCheck();
    CProgressDlg dialog;
    WatchFreeDisk(dialog);
    std::string caption, elapsed, estimated, percent;
    bool cancelEnabled = false;
    // Queued before DoModal because that call returns only once the dialog is done. The texts are
    // copied into locals, so they can be compared when the window is gone.
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        cancelEnabled = d.IsDlgItemEnabled(IDCANCEL);
        EXPECT_EQ(d.GetDlgItemText(IDC_PROGRESS_ELAPSED), "") << "empty until the first tick";
        ASSERT_TRUE(d.HasTimer(PROGRESS_TIMER_ID));
        ASSERT_TRUE(sim::AdvanceClock(4));
        // Moving the clock alone leaves the fields as they are. The tick makes the dialog read the
        // progress, exactly 4 seconds after it opened.
        d.FireTimer(PROGRESS_TIMER_ID);
        elapsed = d.GetDlgItemText(IDC_PROGRESS_ELAPSED);
        estimated = d.GetDlgItemText(IDC_PROGRESS_ESTIMATED);
        percent = d.GetDlgItemText(IDC_PROGRESS_PERCENT);
        DialogDriver::PressCancel(d);
    });
    dialog.DoModal();
    EXPECT_EQ(caption, "Progress Information - Check Surface");
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(elapsed, "00:00:04");
    // A rise above zero shows that the tick really read the check's progress, and the two texts
    // compared below are built from this number.
    ASSERT_GT(dialog.m_lastPercent, 0);
    // The number is right-aligned in three columns: 7 reads "  7 %" and 40 reads " 40 %".
    EXPECT_EQ(percent, (dialog.m_lastPercent < 10 ? "  " : " ") + std::to_string(dialog.m_lastPercent) + " %");
    // The expected text is computed from the dialog's own first and last percentages, so the test
    // does not depend on how fast the simulated check advances.
    EXPECT_EQ(estimated, ElapsedText(EstimateSeconds(dialog.m_startPercent, dialog.m_lastPercent, 4)));
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_CANCELLED);
    // The dialog's result alone would not prove an abort, so the controller is asked as well.
    EXPECT_FALSE(SurfaceCheckRuns()) << "Cancel aborted the check";
    EXPECT_FALSE(dialog.HasTimer(PROGRESS_TIMER_ID));
}

TEST_F(ProgressDlgTest, EstimateStaysWhileThePercentageStays) {
    StartSurfaceCheck();
    // Gives the dialog a clock of its own, so its time can run on while the percentage stands
    // still. The hook captures this local by reference, so it must live until DoModal returns.
    time_t now = kStart;
    SetClockHook([&] { return now; });
    CProgressDlg dialog;
    WatchFreeDisk(dialog);
    std::string first, second;
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::AdvanceClock(3));
        now += 3;
        d.FireTimer(PROGRESS_TIMER_ID);
        first = d.GetDlgItemText(IDC_PROGRESS_ESTIMATED);
        now += 50;  // the dialog's clock moves, the controller's does not
        d.FireTimer(PROGRESS_TIMER_ID);
        // 53 seconds have now passed for the same percentage that was reached after 3. Working the
        // estimate out again would make it 53/3, almost 18 times, as long, so an unchanged text
        // shows that it was kept.
        second = d.GetDlgItemText(IDC_PROGRESS_ESTIMATED);
        EXPECT_EQ(d.GetDlgItemText(IDC_PROGRESS_ELAPSED), "00:00:53");
        d.ClickButton(IDC_PROGRESS_CLOSE);
    });
    dialog.DoModal();
    // Two empty texts would be equal too, so the first one must hold something for the comparison
    // to count.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_CLOSED);
    EXPECT_TRUE(SurfaceCheckRuns()) << "Close leaves the check running";
}

// The title bar's close button is Close, not Cancel: the check goes on.
TEST_F(ProgressDlgTest, TheWindowsCloseButtonLeavesTheCheckRunning) {
    StartSurfaceCheck();
    CProgressDlg dialog;
    WatchFreeDisk(dialog);
    bool closed = false;
    dialogs_.Expect([&](CDialog& d) {
        guitest::PressTitleBarClose(d);
        // Recorded inside the script, because after DoModal the window would be gone whatever had
        // closed it.
        closed = !d.IsOpen();
    });
    dialog.DoModal();
    EXPECT_TRUE(closed);
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_CLOSED);
    EXPECT_TRUE(SurfaceCheckRuns()) << "closing the window does not stop the check";
}

// Covers both moments at which an end can be noticed: while the dialog opens, and at a later tick.
TEST_F(ProgressDlgTest, AnEndedOperationClosesWithItsResult) {
    StartSurfaceCheck();
    ASSERT_TRUE(sim::AdvanceClock(120));
    CProgressDlg dialog;
    WatchFreeDisk(dialog);
    // No script is queued, so nothing presses a button: the dialog has to find the check finished
    // and end by itself with 0.
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(dialog.m_result, 0) << "finished without errors";
    EXPECT_FALSE(dialog.HasTimer(PROGRESS_TIMER_ID));

    // Ended between two ticks.
    StartSurfaceCheck();
    CProgressDlg ticking;
    WatchFreeDisk(ticking);
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::AdvanceClock(120));
        d.FireTimer(PROGRESS_TIMER_ID);
        EXPECT_FALSE(d.IsOpen());
    });
    EXPECT_EQ(ticking.DoModal(), 0);
    EXPECT_EQ(ticking.m_result, 0);
}

TEST_F(ProgressDlgTest, AFailingAbortReports) {
    StartSurfaceCheck();
    CProgressDlg dialog;
    WatchFreeDisk(dialog);
    dialogs_.Expect([&](CDialog& d) {
        // The fault is set only once the window is open and cleared right after Cancel, so it hits
        // the abort and not the start of the check or the opening of the dialog.
        ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1000}));
        DialogDriver::PressCancel(d);
        ASSERT_TRUE(sim::ClearFaults());
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_ABORT_FAILED);
    // A failed abort still ends the dialog, but with a result of its own, and it is reported once,
    // not again on the way out.
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

TEST_F(ProgressDlgTest, TheDiskGoneAfterARescanEndsAsClose) {
    StartSurfaceCheck();
    CProgressDlg dialog;
    WatchFreeDisk(dialog);
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1000, 0xEA}));
        // Under the fault the rescan fails and leaves the model without devices. The fault is
        // cleared before the tick, so what the dialog meets there is a missing disk and not a
        // failing driver.
        EXPECT_FALSE(RescanSelectedController(false));
        ASSERT_TRUE(sim::ClearFaults());
        ASSERT_TRUE(SelectedController->devices.empty());
        d.FireTimer(PROGRESS_TIMER_ID);
        EXPECT_FALSE(d.IsOpen());
    });
    dialog.DoModal();
    // The result is that of Close and not 0, since a disk that vanished says nothing about how its
    // check ended.
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_CLOSED);
}

TEST_F(ProgressDlgTest, ParityVerifyOfAnArrayDrive) {
    ASSERT_FALSE(SelectedController->arrayDrives.empty());
    model::CArrayDrive& array = SelectedController->arrayDrives.front();
    model::ProgressRecord start;
    start.mode = model::PROGRESS_START;
    ASSERT_TRUE(array.ParityVerify(start)) << array.status;
    CProgressDlg dialog;
    dialog.m_mode = 2;
    // The dialog is given the drive's number, not a pointer, so the watch is not tied to an object
    // that a rescan may replace.
    dialog.WatchArrayDrive(array.number);
    std::string caption;
    bool cancel = false;
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        cancel = d.IsDlgItemEnabled(IDCANCEL);
        DialogDriver::PressCancel(d);
    });
    dialog.DoModal();
    EXPECT_EQ(caption, "Progress Information - Parity Verify");
    // Operation 0 goes with the Parity Verify caption. Further down a build is expected as 2 and a
    // rebuild as 3.
    EXPECT_EQ(dialog.m_arrayOperation, 0);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_CANCELLED);

    // Nothing runs on the drive now: modes 2 and 3 end at once.
    for (int mode : {2, 3}) {
        // No script is queued for these dialogs either, so each must return from DoModal unaided.
        // Mode 3 is given PROGRESS_DISABLE_CLOSE as its callers here do, to show that the lock
        // does not hold an idle window open.
        CProgressDlg idle;
        idle.m_mode = mode;
        idle.m_arrayOperation = mode == 3 ? PROGRESS_DISABLE_CLOSE : 0;
        idle.WatchArrayDrive(array.number);
        EXPECT_EQ(idle.DoModal(), 0) << mode;
    }
}

// The default machine with its RAID-5 array drive in another state.
void SeedArrayState(int state) {
    // Edits the dump of the current machine and seeds it back, so the rest of that machine is
    // carried over. SelectedController still holds the old picture afterwards: callers must rescan
    // before they use it.
    auto text = sim::DumpMachine();
    ASSERT_TRUE(text.has_value());
    // The level line is part of the search text, so a dump whose first array is not RAID-5 fails
    // here instead of being edited wrongly.
    const size_t at = text->find("[array 0 1]\nlevel = 5\nstate = ");
    ASSERT_NE(at, std::string::npos);
    // The search starts at the array's header, because other sections can have a state line too.
    // The replacement runs up to the line break and leaves it in place, so values of any length
    // fit.
    const size_t value = text->find("state = ", at);
    text->replace(value, text->find('\n', value) - value, "state = " + std::to_string(state));
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
}

// The default machine with the first `from` of its text made `to`, on the virtual clock at kStart.
void SeedDefaultEdited(const std::string& from, const std::string& to) {
    // Starts from the sample's text and not from a dump, so whatever earlier steps did to the
    // machine is dropped. That is why the clock is set again, and why callers rescan afterwards.
    auto text = sim::SampleText("default");
    ASSERT_TRUE(text.has_value());
    const size_t at = text->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text->replace(at, from.size(), to);
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
    ASSERT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
}

// A disk lost during the build, with no hot fix drive to take over: the window closes at the
// next tick and then says how the build ended and what the array is now. A build that ends
// well says nothing.
TEST_F(ProgressDlgTest, WorkThatEndsInAFailedStateSaysSo) {
    for (const bool lose : {true, false}) {
        SCOPED_TRACE(lose);
        // An empty replacement deletes the line. Seeding inside the loop also gives the second
        // pass a whole machine after the first has lost a disk.
        SeedDefaultEdited("pool_hot_fix = yes\n", "");
        ASSERT_TRUE(SelectedController->Rescan());
        // Taken after the rescan, which may rebuild the vector this refers to.
        model::CArrayDrive& array = SelectedController->arrayDrives.front();
        model::ProgressRecord start;
        start.mode = model::PROGRESS_START;
        ASSERT_TRUE(array.RecalculateParity(start)) << array.status;
        // Clears boxes left from the previous pass, so the count below belongs to this dialog
        // alone.
        boxes_.Clear();
        CProgressDlg dialog;
        dialog.m_mode = 2;
        dialog.WatchArrayDrive(array.number);
        dialogs_.Expect([&](CDialog& d) {
            ASSERT_TRUE(sim::AdvanceClock(10));
            // One tick with the build still healthy comes first, so the loss falls within work the
            // dialog has already seen running.
            d.FireTimer(PROGRESS_TIMER_ID);
            ASSERT_TRUE(d.IsOpen());
            if (lose) {
                EXPECT_TRUE(sim::InjectDiskFailure(0, 0, 0).has_value());
            }
            // Ticks of ten machine seconds until the build ends, a day at most.
            for (int tick = 0; tick < 8640 && d.IsOpen(); ++tick) {
                ASSERT_TRUE(sim::AdvanceClock(10));
                d.FireTimer(PROGRESS_TIMER_ID);
            }
            EXPECT_FALSE(d.IsOpen());
        });
        dialog.DoModal();
        if (lose) {
            ASSERT_EQ(boxes_.Boxes().size(), 1u) << "no word of the failed build";
            // rfind with position 0 tests for a prefix. The array's state after "is " is left
            // open, except that the next check rules out "ready".
            EXPECT_EQ(boxes_.Boxes()[0].text.rfind("Array Build stopped.\nArray Drive 1 is ", 0), 0u)
                << boxes_.Boxes()[0].text;
            EXPECT_EQ(boxes_.Boxes()[0].text.find("is ready"), std::string::npos) << boxes_.Boxes()[0].text;
        } else {
            // The streamed text is evaluated only if the check fails, and then there is a first
            // box to read.
            EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes()[0].text;
        }
    }
}

// The default machine with RAID-1 member 6 being built onto since kStart, for 100 seconds.
void SeedMirrorBuild() {
    std::string error;
    auto text = sim::DumpMachine(&error);
    ASSERT_TRUE(text) << error;
    // The state line goes directly behind the member's header so that it belongs to that section,
    // and the job goes before the end marker. With 100 seconds from kStart, each second of virtual
    // time is one percent.
    const std::string member = "[logical 0 6]\n";
    const size_t at = text->find(member);
    ASSERT_NE(at, std::string::npos);
    text->insert(at + member.size(), "state = 0x02\n");
    const size_t end = text->find("\n[end]");
    ASSERT_NE(end, std::string::npos);
    text->insert(
        end, "\n[job 0 0]\nkind = mirror_build\ntarget = 6\nstart = " + std::to_string(kStart) + "\nseconds = 100\n");
    ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
}

// A level change of the RAID-5 array made RAID-0 to RAID-4 over free drive 7: its expansion runs.
void StartLevelChange() {
    SeedDefaultEdited("level = 5", "level = 0");
    ASSERT_TRUE(SelectedController->Rescan());
    model::CArrayDrive& array = SelectedController->arrayDrives.front();
    // The drive to expand over has to be selected on the array before Expand is called. In the
    // record below, 4 is the level to change to.
    array.SelectDrive(SelectedController->FindLogicalDrive(7));
    model::ProgressRecord start{model::PROGRESS_START, 4, 0, 0};
    ASSERT_TRUE(array.Expand(start)) << array.status;
}

// The controller stops answering while the watched work runs: the window closes and says so,
// in words, never that the work stopped nor what an unread array is.
struct SilentCase {
    // Does three jobs: the test compares it to choose its setup, gtest prints it, and the suite's
    // name function builds the test name from it. A new case needs a matching branch and a name
    // that stays unique without its spaces and dashes.
    const char* what;
    int32_t mode;  // of the dialog: 1 RAID-1 drive, 2 array, 3 a pass of a level change
};
// gtest finds this overload by argument type and prints the case's text, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.what; }
const SilentCase kSilentCases[] = {{"build", 2}, {"rebuild", 2}, {"level change", 3}, {"RAID-1 build", 1}};

class ControllerSilent : public ProgressDlgTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(ControllerSilent, TheWindowClosesAndSaysSo) {
    const SilentCase& k = GetParam();
    const std::string what = k.what;
    std::string error;
    if (what == "rebuild") {
        SeedArrayState(8);
    } else if (what == "level change") {
        StartLevelChange();
    } else {
        ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
        if (what == "RAID-1 build") SeedMirrorBuild();
    }
    // A single rescan serves all four setups, and the array reference is taken only after it.
    ASSERT_TRUE(SelectedController->Rescan());
    model::CArrayDrive& array = SelectedController->arrayDrives.front();
    // Only this case still has to be started. The rebuild and the RAID-1 build run from the seeded
    // machine, and StartLevelChange has already begun its expansion.
    if (what == "build") {
        model::ProgressRecord start;
        start.mode = model::PROGRESS_START;
        ASSERT_TRUE(array.RecalculateParity(start)) << array.status;
    }
    boxes_.Clear();
    CProgressDlg dialog;
    dialog.m_mode = k.mode;
    // The dialog watches RAID-1 drive 5, while the job seeded for the build names member 6 as its
    // target.
    if (k.mode == 1) dialog.WatchMirrorDrive(5);
    else dialog.WatchArrayDrive(array.number);
    bool opened = false;
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::AdvanceClock(10));
        d.FireTimer(PROGRESS_TIMER_ID);
        // With the controller still answering, the window must survive a tick. Otherwise work that
        // never ran would close it as well and look like the case under test.
        ASSERT_TRUE(d.IsOpen());
        opened = true;
        sim::DriverFault fault;
        fault.kind = sim::DriverFaultKind::Unresponsive;
        fault.controller = 0;
        ASSERT_TRUE(sim::InjectDriverFault(fault));
        ASSERT_TRUE(sim::AdvanceClock(10));
        d.FireTimer(PROGRESS_TIMER_ID);
        EXPECT_FALSE(d.IsOpen());
    });
    dialog.DoModal();
    ASSERT_TRUE(sim::ClearFaults());
    // An ASSERT inside the script leaves only the lambda, so this flag tells the test whether the
    // script got as far as the fault.
    ASSERT_TRUE(opened) << "the work was not running";
    EXPECT_EQ(dialog.m_result, PROGRESS_RESULT_CLOSED) << "an unread end read as the end of the work";
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The controller does not answer.");
    // A rescan that succeeds forgets the loss, so the next test may say it again.
    ASSERT_TRUE(RescanSelectedController(false));
}

INSTANTIATE_TEST_SUITE_P(Work, ControllerSilent, ::testing::ValuesIn(kSilentCases), [](const auto& paramInfo) {
    // gtest test names may not hold spaces or dashes, so only letters and digits are kept: "RAID-1
    // build" becomes "RAID1build". The cast is needed because isalnum is undefined for negative
    // char values.
    std::string name;
    for (const char* p = paramInfo.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST_F(ProgressDlgTest, ModeTwoTellsARebuildAndModeThreeLocksTheButtons) {
    SeedArrayState(8);  // rebuild
    ASSERT_TRUE(SelectedController->Rescan());
    ASSERT_FALSE(SelectedController->arrayDrives.empty());
    // Copied as a number because the second half of the test rescans, after which a reference into
    // arrayDrives might no longer hold.
    const uint16_t number = SelectedController->arrayDrives.front().number;
    CProgressDlg rebuild;
    rebuild.m_mode = 2;
    rebuild.WatchArrayDrive(number);
    std::string caption;
    // Both start as the opposite of what is expected, so a script that did not run cannot pass.
    bool cancel = true, close = false;
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        cancel = d.IsDlgItemEnabled(IDCANCEL);
        close = d.IsDlgItemEnabled(IDC_PROGRESS_CLOSE);
        DialogDriver::PressCancel(d);  // disabled: the dialog stays
        EXPECT_TRUE(d.IsOpen());
        d.ClickButton(IDC_PROGRESS_CLOSE);
    });
    rebuild.DoModal();
    EXPECT_EQ(caption, "Progress Information - Array Rebuild");
    EXPECT_EQ(rebuild.m_arrayOperation, 3);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(close);
    EXPECT_EQ(rebuild.m_result, PROGRESS_RESULT_CLOSED);

    SeedArrayState(2);  // build
    ASSERT_TRUE(SelectedController->Rescan());
    CProgressDlg build;
    build.m_mode = 3;
    build.m_arrayOperation = PROGRESS_DISABLE_CLOSE;
    // The caption expected below ends in this name, which the caller sets before opening.
    build.m_operationName = "Array Build";
    build.WatchArrayDrive(number);
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        cancel = d.IsDlgItemEnabled(IDCANCEL);
        close = d.IsDlgItemEnabled(IDC_PROGRESS_CLOSE);
        d.ClickButton(IDC_PROGRESS_CLOSE);
        DialogDriver::PressCancel(d);
        // Sends the command straight to the dialog, past the disabled button, so the handler
        // itself must refuse to close.
        d.OnCmdMsg(IDC_PROGRESS_CLOSE, CmdCode::Command, nullptr);
        EXPECT_TRUE(d.IsOpen()) << "the window stays until the operation ends";
    });
    build.DoModal();
    EXPECT_EQ(caption, "Progress Information - Array Build");
    EXPECT_EQ(build.m_arrayOperation, 2);
    EXPECT_FALSE(cancel);
    EXPECT_FALSE(close);
    // Nothing in the script can close this window, so it is still open when the script ends. The
    // driver reports it as left open, and that is the expected outcome here.
    EXPECT_EQ(dialogs_.LeftOpen(), std::vector<UINT>{IDD_PROGRESS});
}

}  // namespace
}  // namespace guiconsole

namespace guiconsole {
namespace {

// RAID-1 member 6 being built onto since kStart, for 100 seconds.
TEST_F(ProgressDlgTest, MirrorBuildTicksAndEndsWithTheBuild) {
    SeedMirrorBuild();
    ASSERT_TRUE(RescanSelectedController(false));
    ASSERT_GE(SelectedController->FindMirrorDrive(5), 0);

    CProgressDlg dialog;
    dialog.m_mode = 1;
    dialog.WatchMirrorDrive(5);
    std::string caption, percent;
    bool cancelEnabled = true;
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        cancelEnabled = d.IsDlgItemEnabled(IDCANCEL);
        // 40 of the job's 100 seconds give 40 percent. The 70 added below make 110, past the end,
        // so the second tick finds the build over.
        ASSERT_TRUE(sim::AdvanceClock(40));
        d.FireTimer(PROGRESS_TIMER_ID);
        percent = d.GetDlgItemText(IDC_PROGRESS_PERCENT);
        EXPECT_EQ(d.GetDlgItemText(IDC_PROGRESS_ELAPSED), "00:00:40");
        ASSERT_TRUE(sim::AdvanceClock(70));
        d.FireTimer(PROGRESS_TIMER_ID);
        EXPECT_FALSE(d.IsOpen()) << "the build ended";
    });
    dialog.DoModal();
    EXPECT_EQ(caption, "Progress Information - Mirror Build");
    EXPECT_FALSE(cancelEnabled) << "a RAID-1 build cannot be cancelled here";
    EXPECT_EQ(percent, " 40 %") << "40 of the build's 100 seconds";
    // No tick fell on the hundredth second, yet a finished build leaves 100 and not the 40 last
    // seen running.
    EXPECT_EQ(dialog.m_lastPercent, 100);
    EXPECT_TRUE(boxes_.Boxes().empty());
    ASSERT_TRUE(RescanSelectedController(false));
    int32_t p = 0, state = 0, reserved = 0;
    EXPECT_FALSE(SelectedController->mirrorDrives[size_t(SelectedController->FindMirrorDrive(5))].BuildProgress(
        2, p, state, reserved))
        << "no build runs afterwards";
}

}  // namespace
}  // namespace guiconsole
