// The controller dialogs: the information texts built from the controller's records, and the
// Advanced Cache Settings dialog against the simulated controller's parameter sets.

#include "guiconsole/physical/cache_settings_dlg.h"
#include "guiconsole/physical/ctrl_info_dlg.h"
#include "guiconsole/physical/ctrl_settings_dlg.h"
#include "guiconsole/testing/phys_commands_fixture.h"
#include "platform/gui/gui_test_support.h"

namespace guiconsole {
namespace {

using testing::PhysCommandsTest;

// ---- information texts ----

TEST(CtrlInfoTexts, ProcessorRamAndFeatures) {
    model::CController c;
    // Both words are printed in hex after every processor text, byte 28 before byte 32, so all
    // rows below end in the same parentheses.
    c.board.SetU32(28, 0x12345678);
    c.board.SetU32(32, 0xABCDEF01);
    struct ProcessorCase {
        uint32_t code, clock;
        const char* starts;
        const char* text;
    };
    // A clock of 0xFFFFFFFF leaves the MHz part out, and the clock 7 is padded to three places.
    const ProcessorCase processors[] = {
        {0xFFFF, 100, "unknown", "unknown, 100 MHz (12345678/ABCDEF01)"},
        {0xFFFF, 0xFFFFFFFF, "unknown", "unknown (12345678/ABCDEF01)"},
        {0xFFFF, 7, "unknown", "unknown,   7 MHz (12345678/ABCDEF01)"},
    };
    for (const ProcessorCase& p : processors) {
        c.info.SetU32(8, p.code);
        c.board.SetU32(36, p.clock);
        EXPECT_EQ(ControllerProcessorText(c), p.text);
    }

    struct RamCase {
        uint32_t bytes;
        uint8_t banks, type, parity, speed, speed2;
        const char* text;
    };
    // Sizes come in bytes and are shown in KB: 64 << 20 is 67108864, and divided by 1024 that is
    // 65536. A second speed gives "60/15 ns", and in the last row type 6, parity 0 and speed 0
    // each leave their part out.
    const RamCase rams[] = {
        {64u << 20, 2, 5, 1, 10, 0, "65536 KB, 2 bank(s), SDRAM, Parity/ECC, 10 ns"},
        {8u << 20, 1, 3, 0, 60, 15, "8192 KB, 1 bank(s), EDO, 60/15 ns"},
        {4u << 20, 1, 6, 0, 0, 0, "4096 KB, 1 bank(s)"},
    };
    for (const RamCase& r : rams) {
        c.info.SetU32(12, r.bytes);
        c.info.SetU8(16, r.banks);
        c.board.SetU8(24, r.type);
        c.board.SetU8(25, r.parity);
        c.board.SetU8(26, r.speed);
        c.board.SetU8(112, r.speed2);
        EXPECT_EQ(ControllerRamText(c), r.text);
    }

    // raid0 is 0 here, so RAID-0 can come only from the flags: 0x21 has bits 0 and 5 set. Each
    // name brings its own trailing space.
    c.chaining = 0;
    c.raid0 = 0;
    c.raid1 = 1;
    c.raidFlags = 0x21;
    EXPECT_EQ(ControllerFeaturesText(c), "RAID-0 RAID-1 RAID-5 ") << "RAID-0 also from bit 0 of the flags";
}

// ---- layout ----

// Each dialog opens whole on a 1024 x 768 screen, every text readable; the extra buttons of
// 121 and 171 stand beside OK and Cancel, in no group box.
class CtrlDialogLayout : public PhysCommandsTest {
protected:
    // The handler is queued before DoModal, which returns only after the handler has cancelled the
    // dialog, so the faults are collected inside and compared afterwards. A rowButton of 0 skips
    // the group box check; group starts with a text that differs from the expected empty one, so a
    // title never read fails.
    void ExpectWhole(CDialog& dialog, UINT rowButton = 0) {
        std::vector<std::string> faults;
        std::string group = "not looked at";
        dialogs_.Expect([&](CDialog& d) {
            faults = guitest::DialogLayoutFaults(d, CSize{1024, 768});
            if (rowButton) group = guitest::GroupBoxTitle(d, rowButton);
            DialogDriver::PressCancel(d);
        });
        dialog.DoModal();
        EXPECT_EQ(faults, std::vector<std::string>{});
        if (rowButton) {
            EXPECT_EQ(group, "");
        }
    }
};

TEST_F(CtrlDialogLayout, InformationShowsItsLongestTextsWhole) {
    Open();
    model::CController& c = *SelectedController;
    c.chaining = c.raid0 = c.raid1 = 1;
    c.raidFlags = 0x33;  // every feature: the longest list
    c.info.SetU32(8, 0xFFFF);
    c.board.SetU32(36, 100);
    c.board.SetU8(24, 5);
    c.board.SetU8(25, 1);
    c.board.SetU8(26, 10);
    c.board.SetU8(112, 15);
    // Checked before the dialog opens, since the layout result means little unless the list really
    // holds all six names.
    ASSERT_EQ(ControllerFeaturesText(c), "Chaining RAID-0 RAID-1 RAID-4 RAID-5 RAID-10 ");
    CCtrlInfoDlg dialog;
    ExpectWhole(dialog);
}

TEST_F(CtrlDialogLayout, SettingsAndCacheSettingsFitTheScreen) {
    Open();
    CCtrlSettingsDlg settings;
    ExpectWhole(settings, IDC_ADVANCED);
    CCacheSettingsDlg cache;
    ExpectWhole(cache, IDC_CACHE_DEFAULT);
}

// ---- Advanced Cache Settings ----

class CacheDialogTest : public PhysCommandsTest {
protected:
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. A
    // failed read is recorded with its status in hex, and the test goes on with r as the call left
    // it.
    model::CacheSettingsRecord ReadSet(int32_t set) {
        model::CacheSettingsRecord r;
        EXPECT_TRUE(SelectedController->ReadCacheSettings(set, r)) << std::hex << SelectedController->status;
        return r;
    }
    // The machine on a parameter set whose every value lies in the dialog's ranges, with one
    // word changed.
    void OpenOnValidSet(size_t at = 0, uint32_t value = 0) {
        Open();
        model::CacheSettingsRecord r = ReadSet(0);
        const std::pair<size_t, uint32_t> words[] = {{28, 32}, {32, 256}, {24, 8},       {36, 4},
                                                     {40, 64}, {44, 10},  {48, 5000000}, {52, 30000000},
                                                     {68, 10}, {56, 10},  {60, 10},      {64, 4}};
        for (const auto& [where, v] : words) r.SetU32(where, v);
        // Applied after the table, so it wins over it: (44, 7) replaces the 10 given above. Offset
        // 0 stands for no change.
        if (at) r.SetU32(at, value);
        ASSERT_TRUE(SelectedController->WriteCacheSettings(0, r));
    }
};

TEST_F(CacheDialogTest, TheLimitOfATimeIsWrittenAndOneMoreIsRefused) {
    OpenOnValidSet();
    CCacheSettingsDlg refused;
    bool stayed = false;
    // A refused OK leaves the modal loop running, so the handler has to cancel the dialog itself,
    // and DoModal then gives IDCANCEL.
    dialogs_.Expect([&](CDialog& d) {
        d.SetDlgItemText(1198, "1201");
        stayed = !DialogDriver::PressOK(d);
        DialogDriver::PressCancel(d);
    });
    // The set-up wrote a parameter set, so the journal is emptied here; a 0x32 found later can
    // come only from this dialog.
    ClearJournal();
    EXPECT_EQ(refused.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed) << "the range message keeps the dialog open";
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_TRUE(Requests(0x32).empty()) << "nothing written";

    CCacheSettingsDlg dialog;
    dialogs_.Expect([](CDialog& d) {
        d.SetDlgItemText(1198, "1200");
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The field counts in millions of the stored unit: 1200 * 1000000 = 1200000000, which still
    // fits in 32 bits.
    EXPECT_EQ(ReadSet(1).U32(52), 1200000000u);
    EXPECT_EQ(ReadSet(0).U32(52), 1200000000u) << "set 1 became the active set";
}

TEST_F(CacheDialogTest, TheControllersOwnValuesPassOkUnedited) {
    Open();
    // Copied before the dialog opens, because OK makes set 1 the active one and set 0 then reads
    // back what the dialog wrote.
    const model::CacheSettingsRecord own = ReadSet(0);
    CCacheSettingsDlg dialog;
    dialogs_.Expect([](CDialog& d) { ASSERT_TRUE(DialogDriver::PressOK(d)); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(boxes_.Boxes().empty()) << "no range message";
    const model::CacheSettingsRecord written = ReadSet(1);
    // Covers the sixteen words from byte 8 to byte 68; the first eight bytes are not compared.
    for (size_t at = 8; at < 72; at += 4) EXPECT_EQ(written.U32(at), own.U32(at)) << "byte " << at;
}

TEST_F(CacheDialogTest, AValueNoComboListsIsKept) {
    OpenOnValidSet(12, 3);  // NUM_SETS 3: no power of two of the list
    int position = 0;
    CCacheSettingsDlg dialog;
    dialogs_.Expect([&](CDialog& d) {
        // The expected -1 means no selection; position starts at 0, so a handler that never ran
        // fails the check.
        position = d.GetCurSel(1186);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(ReadSet(1).U32(12), 3u) << "not 2 to the power 0";
}

TEST_F(CacheDialogTest, DefaultResetsAppliesAndRereads) {
    OpenOnValidSet(44, 7);
    std::string before, after;
    CCacheSettingsDlg dialog;
    dialogs_.Expect([&](CDialog& d) {
        before = d.GetDlgItemText(1197);
        // Emptied once the dialog is open, so its first read does not count and the journal begins
        // with what the Default button sends.
        ClearJournal();
        d.ClickButton(IDC_CACHE_DEFAULT);
        after = d.GetDlgItemText(1197);
        DialogDriver::PressCancel(d);
    });
    dialog.DoModal();
    EXPECT_EQ(before, "7");
    std::vector<uint32_t> order;
    for (const sim::JournalEntry& e : Requests())
        if (e.subOpcode >= 0x31 && e.subOpcode <= 0x33) order.push_back(e.subOpcode);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), 0x33u) << "reset first";
    EXPECT_EQ(order.back(), 0x31u) << "then the active set read again";
    EXPECT_NE(std::find(order.begin(), order.end(), 0x32u), order.end()) << "set 1 made active";
    EXPECT_EQ(after, std::to_string(ReadSet(0).U32(44)));
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(CacheDialogTest, AFailedReadClosesTheDialog) {
    Open();
    // Armed after Open, so that requests made while opening cannot use up the failure and the
    // dialog's own read meets it.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x31, 0xFFF1, 0));
    CCacheSettingsDlg dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

}  // namespace
}  // namespace guiconsole
