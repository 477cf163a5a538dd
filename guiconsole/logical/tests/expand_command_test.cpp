// Expand Array on the simulated machine: the pass plan run to the end on the virtual clock,
// the levels offered, free space, names, and a failure at each step.

#include <algorithm>
#include <string>
#include <vector>

#include "guiconsole/logical/expand_drive_dlg.h"
#include "guiconsole/logical/expand_plan.h"
#include "guiconsole/logical/raid1_dialogs.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/logical/tests/log_commands_fixture.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/progress_dlg.h"
#include "model/abs_codes.h"
#include "model/controller/maintenance_hold.h"
#include "model/drives/array_record.h"
#include "model/drives/left_over_drive.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/list_ctrl.h"
#include "simulator/controller_ports.h"
#include "simulator/event_api.h"

namespace guiconsole {
namespace {

using testing::Array;
using testing::Host;
using testing::kBuildDrive;
using testing::kEnterMaintenance;
using testing::kFailed;
using testing::kLeaveMaintenance;
using testing::kReadDriveCount;
using testing::kReadRefused;
using testing::kWriteParameters;
using testing::LogCommandsTest;
using testing::Logical;
using testing::Steps;

// The first pass out of RAID-0 sends kFromRaid0 and a second pass from RAID-4 to RAID-5 sends
// kMigrate, so a test picks the pass that fails by the code it gives a status to.
constexpr uint32_t kFromRaid0 = 0x1000002E, kMigrate = 0x1000002A, kToRaid0 = 0x1000002F, kSetName = 0x10000013;

// Array 1 of logical drives 1 and 2 on disks 0:0 and 0:1; the sample's other disks stay free to be
// chosen. The name matters: "RAID0" is replaced once the new level is reached, while another name
// such as "DATA" is kept.
std::string Raid0(const std::string& name = "RAID0") {
    return Logical(1, "0:0") + Logical(2, "0:1") + Array(1, 0, "1 2", name) + Host(0, 1);
}
std::string Raid45(int level, const std::string& name) {
    return Logical(1, "0:0") + Logical(2, "0:1") + Logical(3, "0:2") + Array(1, level, "1 2 3", name) + Host(0, 1);
}

// One level change and what it must leave. `disks` counts the list entries to select, and
// levelsWhileRunning has one level per pass, so its size is also the number of passes. In
// {Raid0(), 2, 4, {4, 4}, 4, "RAID4"} two disks join two components in two passes, both at RAID-4,
// which makes four components.
struct PlanCase {
    std::string drives;
    size_t disks;
    int32_t level;
    std::vector<int> levelsWhileRunning;
    size_t components;
    const char* name;
};

class ExpandCommandTest : public LogCommandsTest {
protected:
    void RunPlan(const PlanCase& c);
    // On a clock that moves as a user's does, the first pass's dialog follows the parity
    // build that the controller runs after the expansion: the second pass finds the array
    // ready, where the controller refuses a level change while a build runs.
    void RunInSteps(const PlanCase& c);
    void ExpectOffers(int level);
    void ExpectPreparationFailure(uint32_t failing, const std::vector<uint32_t>& steps, bool readRefused = false);
    void ExpectARefusedLeaveShown(uint32_t leavesBefore);
    void LoseADiskInTheFirstPass(int32_t level, bool inBuild, int passes, const std::string& said);
    // RAID-0 to RAID-5: the controller leaves its port in the first pass, and is put back while
    // the box that says so is open when `back`.
    void LoseTheControllerInTheFirstPass(bool back);
    // The dialog: the first `disks` entries selected, then `level` checked alone, OK.
    void ChooseInDialog(size_t disks, int32_t level) {
        // The steps wait until the command opens the dialog, so they have to be queued before
        // Expand, and ahead of the progress dialogs that follow this one.
        dialogs_.Expect([disks, level](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
            ASSERT_GE(size_t(list.GetItemCount()), disks);
            for (size_t i = 0; i < disks; ++i) list.SetItemState(int(i), true);
            // Selecting a disk has already checked a level by itself, and CheckDlgButton changes
            // just the button it is given. Without this loop two levels could be checked at OK.
            for (const UINT id : {IDC_EXPAND_RAID0, IDC_EXPAND_RAID4, IDC_EXPAND_RAID5, IDC_EXPAND_RAID10})
                d.CheckDlgButton(id, 0);
            // For -1 the chain ends at the RAID-10 button, but the test after it then checks
            // nothing, which is how a test presses OK with no level.
            const UINT radio = level == 0   ? IDC_EXPAND_RAID0
                               : level == 4 ? IDC_EXPAND_RAID4
                               : level == 5 ? IDC_EXPAND_RAID5
                                            : IDC_EXPAND_RAID10;
            if (level >= 0) d.CheckDlgButton(radio, 1);
            DialogDriver::PressOK(d);
        });
    }
    // A progress dialog run to the end of its operation on the virtual clock: its caption and
    // the array's level while it ran.
    void WatchToTheEnd() {
        dialogs_.Expect([this](CDialog& d) {
            captions_.push_back(d.GetWindowText());
            levels_.push_back(C().arrayDrives.empty() ? -1 : C().arrayDrives.front().record.level());
            closeEnabled_.push_back(d.IsDlgItemEnabled(IDC_PROGRESS_CLOSE));
            // One step of 100000 virtual seconds takes the expansion and the build after it to
            // their end. The timer is fired by hand, as the dialog looks at the controller on its
            // tick; the limit of five turns a dialog that never closes into a failed check instead
            // of an endless loop.
            for (int tick = 0; tick < 5 && d.IsOpen(); ++tick) {
                ASSERT_TRUE(sim::AdvanceClock(100000));
                d.FireTimer(PROGRESS_TIMER_ID);
            }
            EXPECT_FALSE(d.IsOpen()) << "the operation ended";
        });
    }
    // The same in steps of `seconds` of the virtual clock, as a user's dialog sees a pass: the
    // expansion ends first, the parity build after it a while later.
    void WatchInSteps(int64_t seconds) {
        dialogs_.Expect([this, seconds](CDialog& d) {
            captions_.push_back(d.GetWindowText());
            levels_.push_back(C().arrayDrives.empty() ? -1 : C().arrayDrives.front().record.level());
            closeEnabled_.push_back(d.IsDlgItemEnabled(IDC_PROGRESS_CLOSE));
            // With steps of 5 seconds the limit comes to 10000 virtual seconds.
            for (int tick = 0; tick < 2000 && d.IsOpen(); ++tick) {
                ASSERT_TRUE(sim::AdvanceClock(seconds));
                d.FireTimer(PROGRESS_TIMER_ID);
            }
            EXPECT_FALSE(d.IsOpen()) << "the operation ended";
            // Read without a rescan, so it is the state the console knew when it let the dialog
            // close.
            statesAtClose_.push_back(ArrayOne().record.state());
        });
    }
    // Runs the command from the menu to its end. Send returns only after the dialogs and boxes are
    // through, so the steps and answers must be queued beforehand. A dialog nobody expected or an
    // expected one that did not open fails here, and callers need not check for either.
    void Expand() {
        // Steps and Requests then hold this command's requests alone, without those of opening the
        // drives.
        ClearJournal();
        SelectNode("Array Drive 1");
        ASSERT_TRUE(Enabled(ID_ARRAY_EXPAND));
        Send(ID_ARRAY_EXPAND);
        EXPECT_TRUE(dialogs_.Unexpected().empty());
        EXPECT_EQ(dialogs_.Pending(), 0u);
        // The checks that follow are to compare what the controller holds, not what the command
        // left in the console's model.
        ASSERT_TRUE(C().Rescan());
    }
    // Finds the array by number at each call, so no reference is kept across a rescan, which
    // rebuilds the arrays. Array drive 1 must exist: a negative index would become a huge one in
    // the cast.
    const model::CArrayDrive& ArrayOne() { return C().arrayDrives[size_t(C().FindArrayDrive(1))]; }
    // The caption ends in a blank, which the comparisons need: Pass(1, 2) gives "... Pass 1/2 ".
    static std::string Pass(int pass, int passes) {
        return "Progress Information - Array Expand - Pass " + std::to_string(pass) + "/" + std::to_string(passes) +
               " ";
    }

    // The watchers add one entry per progress dialog, in the order the dialogs open, so entry 0
    // belongs to the first pass. Only WatchInSteps fills statesAtClose_.
    std::vector<std::string> captions_;
    std::vector<int> levels_;
    std::vector<bool> closeEnabled_;
    std::vector<int> statesAtClose_;
};

// Runs a level change on a clock that jumps past each pass. One watcher is queued per expected
// pass: with a pass more or less, Expand reports an unexpected or a pending dialog.
void ExpandCommandTest::RunPlan(const PlanCase& c) {
    OpenDrives(c.drives);
    ChooseInDialog(c.disks, c.level);
    for (size_t i = 0; i < c.levelsWhileRunning.size(); ++i) WatchToTheEnd();
    boxes_.Answer(IDYES);
    Expand();
    const int passes = int(c.levelsWhileRunning.size());
    std::vector<std::string> titles;
    for (int p = 1; p <= passes; ++p) titles.push_back(Pass(p, passes));
    EXPECT_EQ(captions_, titles);
    EXPECT_EQ(levels_, c.levelsWhileRunning);
    ASSERT_FALSE(closeEnabled_.empty());
    EXPECT_TRUE(closeEnabled_.back()) << "Close in the last pass";
    // With a single pass front and back are the same entry, which has to be enabled, so the
    // disabled button is looked for in plans of two passes alone.
    if (passes == 2) {
        EXPECT_FALSE(closeEnabled_.front()) << "no Close while another pass follows";
    }
    EXPECT_EQ(BoxTexts().size(), 1u) << "only M3028";
    EXPECT_EQ(ArrayOne().record.level(), c.level);
    EXPECT_EQ(ArrayOne().logicalIndices.size(), c.components);
    EXPECT_EQ(ArrayOne().record.name(), c.name);
}

TEST_F(ExpandCommandTest, Raid0ToRaid4WithOneDiskRunsOnePass) { RunPlan({Raid0(), 1, 4, {4}, 3, "RAID4"}); }
// The library takes the first selected drive as the parity drive; the second pass adds the rest.
TEST_F(ExpandCommandTest, Raid0ToRaid4WithTwoDisksRunsTwoPasses) { RunPlan({Raid0(), 2, 4, {4, 4}, 4, "RAID4"}); }
// Another name than "RAID..." stays.
TEST_F(ExpandCommandTest, Raid0ToRaid5RunsThroughRaid4) { RunPlan({Raid0("DATA"), 1, 5, {4, 5}, 3, "DATA"}); }
// No disk is selected and three components become two: the intermediate RAID-4 gathers the parity
// on one drive, which RAID-0 then does without.
TEST_F(ExpandCommandTest, Raid5ToRaid0RunsThroughRaid4) { RunPlan({Raid45(5, "RAID5"), 0, 0, {4, 0}, 2, "RAID0"}); }
TEST_F(ExpandCommandTest, Raid4ToRaid5RunsOnePass) { RunPlan({Raid45(4, "RAID4"), 0, 5, {5}, 3, "RAID5"}); }

// Two watchers are queued whatever the case says, so this fits only plans of two passes.
void ExpandCommandTest::RunInSteps(const PlanCase& c) {
    OpenDrives(c.drives);
    ChooseInDialog(c.disks, c.level);
    WatchInSteps(5);
    WatchInSteps(5);
    boxes_.Answer(IDYES);
    Expand();
    EXPECT_EQ(captions_, (std::vector<std::string>{Pass(1, 2), Pass(2, 2)}));
    // A second pass started while the build still ran would be refused and add its error text
    // here, so the single question is proof of the wait.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3028")})) << "no refusal of the second pass";
    ASSERT_FALSE(statesAtClose_.empty());
    EXPECT_EQ(statesAtClose_.front(), model::ARRAY_STATE_READY) << "the first pass's dialog waited for the build";
    EXPECT_EQ(ArrayOne().record.level(), c.level);
    EXPECT_EQ(ArrayOne().logicalIndices.size(), c.components);
    EXPECT_EQ(ArrayOne().record.name(), c.name);
}
TEST_F(ExpandCommandTest, Raid0ToRaid5WaitsForTheBuildBetweenThePasses) {
    RunInSteps({Raid0(), 1, 5, {4, 5}, 3, "RAID5"});
}
TEST_F(ExpandCommandTest, Raid0ToRaid4WithTwoDisksWaitsForTheBuildBetweenThePasses) {
    RunInSteps({Raid0(), 2, 4, {4, 4}, 4, "RAID4"});
}

// A second pass the controller still refuses is shown with its text, then in words: the
// array stays as the first pass left it, under its old name.
TEST_F(ExpandCommandTest, ARefusedSecondPassSaysWhereTheArrayStays) {
    OpenDrives(Raid0());
    ChooseInDialog(1, 5);
    // Only one watcher is queued, since the second pass fails before its progress dialog would
    // open.
    WatchToTheEnd();
    boxes_.Answer(IDYES);
    // The status waits for the next request with this code. The first pass sends kFromRaid0 and
    // runs through untouched; the failure then meets the step from RAID-4 to RAID-5.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kMigrate, kFailed, 0));
    Expand();
    EXPECT_EQ(captions_, (std::vector<std::string>{Pass(1, 2)}));
    ASSERT_EQ(BoxTexts().size(), 3u);
    EXPECT_EQ(BoxTexts()[1], LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or(""));
    EXPECT_EQ(BoxTexts()[2],
              "Pass 2 of 2 of the level change did not start.\nArray Drive 1 stays RAID-4, as the first "
              "pass left it.");
    // The new disk joined in the first pass, hence three components at RAID-4. The name is changed
    // only when the level asked for is reached, so a RAID-4 array is still called "RAID0".
    EXPECT_EQ(ArrayOne().record.level(), 4);
    EXPECT_EQ(ArrayOne().logicalIndices.size(), 3u);
    EXPECT_EQ(ArrayOne().record.name(), "RAID0");
}

TEST_F(ExpandCommandTest, AFailedPassIsReportedAndTheArrayKeepsItsName) {
    OpenDrives(Raid0());
    ChooseInDialog(1, 5);
    boxes_.Answer(IDYES);
    // By then the chosen disk has become a logical drive; the refusal meets the request that would
    // take that drive into the array.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kFromRaid0, kFailed, 0));
    Expand();
    EXPECT_TRUE(captions_.empty()) << "no progress for a pass that did not start";
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or(""));
    EXPECT_EQ(ArrayOne().record.name(), "RAID0");
    EXPECT_EQ(ArrayOne().record.level(), 0);
    EXPECT_TRUE(Steps({kSetName}).empty());
    // Maintenance mode is held for preparing the disks and again for starting the pass, so the
    // list can hold more than one pair. What counts is that the last step is a leave.
    const std::vector<uint32_t> maintenance = Steps({kEnterMaintenance, kLeaveMaintenance});
    ASSERT_FALSE(maintenance.empty());
    EXPECT_EQ(maintenance.back(), kLeaveMaintenance);
}

// A disk lost in the first pass, in the expansion or in the parity build after it: the
// dialog closes and says how the work ended and what the array is; no further pass starts
// and the array keeps its name, as the level asked for was not reached.
void ExpandCommandTest::LoseADiskInTheFirstPass(int32_t level, bool inBuild, int passes, const std::string& said) {
    OpenDrives(Raid0());
    ChooseInDialog(1, level);
    dialogs_.Expect([this, inBuild](CDialog& d) {
        captions_.push_back(d.GetWindowText());
        bool lost = false;
        for (int tick = 0; tick < 2000 && d.IsOpen(); ++tick) {
            // In the expansion the disk is lost at the first step, 5 seconds in. For the build
            // each step rescans first and waits until the array reports the build state, so the
            // disk cannot fail too early.
            ASSERT_TRUE(sim::AdvanceClock(5));
            // The state after a fresh read decides: a failed read leaves no build state.
            if (!lost && (!inBuild ||
                          (static_cast<void>(C().Rescan()), ArrayOne().record.state() == model::ARRAY_STATE_BUILD))) {
                lost = true;
                ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 0).has_value());  // logical drive 1, a component
            }
            d.FireTimer(PROGRESS_TIMER_ID);
        }
        // Without this check a build state that never showed up would let the test run on with no
        // disk lost at all.
        EXPECT_TRUE(lost);
        EXPECT_FALSE(d.IsOpen()) << "the dialog closes";
    });
    boxes_.Answer(IDYES);
    Expand();
    // Two passes may have been planned, but only the first one's caption appears: the loss ends
    // the plan before the second.
    EXPECT_EQ(captions_, (std::vector<std::string>{Pass(1, passes)}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3028"), said}));
    EXPECT_EQ(ArrayOne().record.name(), "RAID0");
    // RAID-4 in both uses: it is the level asked for in one, and the intermediate step on the way
    // to RAID-5 in the other.
    EXPECT_EQ(ArrayOne().record.level(), 4);
}
// Going to RAID-5 takes two passes, and the state named in the box still includes the expansion
// that was cut off.
TEST_F(ExpandCommandTest, ADiskLostInTheExpansionEndsTheLevelChange) {
    LoseADiskInTheFirstPass(5, false, 2, "Array Expand stopped.\nArray Drive 1 is error/expand (RAID-4).");
}
// Going to RAID-4 with one disk takes a single pass. The expansion is over when the disk fails, so
// the box speaks of the build and the state is a plain error.
TEST_F(ExpandCommandTest, ADiskLostInTheParityBuildEndsTheLevelChange) {
    LoseADiskInTheFirstPass(4, true, 1, "Array Build stopped.\nArray Drive 1 is error (RAID-4).");
}

// Another program holds the controller in maintenance mode: the refusal's text, then who
// holds it and when the hold ends; nothing changes.
void ExpandCommandTest::LoseTheControllerInTheFirstPass(bool back) {
    // The first progress dialog sees one good tick, then the controller is taken off port 0 and
    // the next tick must close the window. With `back`, two more progress dialogs are expected, as
    // the first pass is followed again once access is open and the second comes after it.
    OpenDrives(Raid0());
    ChooseInDialog(1, 5);
    dialogs_.Expect([this](CDialog& d) {
        captions_.push_back(d.GetWindowText());
        ASSERT_TRUE(sim::AdvanceClock(5));
        d.FireTimer(PROGRESS_TIMER_ID);
        ASSERT_TRUE(d.IsOpen());
        ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
        ASSERT_TRUE(sim::AdvanceClock(5));
        d.FireTimer(PROGRESS_TIMER_ID);
        EXPECT_FALSE(d.IsOpen()) << "the window stays open on a controller that does not answer";
    });
    if (back) {
        WatchInSteps(5);  // the first pass again, through access opened anew
        WatchInSteps(5);  // the second
    }
    // Runs while a message box is open, which is the only moment between the loss being told and
    // the command going on. The text is compared because the question that starts the command
    // passes through here too.
    boxes_.WhileOpen([back](const RecordedMessageBox& box) {
        if (back && box.text == "The controller does not answer.") {
            ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
        }
    });
    boxes_.Answer(IDYES);
    ClearJournal();
    // Sent directly instead of through Expand, whose closing rescan would fail while the
    // controller is away.
    SelectNode("Array Drive 1");
    Send(ID_ARRAY_EXPAND);
    // Takes the hook out again, so that boxes opened later in the test do not touch the port.
    boxes_.WhileOpen(nullptr);
    EXPECT_TRUE(dialogs_.Unexpected().empty());
    EXPECT_EQ(dialogs_.Pending(), 0u);
}

TEST_F(ExpandCommandTest, AControllerBackBeforeTheLossIsAnsweredGoesOnWithTheSecondPass) {
    LoseTheControllerInTheFirstPass(true);
    // Pass 1 appears twice: once before the loss and once when the dialog is opened again for the
    // same pass, which the controller has not forgotten.
    EXPECT_EQ(captions_, (std::vector<std::string>{Pass(1, 2), Pass(1, 2), Pass(2, 2)}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3028"), "The controller does not answer."}));
    ASSERT_NE(SelectedController, nullptr);
    // The helper does not rescan, so it is done here before the array is looked at.
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(ArrayOne().record.level(), 5);
    EXPECT_EQ(ArrayOne().logicalIndices.size(), 3u);
    EXPECT_EQ(ArrayOne().record.name(), "RAID5");
}

TEST_F(ExpandCommandTest, AControllerThatStaysAwayIsSaidOnceWithHowToGoOn) {
    LoseTheControllerInTheFirstPass(false);
    EXPECT_EQ(captions_, (std::vector<std::string>{Pass(1, 2)}));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{GetMessageText("M3028"), "The controller does not answer.",
                                        "Pass 2 of 2 of the level change did not start.\nOnce the controller "
                                        "answers again, Expand Array on Array Drive 1 goes on to RAID-5."}));
    // Fills the port again, which the helper left empty, before the test ends.
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
}

TEST_F(ExpandCommandTest, AnothersHoldIsExplainedWithWhenItEnds) {
    // The extra section puts the controller under a hold of holder 1 before the command runs, so
    // entering maintenance mode is refused. No progress dialog is queued, as no pass can start.
    OpenDrives(Raid0() + "\n[maintenance 0 0]\nholder = 1\nexpires = 4000000000\n");
    ChooseInDialog(1, 4);
    boxes_.Answer(IDYES);
    Expand();
    EXPECT_TRUE(captions_.empty());
    ASSERT_EQ(BoxTexts().size(), 3u);
    EXPECT_EQ(BoxTexts()[1], LibraryErrorText(ctrlaccess::ControllerResult(model::FW_MAINTENANCE_HELD)).value_or(""));
    // rfind with position 0 tests for a prefix only: the text goes on with a time of day, which no
    // fixed string could match.
    EXPECT_EQ(BoxTexts()[2].rfind("The controller is held in maintenance mode by another program.\nUnless that program "
                                  "renews it, the hold ends within 120 seconds (by ",
                                  0),
              0u)
        << BoxTexts()[2];
    EXPECT_EQ(ArrayOne().record.level(), 0);
    EXPECT_EQ(ArrayOne().logicalIndices.size(), 2u);
}

TEST_F(ExpandCommandTest, FreeSpaceBecomesAHostDriveWithoutTheDialog) {
    // With this limit the command finds free space on the array and asks about that before it
    // would open its own dialog.
    OpenDrives(Raid0() + "\n[array_state 0 1]\nsize_limit = 20000000\n");
    // Counted before the command, so the check at the end holds whatever host drives the sample
    // brings along.
    const size_t hosts = C().hostDrives.size();
    boxes_.Answer(IDYES);
    Expand();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Do you want to convert the free space\nto a new Host Drive?"});
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_EQ(Steps({kEnterMaintenance, kLeaveMaintenance}),
              (std::vector<uint32_t>{kEnterMaintenance, kLeaveMaintenance}));
    EXPECT_EQ(C().hostDrives.size(), hosts + 1);
}

TEST_F(ExpandCommandTest, ARefusedLeaveAfterTheFreeSpaceBecameAHostDriveIsShown) {
    OpenDrives(Raid0() + "\n[array_state 0 1]\nsize_limit = 20000000\n");
    const size_t hosts = C().hostDrives.size();
    boxes_.Answer(IDYES);
    // Only the leave fails, after the host drive is made. The error has to be shown, yet it must
    // not undo or hide the work already done.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kLeaveMaintenance, kFailed, 0));
    Expand();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{GetMessageText("M3016"),
                                        LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or("")}));
    EXPECT_EQ(C().hostDrives.size(), hosts + 1) << "the host drive was made all the same";
}

TEST_F(ExpandCommandTest, NoAtTheFreeSpaceQuestionOpensTheDialog) {
    OpenDrives(Raid0() + "\n[array_state 0 1]\nsize_limit = 20000000\n");
    // No turns down the host drive but does not end the command: the level dialog opens as it
    // would without free space. Cancelling that must leave the journal without any maintenance
    // step.
    boxes_.Answer(IDNO);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    Expand();
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_EXPAND_DRIVE});
    EXPECT_TRUE(Steps({kEnterMaintenance}).empty()) << "a cancelled dialog changes nothing";
}

TEST_F(ExpandCommandTest, NoLevelChosenEndsWithoutAQuestion) {
    OpenDrives(Raid0());
    ChooseInDialog(0, -1);  // a RAID-0 array of plain drives and no disk: nothing offered
    Expand();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(Steps({kEnterMaintenance}).empty());
}

// The dialog of a RAID-0 array of RAID-1 drives: RAID-10 only while no disk is selected,
// RAID-5 checked first once one is; a RAID-10 array lists no disk and offers RAID-0 alone.
void ExpandCommandTest::ExpectOffers(int level) {
    // What the level buttons show at one moment. `checked` is the position of the checked button
    // counted from RAID-0: 0 for RAID-0, 2 for RAID-5, 3 for RAID-10, and -1 when none is checked.
    struct Seen {
        bool r0, r4, r5, r10;
        int checked;
    };
    auto seen = [](CDialog& d) {
        return Seen{d.IsDlgItemEnabled(IDC_EXPAND_RAID0), d.IsDlgItemEnabled(IDC_EXPAND_RAID4),
                    d.IsDlgItemEnabled(IDC_EXPAND_RAID5), d.IsDlgItemEnabled(IDC_EXPAND_RAID10),
                    d.GetCheckedRadio(IDC_EXPAND_RAID0)};
    };
    // Drives 1 and 3 each start a chain of two, mirrored onto drives 2 and 4 on the other channel.
    // The array is made of 1 and 3, so its components are RAID-1 drives.
    const std::string mirrors =
        Logical(1, "0:0", "next = 2\nchain_count = 2\nchain_name = \"M1\"\n") + Logical(2, "1:0") +
        Logical(3, "0:1", "next = 4\nchain_count = 2\nchain_name = \"M3\"\n") + Logical(4, "1:1");
    {
        OpenDrives(mirrors + Array(1, level, "1 3", "STRIPE") + Host(0, 1));
        std::vector<Seen> states;
        int listed = -1;
        dialogs_.Expect([&](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
            listed = list.GetItemCount();
            states.push_back(seen(d));
            // With disks listed three states are taken: nothing selected, one disk selected, and
            // unselected again. A RAID-10 array lists none and gives just the first state, which
            // is why the checks below expect one state or three.
            if (listed > 0) {
                list.SetItemState(0, true);
                states.push_back(seen(d));
                list.SetItemState(0, false);
                states.push_back(seen(d));
            }
            DialogDriver::PressCancel(d);
        });
        Expand();
        if (level == 10) {
            EXPECT_EQ(listed, 0);
            ASSERT_EQ(states.size(), 1u);
            EXPECT_TRUE(states[0].r0 && !states[0].r4 && !states[0].r5 && !states[0].r10);
            EXPECT_EQ(states[0].checked, 0);
        } else {
            ASSERT_EQ(states.size(), 3u);
            EXPECT_TRUE(!states[0].r0 && !states[0].r4 && !states[0].r5 && states[0].r10);
            EXPECT_EQ(states[0].checked, 3);
            EXPECT_TRUE(!states[1].r0 && states[1].r4 && states[1].r5 && !states[1].r10);
            EXPECT_EQ(states[1].checked, 2) << "RAID-5 first";
            // The third state must match the first again: the offer follows the present selection,
            // not the fact that a disk was once chosen.
            EXPECT_TRUE(states[2].r10 && !states[2].r5);
        }
    }
}

TEST_F(ExpandCommandTest, ARaid0ArrayOfRaid1DrivesOffersRaid10OnlyWithoutDisks) { ExpectOffers(0); }
TEST_F(ExpandCommandTest, ARaid10ArrayListsNoDiskAndOffersRaid0) { ExpectOffers(10); }

// A RAID-0 array of plain drives: a disk selected offers RAID-5, checked; unselected again
// nothing is offered and nothing stays checked, so that OK asks nothing and changes nothing.
TEST_F(ExpandCommandTest, AnUnselectedDiskLeavesNoLevelChecked) {
    OpenDrives(Raid0());
    int checkedWithDisk = -1, checkedWithout = -1;
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
        ASSERT_GT(list.GetItemCount(), 0);
        list.SetItemState(0, true);
        // Both values are read inside the dialog and compared after the command, as the buttons
        // are gone by then.
        checkedWithDisk = d.GetCheckedRadio(IDC_EXPAND_RAID0);
        list.SetItemState(0, false);
        checkedWithout = d.GetCheckedRadio(IDC_EXPAND_RAID0);
        DialogDriver::PressOK(d);
    });
    Expand();
    EXPECT_EQ(checkedWithDisk, 2);
    EXPECT_EQ(checkedWithout, -1);
    // OK with no level checked ends the command before its question, so no answer is queued for
    // this test.
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(Steps({kEnterMaintenance}).empty());
}

// Disk 0:2 is as large as a component and lacks the initialisation; 0:3 is of the
// components' model.
TEST_F(ExpandCommandTest, AnUninitialisedDiskAsLargeAsAComponentIsNotListed) {
    // The sample's 17849976 sectors are 17783240 and the 66736 an initialisation takes. Given
    // 17783240 sectors and no initialisation, the disk offers only 17783240 - 66736 = 17716504,
    // which is short of a component although its raw size would do.
    const std::string serial = "serial = \"RS40002\"\ncapacity = 17849976";
    std::string text = sim::SampleText("empty").value_or("") + Raid0();
    // The sample must contain the text being replaced: replace throws when find comes back
    // empty-handed, so a changed sample stops the test here.
    text.replace(text.find(serial), serial.size(), "serial = \"RS40002\"\ncapacity = 17783240\ninitialized = no");
    OpenLogText(text);
    std::vector<int32_t> listed;
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
        // The item data is the device index, so the checks do not depend on the order or wording
        // of the entries.
        for (int i = 0; i < list.GetItemCount(); ++i) listed.push_back(int32_t(list.GetItemData(i)));
        DialogDriver::PressCancel(d);
    });
    Expand();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 2), 0) << "0:2";
    // Shows that the list was filled at all; without it an empty list would satisfy the other two
    // checks.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 3), 1) << "0:3";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 0), 0) << "a component's disk";
}

TEST_F(ExpandCommandTest, MoreDisksThanBuildersAreRefusedBeforeMaintenanceMode) {
    OpenDrives(Raid0());
    dialogs_.Expect([this](CDialog& d) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
        list.SetItemState(0, true);
        list.SetItemState(1, true);
        // Shrunk while the dialog is open, after two disks were selected: 2 disks against 1
        // builder is more than can be built. The question still comes first, so the refusal is the
        // second box.
        C().builders.resize(1);
        DialogDriver::PressOK(d);
    });
    boxes_.Answer(IDYES);
    Expand();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], LibraryErrorText(model::AbsResult(model::ABS_NO_FREE_SPACE)).value_or(""));
    EXPECT_TRUE(Steps({kEnterMaintenance, kBuildDrive}).empty());
}

// A failure at each step of the disks' preparation names the failing object; maintenance
// mode is always left and nothing expands.
void ExpandCommandTest::ExpectPreparationFailure(uint32_t failing, const std::vector<uint32_t>& steps,
                                                 bool readRefused) {
    const std::string uninitialised = "serial = \"RS40103\"";  // 1:3, a large disk listed first
    {
        std::string text = sim::SampleText("empty").value_or("") + Raid0();
        // Without its initialisation the disk has to be written before a drive is built on it.
        // That puts kWriteParameters among the steps and gives each stage of the preparation a
        // request that can fail.
        text.replace(text.find(uninitialised), uninitialised.size(), uninitialised + "\ninitialized = no");
        OpenLogText(text);
        dialogs_.Expect([](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
            ASSERT_GT(list.GetItemCount(), 0);
            list.SetItemState(0, true);
            DialogDriver::PressOK(d);
        });
        boxes_.Answer(IDYES);
        ASSERT_TRUE(sim::SetNextFirmwareStatus(failing, kFailed, 0));
        if (readRefused) {
            // A second failure, for reading the drive count, so that the rescan after the failed
            // step fails too. Its text must come after the first one, not in its place.
            ASSERT_TRUE(sim::SetNextFirmwareStatus(kReadDriveCount, kReadRefused, 0));
        }
        Expand();
        // Steps keeps the order of the requests with these four codes, so the comparison also
        // shows that nothing ran after the failing step except the leave.
        EXPECT_EQ(Steps({kEnterMaintenance, kWriteParameters, kBuildDrive, kLeaveMaintenance}), steps);
        ASSERT_EQ(BoxTexts().size(), readRefused ? 3u : 2u);
        EXPECT_EQ(BoxTexts()[1], LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or(""));
        if (readRefused) {
            EXPECT_EQ(BoxTexts()[2], LibraryErrorText(ctrlaccess::ControllerResult(kReadRefused)).value_or(""))
                << "the rescan after it";
        }
        EXPECT_TRUE(Steps({kFromRaid0, kMigrate, kToRaid0}).empty());
        EXPECT_EQ(ArrayOne().logicalIndices.size(), 2u);
    }
}

// No leave is expected here, as the mode was never entered.
TEST_F(ExpandCommandTest, FailingToEnterMaintenanceModeChangesNothing) {
    ExpectPreparationFailure(kEnterMaintenance, {kEnterMaintenance});
}
// The drive is not built: a disk that could not be initialised stops the preparation before the
// first builder runs.
TEST_F(ExpandCommandTest, AFailedDiskInitialisationLeavesMaintenanceMode) {
    ExpectPreparationFailure(kWriteParameters, {kEnterMaintenance, kWriteParameters, kLeaveMaintenance});
}
TEST_F(ExpandCommandTest, AFailedDriveCreationLeavesMaintenanceMode) {
    ExpectPreparationFailure(kBuildDrive, {kEnterMaintenance, kWriteParameters, kBuildDrive, kLeaveMaintenance});
}
TEST_F(ExpandCommandTest, AFailedRescanAfterAFailedDriveCreationIsShownAfterIt) {
    ExpectPreparationFailure(kBuildDrive, {kEnterMaintenance, kWriteParameters, kBuildDrive, kLeaveMaintenance}, true);
}

// Maintenance mode refused to end after the disks were made drives, or after a pass started:
// the refusal is shown as every other failure is, and the level change goes on.
void ExpandCommandTest::ExpectARefusedLeaveShown(uint32_t leavesBefore) {
    OpenDrives(Raid0());
    ChooseInDialog(1, 4);
    WatchToTheEnd();
    boxes_.Answer(IDYES);
    // `leavesBefore` leaves pass before one is refused: with 0 the refusal meets the leave after
    // the disks became drives, with 1 the leave after the pass was started.
    ASSERT_TRUE(sim::SetFirmwareStatusAfter(leavesBefore, kLeaveMaintenance, kFailed, 0));
    Expand();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{GetMessageText("M3028"),
                                        LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or("")}));
    // The pass still runs under its own progress dialog and the array gets its new level and name,
    // so a refused leave is reported without stopping the change.
    EXPECT_EQ(captions_, (std::vector<std::string>{Pass(1, 1)}));
    EXPECT_EQ(ArrayOne().record.level(), 4);
    EXPECT_EQ(ArrayOne().record.name(), "RAID4");
}
TEST_F(ExpandCommandTest, ARefusedLeaveAfterTheDisksWereMadeDrivesIsShown) { ExpectARefusedLeaveShown(0); }
TEST_F(ExpandCommandTest, ARefusedLeaveAfterThePassStartedIsShown) { ExpectARefusedLeaveShown(1); }

// A level change refused after its new disk was made a drive leaves that drive behind, as a
// console stopped at that moment does: its number and its disk's device index.
struct LeftOver {
    uint16_t number = 0;
    int32_t disk = -1;
};
// Declared ahead because Take needs the name, while the definition stands below with the cases
// that use it.
struct TakeCase;
// The request behind Remove Drive; giving it a failure status makes the controller refuse the
// removal.
constexpr uint32_t kRemoveDrive = 0x0F;
class LeftOverExpandTest : public ExpandCommandTest {
protected:
    void Take(const TakeCase& k);
    void Remove(bool refused);
    // Makes the leftover the way a real one comes about: a complete Expand whose kFromRaid0 is
    // refused after the drive was built. It opens the drives itself, so a test calls it first and
    // queues its own dialogs afterwards.
    LeftOver MakeLeftOver() {
        LeftOver made;
        OpenDrives(Raid0());
        dialogs_.Expect([&made](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
            ASSERT_GT(list.GetItemCount(), 0);
            list.SetItemState(0, true);
            // Noted before OK: once the disk belongs to a drive, it is no longer listed.
            made.disk = int32_t(list.GetItemData(0));
            DialogDriver::PressOK(d);
        });
        boxes_.Answer(IDYES);
        EXPECT_TRUE(sim::SetNextFirmwareStatus(kFromRaid0, kFailed, 0));
        Expand();
        const std::vector<int32_t> left = model::LeftOverDiskDrives(C(), 0);
        EXPECT_EQ(left.size(), 1u);
        // LeftOverDiskDrives returns indices into logicalDrives, which a rescan may renumber. The
        // drive's number is kept instead, and the drive is found by it later.
        if (!left.empty()) made.number = C().logicalDrives[size_t(left.front())].number;
        // Boxes and captions of this first run would be mixed up with those of the test itself.
        // The levels need no clearing, since the refused pass opened no progress dialog.
        boxes_.Clear();
        captions_.clear();
        return made;
    }
    // The entries of an open dialog's list: their texts and item data.
    static std::vector<std::pair<std::string, uintptr_t>> Entries(CDialog& d) {
        // Empty when the dialog has no such list, so callers test the size before they read an
        // entry.
        std::vector<std::pair<std::string, uintptr_t>> out;
        CListCtrl list;
        if (!list.Attach(d, IDC_EXPAND_LIST)) return out;
        for (int i = 0; i < list.GetItemCount(); ++i) out.emplace_back(list.GetItemText(i, 0), list.GetItemData(i));
        return out;
    }
    // Only the first line of an entry, so it is compared as a prefix; the line break keeps drive 1
    // from matching text that merely begins alike.
    static std::string EntryOf(uint16_t number) { return "Log. Drive " + std::to_string(number) + " (left over)\n"; }
    // The array lists its components by index into logicalDrives, so the number is turned into an
    // index first. A number that is not found counts as no component.
    bool IsComponent(uint16_t number) {
        const int32_t i = C().FindLogicalDrive(number);
        const std::vector<int32_t>& parts = ArrayOne().logicalIndices;
        return i >= 0 && std::find(parts.begin(), parts.end(), i) != parts.end();
    }
};

// The drive stands first in the list, said for what it is; selected it counts as a disk in
// the levels offered and in the passes, joins the array first, and no drive is built for it.
struct TakeCase {
    // The left-over drive is not counted here. With {1, 4, {4, 4}, 4} the two components, the
    // left-over drive and one disk make four, and two drives joining at RAID-4 take two passes.
    size_t disks;  // free disks selected besides
    int32_t level;
    std::vector<int> levelsWhileRunning;
    size_t components;
};
void LeftOverExpandTest::Take(const TakeCase& k) {
    {
        const LeftOver left = MakeLeftOver();
        std::vector<std::string> faults;
        bool offeredWithIt = false;
        dialogs_.Expect([&](CDialog& d) {
            const auto entries = Entries(d);
            // There must be one entry more than the disks to select: row 0 is the left-over drive
            // and the disks start at row 1.
            ASSERT_GT(entries.size(), k.disks);
            EXPECT_EQ(entries[0].first.rfind(EntryOf(left.number), 0), 0u) << entries[0].first;
            for (size_t i = 1; i < entries.size(); ++i)
                EXPECT_NE(int32_t(entries[i].second), left.disk) << "its disk is not free";
            EXPECT_NE(d.GetDlgItemText(IDC_LEFT_OVER_TEXT)
                          .find("a change that was stopped before it\nended may have left it"),
                      std::string::npos);
            EXPECT_FALSE(d.IsDlgItemEnabled(IDC_REMOVE_LEFT_OVER)) << "nothing selected to remove";
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
            list.SetItemState(0, true);
            // Taken while the left-over drive is the only entry selected, so the offer can come
            // from nothing else.
            offeredWithIt = d.IsDlgItemEnabled(IDC_EXPAND_RAID4) && d.IsDlgItemEnabled(IDC_EXPAND_RAID5) &&
                            d.GetCheckedRadio(IDC_EXPAND_RAID0) == 2;
            EXPECT_TRUE(d.IsDlgItemEnabled(IDC_REMOVE_LEFT_OVER));
            faults = guitest::DialogLayoutFaults(d, CSize{1024, 768});
            guitest::SaveShot(d, "expand_drive_left_over");
            // Row 0 stays selected, so the disks are added to the left-over drive.
            for (size_t i = 1; i <= k.disks; ++i) list.SetItemState(int(i), true);
            // RAID-5 was checked by the selection and has to go before RAID-4 is set, or both
            // would be checked at OK.
            d.CheckDlgButton(IDC_EXPAND_RAID5, 0);
            d.CheckDlgButton(k.level == 4 ? IDC_EXPAND_RAID4 : IDC_EXPAND_RAID5, 1);
            DialogDriver::PressOK(d);
        });
        for (size_t i = 0; i < k.levelsWhileRunning.size(); ++i) WatchToTheEnd();
        boxes_.Answer(IDYES);
        Expand();
        EXPECT_TRUE(offeredWithIt) << "RAID-4 and RAID-5 offered, RAID-5 checked, for the drive alone";
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3028")});
        EXPECT_EQ(captions_.size(), k.levelsWhileRunning.size());
        EXPECT_EQ(levels_, k.levelsWhileRunning);
        // The left-over drive exists already. One build more than there are disks would mean that
        // the command tried to make it again.
        EXPECT_EQ(Steps({kBuildDrive}).size(), k.disks) << "a drive built for each disk only";
        EXPECT_EQ(ArrayOne().record.level(), k.level);
        EXPECT_EQ(ArrayOne().logicalIndices.size(), k.components);
        EXPECT_TRUE(IsComponent(left.number));
        // As a component of the array the drive no longer counts as left over, so the next dialog
        // would not offer it.
        EXPECT_TRUE(model::LeftOverDiskDrives(C(), 0).empty());
    }
}
TEST_F(LeftOverExpandTest, ALeftOverDriveAloneTakesTheArrayToRaid5) { Take({0, 5, {4, 5}, 3}); }
TEST_F(LeftOverExpandTest, ALeftOverDriveAndADiskTakeTheArrayToRaid4) { Take({1, 4, {4, 4}, 4}); }

// Remove Drive takes the drive away after the question, and its disk is listed as free
// again; a removal the controller refuses is said and the drive stays listed.
void LeftOverExpandTest::Remove(bool refused) {
    {
        const LeftOver left = MakeLeftOver();
        std::vector<std::pair<std::string, uintptr_t>> after;
        dialogs_.Expect([&](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_EXPAND_LIST));
            ASSERT_GT(list.GetItemCount(), 0);
            ASSERT_EQ(list.GetItemText(0, 0).rfind(EntryOf(left.number), 0), 0u);
            list.SetItemState(0, true);
            if (refused) {
                // Set just before the click, so the status waits for this removal and no earlier
                // request can use it up.
                EXPECT_TRUE(sim::SetNextFirmwareStatus(kRemoveDrive, kFailed, 0));
            }
            d.ClickButton(IDC_REMOVE_LEFT_OVER);
            // Read while the dialog is still open: the list has to be right at once after the
            // removal, not only when the command is next started.
            after = Entries(d);
            DialogDriver::PressCancel(d);
        });
        boxes_.Answer(IDYES);
        Expand();
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts()[0], GetMessageText("M3007"));
        const bool listedAsDrive = std::any_of(
            after.begin(), after.end(), [&](const auto& e) { return e.first.rfind(EntryOf(left.number), 0) == 0; });
        // The text is tested as well as the data, because the data of a left-over entry is not a
        // device index and must not be compared as one.
        const bool listedAsDisk = std::any_of(after.begin(), after.end(), [&](const auto& e) {
            return e.first.find("(left over)") == std::string::npos && int32_t(e.second) == left.disk;
        });
        EXPECT_EQ(listedAsDrive, refused);
        EXPECT_EQ(listedAsDisk, !refused);
        // Asked of the rescanned model, so a drive that merely vanished from the list would not
        // pass as removed.
        EXPECT_EQ(C().FindLogicalDrive(left.number) >= 0, refused);
        if (refused) {
            ASSERT_EQ(BoxTexts().size(), 2u);
            EXPECT_EQ(BoxTexts()[1], LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or(""));
        } else {
            EXPECT_EQ(BoxTexts().size(), 1u);
        }
        EXPECT_EQ(ArrayOne().logicalIndices.size(), 2u) << "the array is as it was";
    }
}
TEST_F(LeftOverExpandTest, ARemovedLeftOverDriveGivesItsDiskBack) { Remove(false); }
TEST_F(LeftOverExpandTest, ARefusedRemovalKeepsTheDriveListed) { Remove(true); }

// Each row gives the present level, whether the components are RAID-1 drives, the number of disks
// selected and the controller's flags. The offer lists RAID-0, RAID-4, RAID-5 and RAID-10 in that
// order; `first` is the level to check, -1 when nothing is offered.
TEST(ExpandPlan, LevelOfferTable) {
    struct Case {
        int32_t level;
        bool mirrored;
        size_t selected;
        uint8_t flags;
        LevelOffer offer;
        int32_t first;
    };
    const uint8_t all = 0x33;
    // The first rows leave the flags full and vary the array; the later ones narrow them. Against
    // a full set, 0x31 loses RAID-10 for the mirrored array, 0x30 loses RAID-0 for RAID-4, and
    // 0x10 loses RAID-5 for the array that has a disk selected. RAID-5 is preferred to RAID-4, and
    // both to RAID-0.
    for (const Case& c :
         {Case{4, false, 0, all, {true, false, true, false}, 5}, Case{4, false, 2, all, {false, true, true, false}, 5},
          Case{5, false, 0, all, {true, true, false, false}, 4}, Case{5, false, 1, all, {false, true, true, false}, 5},
          Case{10, true, 0, all, {true, false, false, false}, 0}, Case{10, true, 1, all, {}, -1},
          Case{0, false, 0, all, {}, -1}, Case{0, false, 1, all, {false, true, true, false}, 5},
          Case{0, true, 0, all, {false, false, false, true}, 10}, Case{0, true, 0, 0x31, {}, -1},
          Case{4, false, 0, 0x30, {false, false, true, false}, 5},
          Case{5, false, 1, 0x10, {false, true, false, false}, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.level << " " << c.mirrored << " " << c.selected << " " << int(c.flags));
        EXPECT_EQ(OfferedLevels(c.flags, c.level, c.mirrored, c.selected), c.offer);
        EXPECT_EQ(FirstOfferedLevel(c.offer), c.first);
    }
}

TEST(ExpandPlan, ComponentCapacityNeverDividesByZero) {
    // At level 5 one component is taken off first, 3000 / (4 - 1) = 1000, while level 4 divides by
    // the count as given, 3000 / 3 = 1000. Counts that leave nothing to divide by, such as 1 or 0
    // at level 5, return the whole capacity.
    EXPECT_EQ(ComponentCapacity(5, 4, 3000), 1000u);
    EXPECT_EQ(ComponentCapacity(4, 3, 3000), 1000u);
    EXPECT_EQ(ComponentCapacity(0, 0, 3000), 3000u);
    EXPECT_EQ(ComponentCapacity(5, 1, 3000), 3000u);
    EXPECT_EQ(ComponentCapacity(5, 0, 3000), 3000u);
}

// An uninitialised disk loses 66736 sectors to its initialisation, and one smaller than that
// offers nothing.
TEST(FreeDisks, UsableCapacityAllowsForTheInitialisation) {
    struct Case {
        uint32_t capacity;
        bool initialised;
        uint32_t usable;
    };
    for (const Case& c :
         {Case{100000, true, 100000}, Case{166736, false, 100000}, Case{66736, false, 0}, Case{1000, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.capacity << " " << c.initialised);
        model::CDevice disk;
        // The fields are set by offset: the logical drive at 36, where 0xFFFF means none, the
        // capacity at 40, readiness at 46 and the initialisation at 47. IsFreeDisk needs the first
        // and third, UsableCapacity the other two.
        disk.params.SetU32(36, 0xFFFF);
        disk.params.SetU32(40, c.capacity);
        disk.params.SetU8(46, 1);
        disk.params.SetU8(47, c.initialised ? 1 : 0);
        EXPECT_EQ(UsableCapacity(disk), c.usable);
        // Holds even for the disks that offer 0 sectors: being free says nothing about size, which
        // the dialogs test separately.
        EXPECT_TRUE(IsFreeDisk(disk));
        // Only the drive number changes, so the next check fails for that reason alone.
        disk.params.SetU32(36, 3);
        EXPECT_FALSE(IsFreeDisk(disk)) << "a disk of a drive";
    }
}

}  // namespace
}  // namespace guiconsole
