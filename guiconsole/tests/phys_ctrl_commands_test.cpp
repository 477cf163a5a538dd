// The controller and channel commands of the physical window against the simulated machine:
// what each writes reads back after a refresh, and every failure is shown.

#include <filesystem>
#include <fstream>

#include "guiconsole/channel_dlgs.h"
#include "guiconsole/ctrl_info_dlg.h"
#include "guiconsole/ctrl_settings_dlg.h"
#include "guiconsole/hot_plug_dlgs.h"
#include "guiconsole/message_table.h"
#include "guiconsole/tests/phys_commands_fixture.h"
#include "platform/gui/file_dialog.h"
#include "platform/machine/run_program.h"

namespace guiconsole {
namespace {

using testing::PhysCommandsTest;

// Status handed to SetNextFirmwareStatus to make one firmware request come back as failed.
constexpr uint16_t kRefused = 0xFFF1;

// ---- Controller Settings ----

TEST_F(PhysCommandsTest, ControllerSettingsAreWrittenAndReadBack) {
    Open();
    Select(ITEM_CONTROLLER);
    EXPECT_TRUE(Enabled(ID_PHYS_CONTROLLER_SETTINGS));
    bool advancedEnabled = true;
    // Runs one full round: the dialog script is queued before the command is sent, because the
    // script acts while the dialog is open. The argument is the zero-based button within the BIOS
    // group; the other choices stay the same in each round.
    auto choose = [&](int bios) {
        dialogs_.Expect([&, bios](CDialog& d) {
            advancedEnabled = d.IsDlgItemEnabled(IDC_ADVANCED);
            d.SetCheckedRadio(IDC_CACHE_OFF, 0);
            d.SetCheckedRadio(IDC_DELAYED_OFF, 0);
            d.SetCheckedRadio(IDC_BIOS_REMOVED, bios);
            d.SetCheckedRadio(IDC_WARN_ALL, 1);
            d.SetCheckedRadio(IDC_MEMTEST_NONE, 2);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        // Emptied for each round, so the box checks after a call cover that call alone.
        boxes_.Clear();
        Send(ID_PHYS_CONTROLLER_SETTINGS);
        // Reads the controller again, so the checks below see what it stored and not what the
        // dialog left in memory.
        EXPECT_TRUE(SelectedController->Refresh());
    };
    choose(1);
    EXPECT_FALSE(advancedEnabled) << "greyed without the Advanced flag";
    EXPECT_TRUE(boxes_.Boxes().empty());
    const model::SettingsBlock& s = SelectedController->settings;
    EXPECT_EQ(s.biosMode(), 1);
    EXPECT_EQ(s.biosWarningLevel(), 1);
    EXPECT_EQ(s.memoryTest(), 2);
    EXPECT_EQ(SelectedController->cacheOn, 0u);
    EXPECT_EQ(SelectedController->delayedWrite, 0u);
    EXPECT_TRUE(SelectedController->flags & model::CONTROLLER_CONFIG_CHANGED);

    choose(0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5027")}) << "Removed warns, then writes";
    EXPECT_EQ(SelectedController->settings.biosMode(), 0);

    choose(2);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(SelectedController->settings.biosMode(), 3) << "Disabled goes out as 3";
    // The way back is checked too: stored mode 3 must show as button 2. The start value -1 matches
    // no button, so a dialog that never opened fails the check.
    int shown = -1;
    dialogs_.Expect([&](CDialog& d) {
        shown = d.GetCheckedRadio(IDC_BIOS_REMOVED);
        DialogDriver::PressCancel(d);
    });
    // The earlier rounds sent their own writes. Clearing here means that any 0x2B request found
    // afterwards came from the cancelled dialog.
    ClearJournal();
    Send(ID_PHYS_CONTROLLER_SETTINGS);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Requests(0x2B).empty()) << "Cancel writes nothing";
}

TEST_F(PhysCommandsTest, ControllerSettingsDialogGreysWhatTheControllerCannotTake) {
    Open();
    // A global switch, so it is put back to 0 after the dialog closes; the test above expects the
    // Advanced button greyed without it.
    AdvancedSwitch = 1;
    // Changes only the settings held in memory. 0x50001 is one below 0x50002, the first version
    // that offers more than two BIOS drives, so both drive buttons must be greyed.
    SelectedController->settings.SetU32(4, 0x50001);
    SelectedController->settings.SetU8(12, 7);    // a BIOS mode no button shows
    SelectedController->settings.SetU8(100, 9);   // and a memory test
    // Built directly instead of through the menu command, so that its members and byte methods can
    // still be examined after DoModal returns.
    CCtrlSettingsDlg dialog;
    // Each start value is the opposite of, or differs from, the expected one, so a script that
    // never ran cannot pass.
    bool drives2 = true, drives7 = true, advanced = false;
    int bios = 0, memory = 0;
    dialogs_.Expect([&](CDialog& d) {
        drives2 = d.IsDlgItemEnabled(IDC_BIOS_DRIVES_2);
        drives7 = d.IsDlgItemEnabled(IDC_BIOS_DRIVES_7);
        advanced = d.IsDlgItemEnabled(IDC_ADVANCED);
        bios = d.GetCheckedRadio(IDC_BIOS_REMOVED);
        memory = d.GetCheckedRadio(IDC_MEMTEST_NONE);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    AdvancedSwitch = 0;
    EXPECT_FALSE(drives2);
    EXPECT_FALSE(drives7);
    EXPECT_TRUE(advanced);
    // -1 means that no button of the group is checked, as neither 7 nor 9 has one.
    EXPECT_EQ(bios, -1);
    EXPECT_EQ(memory, -1);
    EXPECT_EQ(dialog.m_biosDrives, 0) << "two drives below settings version 0x50002";
    // OK was pressed with no button checked. Storing that -1 as a byte would give 0xFF and
    // overwrite a mode the dialog merely cannot show, so the byte must come from the settings: 7
    // in, 7 out.
    EXPECT_EQ(dialog.BiosModeByte(*SelectedController), 7) << "the value read stays, not 0xFF";
    EXPECT_EQ(dialog.MemoryTestByte(*SelectedController), 9);
}

// ---- Controller information ----

TEST_F(PhysCommandsTest, DoubleClickOnTheControllerOpensItsInformation) {
    Open();
    // Texts are copied out inside the script, since the controls can be read only while the dialog
    // is open.
    std::string type, features, bios, drives;
    dialogs_.Expect([&](CDialog& d) {
        EXPECT_EQ(d.TemplateId(), IDD_CTRL_INFO);
        type = d.GetDlgItemText(IDC_CTRL_TYPE);
        features = d.GetDlgItemText(IDC_CTRL_FEATURES);
        bios = d.GetDlgItemText(IDC_CTRL_BIOS);
        drives = d.GetDlgItemText(IDC_CTRL_BIOS_DRIVES);
        d.EndDialog(IDOK);
    });
    view_->OnLButtonDblClk(0, IconMiddle(size_t(ItemOf(ITEM_CONTROLLER))));
    EXPECT_EQ(type, "RS6120");
    // The space at the end belongs to the expected text: each feature name is followed by one.
    EXPECT_EQ(features, "Chaining RAID-0 RAID-1 RAID-4 RAID-5 RAID-10 ");
    EXPECT_EQ(bios, "Removed");
    // Either drive count is accepted; the test does not depend on which one the sample machine
    // has.
    EXPECT_TRUE(drives == "2" || drives == "7");
}

// ---- Save Information, Silence ----

TEST_F(PhysCommandsTest, SaveInformationWritesTheReportOrSaysWhyNot) {
    Open();
    Select(ITEM_CONTROLLER);
    FileDialogScript files;
    const auto path = root_.Path() / "info.txt";
    // Queued before the command, which asks for the file name while it runs.
    files.Answer(path.string());
    Send(ID_PHYS_SAVE_INFORMATION);
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].defaultExt, "txt");
    EXPECT_EQ(files.Requests()[0].initialName, "noxsave");
    EXPECT_EQ(files.Requests()[0].filter, "Text Files (*.txt)|*.txt||");
    std::ifstream in(path);
    std::string first;
    // The first line is enough to show that the report was written to the chosen path.
    std::getline(in, first);
    EXPECT_NE(first.find("Varno(r) Zarvex Plus - Version 3.01"), std::string::npos) << first;
    EXPECT_TRUE(boxes_.Boxes().empty());

    // The parent folder does not exist, so the file cannot be opened. The box list was found empty
    // just above, so the single box counted below belongs to this save.
    files.Answer((root_.Path() / "no such folder" / "info.txt").string());
    Send(ID_PHYS_SAVE_INFORMATION);
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "a report that cannot be written is reported";
}

TEST_F(PhysCommandsTest, SilenceOnlyWhileTheAlarmSoundsAndOnlyAfterItStopped) {
    Open();
    ASSERT_TRUE(SelectedController->SetAlarm(false));
    EXPECT_FALSE(Enabled(ID_PHYS_SILENCE_ALARM)) << "the alarm is off, whatever is selected";
    ASSERT_TRUE(SelectedController->SetAlarm(true));
    // A disk is selected instead of the controller, to show that the command follows the alarm
    // state and not the selection.
    Select(ITEM_DEVICE, 0, 5);
    EXPECT_TRUE(Enabled(ID_PHYS_SILENCE_ALARM));

    // A refused request is reported, and M2008 does not claim the alarm is off.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x17, kRefused, 0));
    Send(ID_PHYS_SILENCE_ALARM);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text, GetMessageText("M2008"));
    // Starts as the opposite of what is expected, so a GetAlarm that left it untouched would fail
    // the check. It is true when read again at the end, where false is expected.
    bool on = false;
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_TRUE(on);
    // The next check compares the whole list, so the box of the refused attempt has to go first.
    boxes_.Clear();
    Send(ID_PHYS_SILENCE_ALARM);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M2008")});
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_FALSE(on);
}

}  // namespace
}  // namespace guiconsole
