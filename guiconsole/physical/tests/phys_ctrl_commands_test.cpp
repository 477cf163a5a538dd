// The controller and channel commands of the physical window against the simulated machine:
// what each writes reads back after a refresh, and every failure is shown.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "guiconsole/physical/channel_dlgs.h"
#include "guiconsole/physical/ctrl_info_dlg.h"
#include "guiconsole/physical/ctrl_settings_dlg.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/testing/phys_commands_fixture.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/time_text.h"
#include "platform/machine/file_size_limit.h"
#include "platform/machine/run_program.h"

namespace guiconsole {
namespace {

using testing::PhysCommandsTest;

// Status the simulator is told to return for one coming request, to make that request fail.
constexpr uint16_t kRefused = 0xFFF1;

// ---- Controller Settings ----

TEST_F(PhysCommandsTest, ControllerSettingsAreWrittenAndReadBack) {
    Open();
    Select(ITEM_CONTROLLER);
    EXPECT_TRUE(Enabled(ID_PHYS_CONTROLLER_SETTINGS));
    // Starts as the opposite of what is expected, so the check fails if the script never sets it.
    bool advancedEnabled = true;
    // One round through the dialog: press the given BIOS button along with fixed choices for the
    // rest, send the command, then read the settings back. The radio values are indexes within
    // their groups, so BIOS 0 is Removed.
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
        // Leaves only this round's messages for the checks that follow each call.
        boxes_.Clear();
        Send(ID_PHYS_CONTROLLER_SETTINGS);
        // The checks must see what the controller stored, not what the dialog left in memory.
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
    // Button 2 is stored as 3, so index and stored value differ here. Reopening the dialog below
    // must turn 3 back into button 2.
    EXPECT_EQ(SelectedController->settings.biosMode(), 3) << "Disabled goes out as 3";
    int shown = -1;
    dialogs_.Expect([&](CDialog& d) {
        shown = d.GetCheckedRadio(IDC_BIOS_REMOVED);
        DialogDriver::PressCancel(d);
    });
    // The earlier rounds wrote settings, so their requests are dropped before Cancel is tested.
    ClearJournal();
    Send(ID_PHYS_CONTROLLER_SETTINGS);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Requests(0x2B).empty()) << "Cancel writes nothing";
}

TEST_F(PhysCommandsTest, ControllerSettingsDialogGreysWhatTheControllerCannotTake) {
    Open();
    // A global that outlives the test, so it is put back to 0 below. A failed ASSERT in the script
    // leaves only the lambda and cannot skip that.
    AdvancedSwitch = 1;
    // Bytes 4 to 7 hold the settings version, here one below the first that allows more than two
    // drives.
    SelectedController->settings.SetU32(4, 0x50001);
    SelectedController->settings.SetU8(12, 7);   // a BIOS mode no button shows
    SelectedController->settings.SetU8(100, 9);  // and a memory test
    CCtrlSettingsDlg dialog;
    // Each value starts as something other than the expected result, so a script that did not run
    // cannot pass.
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
    EXPECT_EQ(bios, -1);
    EXPECT_EQ(memory, -1);
    EXPECT_EQ(dialog.m_biosDrives, 0) << "two drives below settings version 0x50002";
    // With no button checked the index is -1, which as a byte would be 0xFF. The dialog returns
    // the controller's own value instead, so pressing OK does not change a mode it cannot display.
    EXPECT_EQ(dialog.BiosModeByte(*SelectedController), 7) << "the value read stays, not 0xFF";
    EXPECT_EQ(dialog.MemoryTestByte(*SelectedController), 9);
}

// ---- Controller information ----

TEST_F(PhysCommandsTest, DoubleClickOnTheControllerOpensItsInformation) {
    Open();
    std::string type, features, bios, drives, processor;
    dialogs_.Expect([&](CDialog& d) {
        EXPECT_EQ(d.TemplateId(), IDD_CTRL_INFO);
        // The texts are copied while the dialog is open, because its controls are gone once
        // DoModal returns.
        type = d.GetDlgItemText(IDC_CTRL_TYPE);
        processor = d.GetDlgItemText(IDC_CTRL_PROCESSOR);
        features = d.GetDlgItemText(IDC_CTRL_FEATURES);
        bios = d.GetDlgItemText(IDC_CTRL_BIOS);
        drives = d.GetDlgItemText(IDC_CTRL_BIOS_DRIVES);
        d.EndDialog(IDOK);
    });
    // The double click lands in the middle of the controller's icon, so this also covers finding
    // the item from a position in the window.
    view_->OnLButtonDblClk(0, IconMiddle(size_t(ItemOf(ITEM_CONTROLLER))));
    EXPECT_EQ(type, "RS6120");
    EXPECT_EQ(features, "Chaining RAID-0 RAID-1 RAID-4 RAID-5 RAID-10 ");
    EXPECT_EQ(processor, "IOP-39, 100 MHz (00C20001/00004120)") << "the board's clock rate is its processor's MHz";
    EXPECT_EQ(bios, "Enabled") << "the controller's own settings";
    EXPECT_TRUE(drives == "2" || drives == "7");
}

// ---- Save Information, Silence ----

TEST_F(PhysCommandsTest, SaveInformationWritesTheReportOrSaysWhyNot) {
    Open();
    Select(ITEM_CONTROLLER);
    FileDialogScript files;
    const auto path = root_.Path() / "info.txt";
    // The answer must be queued before the command is sent, as the file dialog opens inside Send.
    files.Answer(path.string());
    Send(ID_PHYS_SAVE_INFORMATION);
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_EQ(files.Requests()[0].defaultExt, "txt");
    EXPECT_EQ(files.Requests()[0].initialName, "noxsave");
    EXPECT_EQ(files.Requests()[0].filter, "Text Files (*.txt)|*.txt||");
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("Varno(r) Zarvex Plus - Version 3.01"), std::string::npos) << first;
    EXPECT_TRUE(boxes_.Boxes().empty());

    // The folder does not exist, so the file cannot be created. No box was shown before this,
    // which makes the count of one belong to this attempt.
    files.Answer((root_.Path() / "no such folder" / "info.txt").string());
    Send(ID_PHYS_SAVE_INFORMATION);
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "a report that cannot be written is reported";
}

// A report that cannot be written whole (a full disk) leaves the old file byte for byte, with
// its mode, and the message says which file and why.
TEST_F(PhysCommandsTest, SaveInformationThatFailsPartWayKeepsTheOldFile) {
    Open();
    Select(ITEM_CONTROLLER);
    const auto path = root_.Path() / "info.txt";
    // The old content is longer than the 1024-byte limit below and all of one letter, so both a
    // shortened file and a partly replaced one would be noticed.
    const std::string old(3000, 'i');
    { std::ofstream(path, std::ios::binary) << old; }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    FileDialogScript files;
    files.Answer(path.string());
    {
        // The limit ends with this block, before the file is read back.
        platform::machine::ScopedFileSizeLimit full(1024);
        ASSERT_TRUE(full.Active());
        Send(ID_PHYS_SAVE_INFORMATION);
    }
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text,
              "Cannot save " + path.string() + " (writing failed): " + std::strerror(EFBIG) + "; it is as it was.");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// "info" typed into the toolkit's own dialog is info.txt: asked about before it is replaced.
TEST_F(PhysCommandsTest, SaveInformationAsksBeforeReplacingANameTypedWithoutItsExtension) {
    Open();
    Select(ITEM_CONTROLLER);
    const auto path = root_.Path() / "info.txt";
    std::ofstream(path) << "kept";
    guitest::ClearQuitRequest();
    guitest::ShownFileDialog kept, replaced;
    guitest::AnswerNextFileDialog((root_.Path() / "info").string(), &kept);
    Send(ID_PHYS_SAVE_INFORMATION);
    EXPECT_EQ(kept.question, "info.txt already exists.\nDo you want to replace it?");
    // The four bytes of "kept" are still there.
    EXPECT_EQ(std::filesystem::file_size(path), 4u) << "answered No";
    replaced.replace = true;
    guitest::AnswerNextFileDialog((root_.Path() / "info").string(), &replaced);
    Send(ID_PHYS_SAVE_INFORMATION);
    EXPECT_EQ(replaced.question, kept.question);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("Varno(r) Zarvex Plus - Version 3.01"), std::string::npos) << first;
    // The report went to info.txt, and no file was created under the bare name as typed.
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "info"));
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(PhysCommandsTest, SilenceOnlyWhileTheAlarmSoundsAndOnlyAfterItStopped) {
    Open();
    ASSERT_TRUE(SelectedController->SetAlarm(false));
    EXPECT_FALSE(Enabled(ID_PHYS_SILENCE_ALARM)) << "the alarm is off, whatever is selected";
    ASSERT_TRUE(SelectedController->SetAlarm(true));
    // A disk is selected here, yet the command is enabled: it follows the alarm, not the kind of
    // item selected.
    Select(ITEM_DEVICE, 0, 5);
    EXPECT_TRUE(Enabled(ID_PHYS_SILENCE_ALARM));

    // A refused request is reported, and M2008 does not claim the alarm is off.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x17, kRefused, 0));
    Send(ID_PHYS_SILENCE_ALARM);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text, GetMessageText("M2008"));
    bool on = false;
    // The alarm is asked for its state again, because the refused request must have left it
    // sounding.
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_TRUE(on);
    boxes_.Clear();
    Send(ID_PHYS_SILENCE_ALARM);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M2008")});
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_FALSE(on);
}

// ---- Channel Settings ----

std::vector<bool> OnClusterChannels(model::CController& c) {
    // One entry for each host drive, in list order, so results from before and after a change can
    // be compared by index. A failed query is recorded as a test failure and still adds an entry,
    // which keeps the indexes aligned.
    std::vector<bool> out;
    for (model::CHostDrive& h : c.hostDrives) {
        uint8_t on = 0;
        EXPECT_TRUE(h.IsOnClusterChannel(on));
        out.push_back(on != 0);
    }
    return out;
}

// Looks at the attributes the drive object already holds, so the controller has to be rescanned
// before this shows a change.
bool WriteThrough(const model::CHostDrive& h) { return (h.entry.attributes() & model::HOST_ATTR_WRITE_THROUGH) != 0; }

TEST_F(PhysCommandsTest, ChannelSettingsIdAndTerminationReadBack) {
    Open();
    Select(ITEM_CHANNEL, 0);
    EXPECT_TRUE(Enabled(ID_PHYS_CHANNEL_SETTINGS));
    struct Case {
        int id, termination;
        uint8_t valid;
        bool bit;
    };
    // Channel 1 is noted before any change, to show that writing channel 0 leaves it alone.
    const uint8_t otherId = SelectedController->settings.channelOwnId(1);
    const uint8_t otherValid = SelectedController->settings.channelTerminationValid(1);
    // The own-id byte carries the id in its low seven bits and the termination in bit 0x80, so id
    // 5 with termination on reads back as 0x85. Button 2 is Auto: the termination then counts as
    // not valid and its bit is not checked.
    for (const Case& c : {Case{5, 1, 1, true}, Case{6, 0, 1, false}, Case{4, 2, 0, true}}) {
        SCOPED_TRACE(c.termination);
        dialogs_.Expect([c](CDialog& d) {
            d.SetCurSel(IDC_CHANNEL_ID, c.id);
            d.SetCheckedRadio(IDC_TERMINATION_OFF, c.termination);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        Select(ITEM_CHANNEL, 0);
        Send(ID_PHYS_CHANNEL_SETTINGS);
        EXPECT_TRUE(boxes_.Boxes().empty());
        ASSERT_TRUE(SelectedController->Refresh());
        const model::SettingsBlock& s = SelectedController->settings;
        EXPECT_EQ(s.channelOwnId(0) & 0x7F, c.id);
        EXPECT_EQ(s.channelTerminationValid(0), c.valid) << "Auto arrives as not valid";
        if (c.valid) {
            EXPECT_EQ((s.channelOwnId(0) & 0x80) != 0, c.bit);
        }
        EXPECT_EQ(s.channelOwnId(1), otherId) << "the other channel keeps its settings";
        EXPECT_EQ(s.channelTerminationValid(1), otherValid);
    }
}

TEST_F(PhysCommandsTest, ChannelSettingsChangeWriteBackOnlyWhereTheClusterChanged) {
    Open("cluster");
    model::CController& c = *SelectedController;
    // The mask has one bit for each channel, so 0x02 is channel 1, the one changed below.
    ASSERT_EQ(c.settings.clusterChannels() & 0xFF, 0x02u);
    // Taken before the change, because this decides later which drives should have switched their
    // write mode.
    const std::vector<bool> before = OnClusterChannels(c);
    // Every drive written through, as a user may have chosen.
    for (model::CHostDrive& h : c.hostDrives) ASSERT_TRUE(h.SetWriteBack(false, false));
    dialogs_.Expect([](CDialog& d) {
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_CLUSTER_CHANNEL));
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_CLUSTER_CHANNEL), 1u);
        d.CheckDlgButton(IDC_CLUSTER_CHANNEL, 0);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    Select(ITEM_CHANNEL, 1);
    Send(ID_PHYS_CHANNEL_SETTINGS);
    EXPECT_TRUE(boxes_.Boxes().empty());
    ASSERT_TRUE(c.Refresh());
    EXPECT_EQ(c.settings.clusterChannels() & 0xFF, 0u) << "the flag sets the mask";
    // Host drive attributes are read again here, since the checks below use the values held in the
    // drive objects.
    ASSERT_TRUE(c.Rescan());
    const std::vector<bool> after = OnClusterChannels(c);
    // The loop compares by index, which needs both lists to be of equal length.
    ASSERT_EQ(after.size(), before.size());
    int left = 0, untouched = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(after[i]);
        if (before[i]) {
            ++left;
            EXPECT_FALSE(WriteThrough(c.hostDrives[i])) << "left the cluster channel: write back on";
        } else {
            ++untouched;
            EXPECT_TRUE(WriteThrough(c.hostDrives[i])) << "keeps its write-through";
        }
    }
    // Both groups must have members, or the loop would pass without having checked one of the two
    // rules.
    EXPECT_GT(left, 0);
    EXPECT_GT(untouched, 0);

    // Back onto the cluster: those drives lose write back.
    dialogs_.Expect([](CDialog& d) {
        d.CheckDlgButton(IDC_CLUSTER_CHANNEL, 1);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    Select(ITEM_CHANNEL, 1);
    Send(ID_PHYS_CHANNEL_SETTINGS);
    // Only the drives that started on the cluster channel are checked; they are expected to be
    // written through again.
    ASSERT_TRUE(c.Rescan());
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i]) {
            EXPECT_TRUE(WriteThrough(c.hostDrives[i])) << i;
        }
}

// ---- Rescan IDs, Hot Plug: Add Disk ----

class PhysHotPlugTest : public PhysCommandsTest {
protected:
    void Plug(int channel, int id) {
        // The directory in RAIDSUITE_BIN comes first. If the variable is unset or empty, the path
        // built into the test is used.
        const char* bin = std::getenv("RAIDSUITE_BIN");
        const std::string exe = bin && *bin ? std::string(bin) + "/ctrlsim" : std::string(CTRLSIM_PATH);
        auto r =
            raidsuite::testing::RunProgram({exe, "disk", "plug", "0", std::to_string(channel), std::to_string(id)});
        // An ASSERT here ends only Plug, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // Chooses `id` in the Hot Plug ID list and presses OK.
    void ChooseId(int id) {
        dialogs_.Expect([id](CDialog& d) {
            // Looks the id up by its text, because the list holds only free ids and a position
            // does not equal an id. If it is not offered, at stays -1 and the ASSERT ends the
            // script before OK is pressed.
            int at = -1;
            for (int i = 0; i < d.GetItemCount(IDC_HOT_PLUG_LIST); ++i)
                if (d.GetItemString(IDC_HOT_PLUG_LIST, i) == std::to_string(id)) at = i;
            ASSERT_GE(at, 0) << "id " << id << " offered";
            d.SetCurSel(IDC_HOT_PLUG_LIST, at);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
    }
    void AddWithLock(const char* drives) {
        // The disk is plugged in before the command starts, because the recorded prompt is
        // answered at once and leaves no moment to do it.
        ASSERT_NO_FATAL_FAILURE(Plug(1, 9));
        // A global switch, set only around the command and cleared before the first ASSERT that
        // could leave the function.
        LockSwitch = 1;
        Select(ITEM_CHANNEL, 1);
        ChooseId(9);
        Send(ID_PHYS_HOT_PLUG_ADD_DISK);
        LockSwitch = 0;
        // Both boxes are indexed below, so their number is asserted first: the stop message, then
        // the prompt.
        ASSERT_EQ(boxes_.Boxes().size(), 2u);
        CString stopped;
        const std::string label = devfield::ChannelLabel(*SelectedController, 1);
        stopped.Format(GetMessageText("M2009"), label.c_str(), drives);
        EXPECT_EQ(boxes_.Boxes()[0].text, stopped);
        CString prompt;
        prompt.Format(GetMessageText("M2010"), label.c_str(), 9);
        EXPECT_EQ(boxes_.Boxes()[1].text, prompt);
        // The low four bits of the type say which buttons the box has.
        EXPECT_EQ(boxes_.Boxes()[1].type & 0x0F, UINT(MB_OK)) << "with the lock there is no way back";
        ASSERT_TRUE(SelectedController->Rescan());
        const int32_t found = SelectedController->FindDevice(1, 9, 0);
        ASSERT_GE(found, 0) << "the new disk is listed";
        // The low half 0xFFFF stands for a device that belongs to no logical drive.
        EXPECT_EQ(SelectedController->devices[size_t(found)].params.logicalDrive() & 0xFFFF, 0xFFFFu)
            << "a plain disk, no drive";
        EXPECT_EQ(sim::DumpMachine().value_or("").find("suspended_"), std::string::npos) << "no I/O left suspended";
    }
    static bool Has(const std::vector<sim::JournalEntry>& requests, uint32_t subOpcode) {
        for (const sim::JournalEntry& e : requests)
            if (e.subOpcode == subOpcode) return true;
        return false;
    }
};

TEST_F(PhysHotPlugTest, RescanIdsFindsAPluggedDisk) {
    Open();
    ASSERT_NO_FATAL_FAILURE(Plug(0, 9));
    // Plugging alone does not change the layout; the disk appears only after the rescan.
    EXPECT_LT(ItemOf(ITEM_DEVICE, 0, 9), 0);
    dialogs_.Expect([](CDialog& d) {
        // Rescans the single ID 9 instead of the whole channel.
        d.CheckDlgButton(IDC_RESCAN_ALL, 0);
        d.SetDlgItemText(IDC_RESCAN_ID, "9");
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    Select(ITEM_CHANNEL, 0);
    Send(ID_PHYS_RESCAN_IDS);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_GE(ItemOf(ITEM_DEVICE, 0, 9), 0) << "the layout shows the new disk";
}

TEST_F(PhysHotPlugTest, AddDiskWithoutFreeIdsSendsNothing) {
    Open();
    Select(ITEM_CHANNEL, 0);
    EXPECT_TRUE(Enabled(ID_PHYS_HOT_PLUG_ADD_DISK));
    // With this request refused there is no ID to offer. The command then ends quietly, which is
    // why no dialog script is queued.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x75, kRefused, 0));
    ClearJournal();
    Send(ID_PHYS_HOT_PLUG_ADD_DISK);
    EXPECT_FALSE(Has(Requests(), 0x20)) << "no pause begun";
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(PhysHotPlugTest, CancelAtThePromptEndsThePauseAndAddsNothing) {
    Open();
    Select(ITEM_CHANNEL, 0);
    // No disk is plugged in here; ID 9 only has to be free to be chosen.
    ChooseId(9);
    boxes_.Answer(IDCANCEL);
    // Cleared after the setup, so the requests examined below belong to this one command.
    ClearJournal();
    Send(ID_PHYS_HOT_PLUG_ADD_DISK);
    CString prompt;
    prompt.Format(GetMessageText("M2015"), devfield::ChannelLabel(*SelectedController, 0).c_str(), 9);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{prompt});
    EXPECT_EQ(boxes_.Boxes()[0].type & 0x0F, UINT(MB_OKCANCEL));
    const auto sent = Requests();
    // Sub-opcode 0x20 begins the pause, 0x21 ends it and 0x24 adds the disk. Cancel must still
    // send the second, or the channel would stay paused.
    EXPECT_TRUE(Has(sent, 0x20));
    EXPECT_TRUE(Has(sent, 0x21)) << "the pause ended";
    EXPECT_FALSE(Has(sent, 0x24)) << "no disk added";
    EXPECT_EQ(sim::DumpMachine().value_or("").find("paused ="), std::string::npos);
}

// With the lock: M2009 names the stopped channels and host drives, then the plug-in prompt
// has only OK; the disk comes out as a plain disk and no I/O stays suspended.
TEST_F(PhysHotPlugTest, AddDiskWithTheLockOnAMachineWithoutHostDrives) {
    Open("empty");
    // With no host drives to stop, the message shows a dash in place of the drive list.
    AddWithLock("-");
}

TEST_F(PhysHotPlugTest, AddDiskWithTheLockStopsTheHostDrivesOfTheChannel) {
    Open("default");
    // Host drives 0 and 1 are the ones the message must name for channel 1 of this sample.
    AddWithLock("0, 1");
}

}  // namespace
}  // namespace guiconsole
