// The Disk commands of the physical window against the simulated machine: which commands each
// disk offers, the transfer parameters written, format and the surface check.

#include <cctype>

#include "guiconsole/physical/phys_disk_rules.h"
#include "guiconsole/physical/phys_drive_dlgs.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/progress_dlg.h"
#include "guiconsole/testing/phys_commands_fixture.h"
#include "simulator/controller_ports.h"

namespace guiconsole {
namespace {

using testing::PhysCommandsTest;

// The sum is 104, so the first data byte of a driver request is input[104]. The format test checks
// that the request is longer than this before it reads that byte.
constexpr size_t kData = 28 + 76;  // the data block's place in the driver buffer

// One state of the machine and the commands it should offer. The seven flags follow the order of
// kDiskCommands position by position, so a change to one list must be made in the other and in the
// loop bound of the test.
struct RuleCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;  // of the default machine text
    int channel, id;
    bool checkRunning;
    // ScsiParameters, Format, CheckSurface, Deinitialize, Progress, Lock, Unlock
    std::array<bool, 7> enabled;
};

// Read in step with RuleCase::enabled: position 1 here is Format, and enabled[1] says whether
// Format is offered.
const UINT kDiskCommands[] = {ID_PHYS_SCSI_PARAMETERS,   ID_PHYS_FORMAT_DISK,   ID_PHYS_CHECK_SURFACE,
                              ID_PHYS_DEINITIALIZE_DISK, ID_PHYS_DISK_PROGRESS, ID_PHYS_LOCK_DISK,
                              ID_PHYS_UNLOCK_DISK};

// Opens a section of the machine text; the rows add one key line under it, such as "removable =
// 0x05". The newline at the end keeps that key off the header's line.
const std::string kFreeDiskState = "[device_state 0 0 4]\n";

// Disk 0:5 is free and disk 0:0 belongs to a logical drive. Progress is expected in just the two
// rows that start a check. The last row repeats the held-elsewhere state with firmware 0x021D,
// whose low byte is 29 and so below x.30, and the disk then offers the same commands as a plain
// free one.
const RuleCase kRuleCases[] = {
    {"free disk", {}, 0, 5, false, {true, true, true, true, false, false, false}},
    {"disk of a logical drive", {}, 0, 0, false, {true, false, false, false, false, false, false}},
    {"not initialised",
     {{"serial = \"RS40005\"", "serial = \"RS40005\"\ninitialized = no"}},
     0,
     5,
     false,
     {true, true, true, false, false, false, false}},
    {"removable, lock open",
     {{"", kFreeDiskState + "removable = 0x05\n"}},
     0,
     5,
     false,
     {false, false, false, false, false, true, false}},
    {"removable, locked",
     {{"", kFreeDiskState + "removable = 0x01\n"}},
     0,
     5,
     false,
     {true, true, true, true, false, false, true}},
    {"surface check running", {}, 0, 5, true, {true, false, true, true, true, false, false}},
    {"write protected",
     {{"", kFreeDiskState + "write_protected = yes\n"}},
     0,
     5,
     false,
     {true, false, false, false, false, false, false}},
    // From x.30 the usage record tells a disk another controller holds (bytes 4 and 6 set).
    {"x.30 usage, held elsewhere",
     {{"", kFreeDiskState + "used_elsewhere = yes\n"}},
     0,
     5,
     false,
     {false, false, false, false, false, false, false}},
    {"x.30 usage, held elsewhere, check running",
     {{"", kFreeDiskState + "used_elsewhere = yes\n"}},
     0,
     5,
     true,
     {false, false, false, false, true, false, false}},
    {"below x.30 the usage is not asked",
     {{"firmware_version = 0x0221", "firmware_version = 0x021D"}, {"", kFreeDiskState + "used_elsewhere = yes\n"}},
     0,
     5,
     false,
     {true, true, true, true, false, false, false}},
};

class DiskRules : public PhysCommandsTest, public ::testing::WithParamInterface<RuleCase> {};

// Loads the edited machine, selects the disk, puts it into the state of the row and compares the
// enabled state of the commands. The Admin flag is on for the comparison, because Format would
// otherwise be off in all rows and its rule would go unchecked.
TEST_P(DiskRules, CommandsFollowTheDiskState) {
    const RuleCase& c = GetParam();
    OpenText(Edited("default", c.edits));
    AdminSwitch = 1;
    Select(ITEM_DEVICE, c.channel, c.id);
    model::CDevice* d = doc_->SelectedDevice();
    ASSERT_NE(d, nullptr);
    // The check is started on the device itself, not through the menu command, so no question box
    // or progress dialog has to be answered here.
    if (c.checkRunning) {
        model::SurfaceCheckProgress start;
        start.mode = model::SURFACE_START;
        ASSERT_TRUE(d->CheckSurface(start));
    }
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Enabled(kDiskCommands[i]), c.enabled[i]) << kDiskCommands[i];
    EXPECT_FALSE(Enabled(ID_PHYS_HOT_PLUG_REMOVE_DISK)) << "never offered";
    AdminSwitch = 0;
    EXPECT_FALSE(Enabled(ID_PHYS_FORMAT_DISK)) << "Format needs the Admin flag";
}

// GoogleTest takes only letters, digits and underscores in a parameter name, so the rest is
// dropped: "removable, locked" becomes "removablelocked". Names must be unique within the suite,
// so two rows may not differ in punctuation or spaces alone.
INSTANTIATE_TEST_SUITE_P(States, DiskRules, ::testing::ValuesIn(kRuleCases), [](const auto& paramInfo) {
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* p = paramInfo.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// Pins the rate for pairs of chip code and list index. The last four rows cover unusual input:
// indexes 7 and -1 on chip 4 both give 2500, and chips 10 and 33 give 160000, the rate chip 8 has
// at index 0.
TEST(SyncRateTable, ByChipCodeAndIndex) {
    struct Case {
        uint8_t chip;
        int index;
        uint32_t rate;
    };
    const Case cases[] = {{0, 0, 10000},  {3, 3, 4000},  {4, 2, 5000}, {5, 0, 20000}, {6, 1, 20000},   {7, 0, 80000},
                          {8, 0, 160000}, {9, 3, 20000}, {4, 7, 2500}, {4, -1, 2500}, {10, 2, 160000}, {33, 0, 160000}};
    // The chip is printed as an int because a uint8_t would go to the stream as a character.
    for (const Case& c : cases) EXPECT_EQ(SyncRateOf(c.chip, c.index), c.rate) << int(c.chip) << "/" << c.index;
}

// The settings dialog of the selected disk answered with a rate index and all checks set.
void ChooseParameters(DialogDriver& dialogs, int rateIndex) {
    // Expect stores the handler for a dialog that opens later, so this must be called before the
    // command is sent. The index is captured by value since the handler runs after this function
    // has returned.
    dialogs.Expect([rateIndex](CDialog& d) {
        d.SetCurSel(IDC_DRIVE_RATE, rateIndex);
        for (UINT id : {IDC_DRIVE_SYNC, IDC_DRIVE_DISCONNECT, IDC_DRIVE_TAGGED, IDC_DRIVE_READ_CACHE})
            d.CheckDlgButton(id, 1);
        // Write cache is the one check cleared, so that byte 56 of the parameter record has to
        // show bit 0x20 without bit 0x08.
        d.CheckDlgButton(IDC_DRIVE_WRITE_CACHE, 0);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
}

// The chip is a line of machine text that replaces "chip = 7". The rate is the number expected in
// the parameter record, and rateText is a piece of what the information dialog shows for it.
struct RateCase {
    const char* chip;
    int index;
    uint32_t rate;
    const char* rateText;
};

class DiskParameters : public PhysCommandsTest, public ::testing::WithParamInterface<RateCase> {};

// Follows a setting all the way round: the dialog is answered, the controller rescanned, the
// parameter record compared, and the rate read back through the information dialog. Index 2 on
// chip 4 must arrive as 5000, as in the SyncRateTable test.
TEST_P(DiskParameters, AreWrittenInTheOrderTheyAreEntered) {
    const RateCase& c = GetParam();
    OpenText(Edited("default", {{"chip = 7", c.chip}}));
    Select(ITEM_DEVICE, 0, 5);
    // The position in the device array is kept instead of a pointer, so the disk can be looked up
    // again after the rescan even if the device objects were replaced.
    const int32_t device = doc_->SelectedItem()->index;
    ChooseParameters(dialogs_, c.index);
    Send(ID_PHYS_SCSI_PARAMETERS);
    EXPECT_TRUE(boxes_.Boxes().empty()) << "an initialised disk asks nothing";
    ASSERT_TRUE(SelectedController->Rescan());
    const model::CDevice& d = SelectedController->devices[size_t(device)];
    EXPECT_EQ(d.params.U32(28), c.rate);
    EXPECT_EQ(d.params.U8(53), 1) << "sync transfer";
    EXPECT_EQ(d.params.U8(54), 1) << "disconnect";
    EXPECT_EQ(d.params.U8(55), 1) << "tagged queues";
    // The mask 0x28 is 0x20 (read cache) plus 0x08 (write cache); the other bits of the byte are
    // left out of the comparison.
    EXPECT_EQ(d.params.U8(56) & 0x28, 0x20) << "read cache on, write cache off";
    std::string rate;
    // Queued before DoModal, which runs the handler and returns once EndDialog is called. The text
    // is copied out while the dialog is still open.
    dialogs_.Expect([&](CDialog& dlg) {
        rate = dlg.GetDlgItemText(IDC_INFO_SYNC_RATE);
        dlg.EndDialog(IDOK);
    });
    CPhysDriveInfoDlg info(device);
    info.DoModal();
    EXPECT_NE(rate.find(c.rateText), std::string::npos) << rate;
}

INSTANTIATE_TEST_SUITE_P(Chips, DiskParameters,
                         ::testing::Values(RateCase{"chip = 4", 2, 5000, "5"}, RateCase{"chip = 8", 0, 160000, "160"}));

// One setting changed in the dialog, the others as it shows them: the disk keeps its
// transfer rate (80000 kB/s in the machine) and only that setting changes.
struct OneSettingCase {
    const char* what;
    UINT check;
    size_t at;     // the byte of the parameter record
    uint8_t mask;  // its bits the check stands for
};
// Read cache and write cache share byte 56, which is why a row needs a mask as well as an offset.
const OneSettingCase kOneSetting[] = {
    {"disconnect", IDC_DRIVE_DISCONNECT, 54, 0x01},
    {"read cache", IDC_DRIVE_READ_CACHE, 56, 0x20},
    {"write cache", IDC_DRIVE_WRITE_CACHE, 56, 0x08},
    {"tagged queues", IDC_DRIVE_TAGGED, 55, 0x01},
};

class OneSetting : public PhysCommandsTest, public ::testing::WithParamInterface<OneSettingCase> {};

// Flips one check from whatever the dialog shows, presses OK and rescans. The rate list is not
// touched by the handler, so a dialog that preselected the wrong rate would write it back and fail
// the comparison with 80000.
TEST_P(OneSetting, KeepsTheTransferRate) {
    const OneSettingCase& k = GetParam();
    Open();
    Select(ITEM_DEVICE, 0, 5);
    const int32_t device = doc_->SelectedItem()->index;
    const model::CDevice& before = SelectedController->devices[size_t(device)];
    ASSERT_EQ(before.params.U32(28), 80000u);
    // Taken as a value before the command is sent, since the reference points into the device
    // array that the command and the rescan may change.
    const bool was = (before.params.U8(k.at) & k.mask) != 0;
    dialogs_.Expect([&](CDialog& d) {
        d.CheckDlgButton(k.check, d.IsDlgButtonChecked(k.check) ? 0 : 1);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    Send(ID_PHYS_SCSI_PARAMETERS);
    EXPECT_TRUE(boxes_.Boxes().empty());
    ASSERT_TRUE(SelectedController->Rescan());
    const model::CDevice& d = SelectedController->devices[size_t(device)];
    EXPECT_EQ(d.params.U32(28), 80000u) << "the rate as it was";
    EXPECT_EQ((d.params.U8(k.at) & k.mask) != 0, !was) << "the setting changed";
}

INSTANTIATE_TEST_SUITE_P(Setters, OneSetting, ::testing::ValuesIn(kOneSetting), [](const auto& paramInfo) {
    std::string name;
    for (const char* c = paramInfo.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

TEST_F(PhysCommandsTest, AnUninitialisedDiskAsksFirstAndNoChangesNothing) {
    OpenText(Edited("default", {{"serial = \"RS40005\"", "serial = \"RS40005\"\ninitialized = no"}}));
    Select(ITEM_DEVICE, 0, 5);
    ChooseParameters(dialogs_, 1);
    boxes_.Answer(IDNO);
    // Cleared after the machine is open and the disk selected, so the journal holds just what the
    // command sends. The dialog handler presses OK, which leaves the No at M3002 as the answer
    // that must hold the write back.
    ClearJournal();
    Send(ID_PHYS_SCSI_PARAMETERS);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3002")});
    EXPECT_TRUE(Requests(0x20000002).empty()) << "nothing written";
}

TEST_F(PhysCommandsTest, FormatKeepsTheDefectListWhenAskedSo) {
    Open();
    AdminSwitch = 1;
    Select(ITEM_DEVICE, 0, 5);
    // Answers are used in the order they are queued: No goes to M3003, Yes to M3004. M2003 comes
    // up afterwards and needs no answer of its own.
    boxes_.Answer(IDNO);   // keep the grown defect list
    boxes_.Answer(IDYES);  // destroy the data
    ClearJournal();
    Send(ID_PHYS_FORMAT_DISK);
    AdminSwitch = 0;
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{GetMessageText("M3003"), GetMessageText("M3004"), GetMessageText("M2003")}));
    const auto sent = Requests(0x20000012);
    // Asserted, not expected, because the lines below index the first request and then its data.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].ok);
    ASSERT_GT(sent[0].input.size(), kData);
    EXPECT_EQ(sent[0].input[kData], 0) << "flag 0: the list stays";
    EXPECT_EQ(doc_->SelectedDevice()->params.U8(47), 0) << "the disk was refreshed: no longer initialised";

    // No at the second question formats nothing.
    boxes_.Clear();
    boxes_.Answer(IDYES);
    boxes_.Answer(IDNO);
    ClearJournal();
    Send(ID_PHYS_FORMAT_DISK);
    EXPECT_TRUE(Requests(0x20000012).empty());
}

// Covers both outcomes of the command. In the first half the check finishes at a timer tick and
// M5004 appears; in the second a check is already running, so the question is followed by an error
// box and the number of dialogs seen stays the same.
TEST_F(PhysCommandsTest, CheckSurfaceRunsToItsEndOrReportsTheRunningOne) {
    Open();
    ASSERT_TRUE(sim::SetVirtualClock(2'000'000));
    Select(ITEM_DEVICE, 0, 5);
    boxes_.Answer(IDYES);
    dialogs_.Expect([](CDialog& d) {
        EXPECT_EQ(d.TemplateId(), IDD_PROGRESS);
        // With the virtual clock the test does not wait: 600 in one step carries the check past
        // its end, and the next tick notices. The handler presses no button, so the dialog has to
        // close by itself. The tests below advance by 2 or 3 to stay inside a running check.
        ASSERT_TRUE(sim::AdvanceClock(600));
        d.FireTimer(PROGRESS_TIMER_ID);
    });
    Send(ID_PHYS_CHECK_SURFACE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3004"), GetMessageText("M5004")}));

    // A check already running: the library's error, and no dialog.
    model::SurfaceCheckProgress start;
    start.mode = model::SURFACE_START;
    ASSERT_TRUE(doc_->SelectedDevice()->CheckSurface(start));
    boxes_.Clear();
    boxes_.Answer(IDYES);
    const size_t seen = dialogs_.Seen().size();
    Send(ID_PHYS_CHECK_SURFACE);
    // Box 0 is the M3004 question answered with Yes, box 1 the error; the count is asserted before
    // box 1 is read.
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    EXPECT_NE(boxes_.Boxes()[1].text, GetMessageText("M5004"));
    EXPECT_EQ(dialogs_.Seen().size(), seen);
}

// The free disk 0:5 once its controller answers again: a controller that stopped answering is
// opened anew, its disks other objects.
model::CDevice* FreeDiskAnsweringAgain() {
    // The selection can be empty even after a rescan that reports success, so both are checked
    // before the controller is used.
    if (!RescanSelectedController(false) || !SelectedController) return nullptr;
    // The arguments are channel 0, id 5 and LUN 0, and a negative result means not found. The
    // pointer returned below leads into the controller's device array, so fetch it again after
    // another rescan.
    const int32_t disk = SelectedController->FindDevice(0, 5, 0);
    return disk < 0 ? nullptr : &SelectedController->devices[size_t(disk)];
}

// The controller taken off its port while its surface check runs: the window says that it does
// not answer, never that the disk has surface errors; the check goes on on the controller.
TEST_F(PhysCommandsTest, ASurfaceCheckWhoseControllerLeavesIsNotReportedAsFailed) {
    Open();
    ASSERT_TRUE(sim::SetVirtualClock(2'000'000));
    Select(ITEM_DEVICE, 0, 5);
    boxes_.Answer(IDYES);
    bool closed = false;
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::AdvanceClock(3));
        d.FireTimer(PROGRESS_TIMER_ID);
        ASSERT_TRUE(d.IsOpen());
        ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
        ASSERT_TRUE(sim::AdvanceClock(1));
        d.FireTimer(PROGRESS_TIMER_ID);
        closed = !d.IsOpen();
    });
    Send(ID_PHYS_CHECK_SURFACE);
    EXPECT_TRUE(closed);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3004"), "The controller does not answer."}));
    // The controller has to be back on its port before it can be asked whether the check still
    // runs.
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    model::CDevice* disk = FreeDiskAnsweringAgain();
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(SurfaceCheckRuns(*disk)) << "the check was stopped";
}

// Check Surface, Close, then Progress Information: however the second dialog ends while the
// check has not finished, "finished without errors" is never said and a Cancel stops it.
struct UnfinishedCheckCase {
    const char* what;
    bool failBeforeOpening;  // the controller stops answering before the dialog opens
    bool failTick;           // ... or at a tick of the open dialog
    bool cancel;             // Cancel ends the dialog
    bool runsAfter;          // the check still runs on the controller afterwards
};

// Cancel is the one ending that stops the check. In the two rows where the controller falls
// silent, the dialog must leave the check running.
const UnfinishedCheckCase kUnfinishedChecks[] = {
    {"Cancel", false, false, true, false},
    {"a tick the controller does not answer", false, true, false, true},
    {"opened while the controller does not answer", true, false, false, true},
};

class UnfinishedCheck : public PhysCommandsTest, public ::testing::WithParamInterface<UnfinishedCheckCase> {};

// Uses two dialogs in turn: the first starts the check and is left with Close, the second is
// opened by Progress Information and ends as the row says. The state of the check is then read
// from the controller, not from the window.
TEST_P(UnfinishedCheck, IsNeverReportedAsPassed) {
    const UnfinishedCheckCase& k = GetParam();
    {
        Open();
        ASSERT_TRUE(sim::SetVirtualClock(2'000'000));
        Select(ITEM_DEVICE, 0, 5);
        boxes_.Answer(IDYES);
        dialogs_.Expect([](CDialog& d) {
            ASSERT_TRUE(sim::AdvanceClock(2));
            d.FireTimer(PROGRESS_TIMER_ID);
            d.ClickButton(IDC_PROGRESS_CLOSE);
        });
        Send(ID_PHYS_CHECK_SURFACE);
        ASSERT_TRUE(Enabled(ID_PHYS_DISK_PROGRESS)) << "Close leaves the check running";

        const sim::DriverFault silent{sim::DriverFaultKind::FailCall, 1000};
        if (k.failBeforeOpening) {
            ASSERT_TRUE(sim::InjectDriverFault(silent));
        }
        // A row that fails at a tick injects the fault here, after the dialog has opened, while
        // the other failing row has injected it before the command was sent.
        dialogs_.Expect([&](CDialog& d) {
            ASSERT_TRUE(sim::AdvanceClock(3));
            if (k.failTick) {
                ASSERT_TRUE(sim::InjectDriverFault(silent));
            }
            d.FireTimer(PROGRESS_TIMER_ID);
            // The tick may already have ended the dialog, so Cancel is pressed only while it is
            // open.
            if (k.cancel && d.IsOpen()) DialogDriver::PressCancel(d);
        });
        Send(ID_PHYS_DISK_PROGRESS);
        // Faults must be gone before the disk is looked up again, or the rescan would meet them
        // too.
        ASSERT_TRUE(sim::ClearFaults());
        // The boxes are not cleared between the two commands, so this covers the texts of both.
        for (const std::string& text : BoxTexts()) EXPECT_NE(text, GetMessageText("M5004"));
        model::CDevice* disk = FreeDiskAnsweringAgain();
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(SurfaceCheckRuns(*disk), k.runsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, UnfinishedCheck, ::testing::ValuesIn(kUnfinishedChecks), [](const auto& paramInfo) {
    std::string name;
    for (const char* c = paramInfo.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

}  // namespace
}  // namespace guiconsole
