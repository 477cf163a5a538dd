// The enclosure dialogs of the physical window through the command route and the view on the
// simulator: Enclosure Status (double click, SES: Enclosure Status), Configure Slots of the
// SAF-TE processor and of the enclosure-services device, Select Disk.
#include <algorithm>
#include <tuple>

#include "guiconsole/app/console_resources.h"
#include "guiconsole/physical/enclosure_list_dlgs.h"
#include "guiconsole/physical/enclosure_slot_dlgs.h"
#include "guiconsole/physical/enclosure_status_dlg.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/testing/phys_window_fixture.h"
#include "platform/gui/list_ctrl.h"

namespace guiconsole::testing {
namespace {

// 28 + 76 = 104, so the page code is read at byte 112 of the input and its value at byte 116.
constexpr size_t kPageData = 28 + 76;  // the page request's data in a journal entry's input

// Base of all the fixture tests here. A test selects an item, queues a handler for each dialog it
// expects, and sends the command; afterwards it compares what the handlers copied out with the
// simulator's journal and the rescanned controller.
class EnclosureDlgsTest : public PhysWindowTest {
protected:
    void Select(int32_t item) {
        // An item that was not found (-1) is recorded as a failure and leaves the selection as it
        // was.
        ASSERT_GE(item, 0);
        doc_->m_selected = item;
    }
    // The page set requests (16 alarm, 17 door lock) in the journal, with their values.
    std::vector<std::pair<int, int>> ControlRequests() {
        std::vector<std::pair<int, int>> out;
        const auto journal = sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{});
        // The size is tested before the bytes are touched: byte 116 exists only in an input of at
        // least 117 bytes. A journal that cannot be read counts as empty.
        for (const auto& e : journal)
            if (e.subOpcode == 0x20002 && e.input.size() > kPageData + 12 &&
                (e.input[kPageData + 8] == 16 || e.input[kPageData + 8] == 17))
                out.emplace_back(e.input[kPageData + 8], e.input[kPageData + 12]);
        return out;
    }
};

// A copy of the dialog's contents that outlives the dialog. The selections start at -2 because -1
// already means that nothing is selected, so a field never read cannot pass for an empty
// selection.
struct StatusShown {
    std::vector<std::string> alarm, door, power, fans, sensors;
    int alarmSel = -2, doorSel = -2;
    bool alarmEnabled = false, doorEnabled = false;
    std::string temperature;
};

// Has to be called from a handler while the dialog is open; the control contents cannot be asked
// for once DoModal has returned.
StatusShown Read(CDialog& d) {
    StatusShown s;
    auto items = [&](UINT id) {
        std::vector<std::string> v;
        for (int i = 0; i < d.GetItemCount(id); ++i) v.push_back(d.GetItemString(id, i));
        return v;
    };
    s.alarm = items(IDC_ENCLOSURE_ALARM);
    s.door = items(IDC_ENCLOSURE_DOOR);
    s.power = items(IDC_ENCLOSURE_POWER);
    s.fans = items(IDC_ENCLOSURE_FANS);
    s.sensors = items(IDC_ENCLOSURE_SENSORS);
    s.alarmSel = d.GetCurSel(IDC_ENCLOSURE_ALARM);
    s.doorSel = d.GetCurSel(IDC_ENCLOSURE_DOOR);
    s.alarmEnabled = d.IsDlgItemEnabled(IDC_ENCLOSURE_ALARM);
    s.doorEnabled = d.IsDlgItemEnabled(IDC_ENCLOSURE_DOOR);
    s.temperature = d.GetDlgItemText(IDC_ENCLOSURE_TEMPERATURE);
    return s;
}

TEST_F(EnclosureDlgsTest, DoubleClickShowsTheStatusAndSwitchesTheAlarm) {
    Open("enclosure");
    const int32_t enclosure = ItemOf(ITEM_ENCLOSURE);
    ASSERT_GE(enclosure, 0);
    StatusShown shown;
    dialogs_.Expect([&](CDialog& d) {
        // Read before the alarm is switched, so shown holds the state the dialog opened with.
        shown = Read(d);
        d.ChooseItem(IDC_ENCLOSURE_ALARM, 1);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    ASSERT_TRUE(sim::ClearJournal());
    // The double click returns only after the modal dialog has ended, so its results can be
    // checked on the next lines.
    guitest::DoubleClick(*view_, IconMiddle(size_t(enclosure)));
    ASSERT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_ENCLOSURE_STATUS});
    EXPECT_EQ(shown.alarm, (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(shown.alarmSel, 0);
    EXPECT_TRUE(shown.alarmEnabled);
    EXPECT_EQ(shown.door, (std::vector<std::string>{"Unlocked", "Locked"}));
    EXPECT_EQ(shown.doorSel, 1);
    EXPECT_EQ(shown.power, (std::vector<std::string>{"#0:   Operational and on", "#1:   Operational and on"}));
    EXPECT_EQ(shown.fans, (std::vector<std::string>{"#0:   Operational", "#1:   Operational", "#2:   Not present"}));
    ASSERT_EQ(shown.sensors.size(), 3u);
    EXPECT_EQ(shown.sensors[0], "#0:   25 \u00B0C / 77 \u00B0F  Status: OK");
    // Only the first 23 bytes are compared, which leaves the status word after them open. The
    // degree sign takes two bytes in UTF-8: 11 bytes up to the first sign, 12 more up to the two
    // spaces after F. 31 degrees C is 87.8 F, shown as 88.
    EXPECT_EQ(shown.sensors[2].substr(0, 23), "#2:   31 \u00B0C / 88 \u00B0F  ");
    // Only the alarm changed: one request, then the status reads it back.
    EXPECT_EQ(ControlRequests(), (std::vector<std::pair<int, int>>{{16, 1}}));
    EXPECT_TRUE(boxes_.Boxes().empty());
    // A second dialog is needed to show that the alarm state was kept by the enclosure and not
    // just by the first dialog's combo box.
    dialogs_.Expect([&](CDialog& d) {
        shown = Read(d);
        DialogDriver::PressCancel(d);
    });
    guitest::DoubleClick(*view_, IconMiddle(size_t(enclosure)));
    EXPECT_EQ(shown.alarmSel, 1);
    // The busy count must be back at zero once both dialogs are closed.
    EXPECT_EQ(doc_->m_busy, 0);
}

TEST_F(EnclosureDlgsTest, UnknownCodesAndAnAlarmThatIsNotAvailable) {
    Open("enclosure");
    std::string error;
    // The running machine is written out as text, edited and loaded again, which gives codes the
    // sample does not contain.
    auto text = sim::DumpMachine(&error);
    ASSERT_TRUE(text) << error;
    // The first pair spells out its type because the bare braces after it give the compiler
    // nothing to deduce it from.
    for (auto [from, to] : {std::pair<std::string, std::string>{"power_supplies = 0 0", "power_supplies = 128 33"},
                            {"fans = 0 0 2", "fans = 128 0 1"},
                            {"alarm_on = 0", "alarm_on = 5"}}) {
        const size_t at = text->find(from);
        // A text that is missing from the dump stops the test here, before replace would be given
        // npos and throw.
        ASSERT_NE(at, std::string::npos) << from;
        // The length is that of the old text, since the new one may be longer: "0 0" is three
        // characters and "128 33" is six.
        text->replace(at, from.size(), to);
    }
    ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
    Select(ItemOf(ITEM_ENCLOSURE));
    StatusShown shown;
    dialogs_.Expect([&](CDialog& d) {
        shown = Read(d);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    ASSERT_TRUE(sim::ClearJournal());
    // Return on the selected enclosure opens the same dialog as the double click.
    guitest::PressKey(*view_, VK_RETURN);
    // In the power list 128 gives "Unknown/Not reportable" and 33 gives "Present", while 128 in
    // the fan list below gives "Present": the two lists translate their codes separately.
    EXPECT_EQ(shown.power, (std::vector<std::string>{"#0:   Unknown/Not reportable", "#1:   Present"}));
    EXPECT_EQ(shown.fans, (std::vector<std::string>{"#0:   Present", "#1:   Operational", "#2:   Malfunctioning"}));
    // Alarm code 5 is neither off nor on, so a third entry is added, selected and the combo
    // disabled. In the test above, with a known state, the list has just two entries.
    EXPECT_EQ(shown.alarm, (std::vector<std::string>{"Off", "On", "Not available"}));
    EXPECT_EQ(shown.alarmSel, 2);
    EXPECT_FALSE(shown.alarmEnabled);
    EXPECT_TRUE(ControlRequests().empty()) << "OK sends no alarm request";
}

TEST(EnclosureStatusTextTest, DoorLockWordsAndSensorLines) {
    // No simulated machine is opened here, so the application object and the dialog templates have
    // to be set up by hand before DoModal.
    guitest::EnsureApplication();
    RegisterConsoleResources();
    struct Case {
        int32_t door;
        std::vector<std::string> entries;
        int selected;
        bool enabled;
    };
    // Door codes 1 and 2 select the two regular entries and leave the combo enabled. Codes 0 and 3
    // each add an entry of their own at index 2, select it and disable the combo.
    const Case cases[] = {
        {1, {"Unlocked", "Locked"}, 0, true},
        {2, {"Unlocked", "Locked"}, 1, true},
        {0, {"Unlocked", "Locked", "Not controllable"}, 2, false},
        {3, {"Unlocked", "Locked", "Not available"}, 2, false},
    };
    for (const Case& k : cases) {
        DialogDriver driver;
        StatusShown shown;
        driver.Expect([&](CDialog& d) {
            // Ten values in order: alarm, door, three power supplies, one fan, the overall
            // temperature, then three values for one sensor. The counts 3, 1, 1 passed below say
            // how to split them, so 2 + 3 + 1 + 1 + 3 = 10 must hold. The sensor brings its
            // degrees in both units, 40 C and 104 F, and then its status 1, "Out of range".
            const int32_t values[] = {1, k.door, 0x10, 0x11, 0x20, 0, 0, 40, 104, 1};
            // The cast is to a reference, so a dialog of another class throws instead of giving a
            // null pointer.
            dynamic_cast<CEnclosureStatusDlg&>(d).ShowStatus(values, 3, 1, 1);
            shown = Read(d);
            DialogDriver::PressCancel(d);
        });
        CEnclosureStatusDlg dialog(-1);
        dialog.DoModal();
        // Adds the door code to any failure below, as the four rows share the same checks.
        SCOPED_TRACE(k.door);
        EXPECT_EQ(shown.door, k.entries);
        EXPECT_EQ(shown.doorSel, k.selected);
        EXPECT_EQ(shown.doorEnabled, k.enabled);
        EXPECT_EQ(shown.alarmSel, 1);
        EXPECT_EQ(shown.power,
                  (std::vector<std::string>{"#0:   Malfunctioning and commanded on",
                                            "#1:   Malfunctioning and commanded off", "#2:   Not present"}));
        EXPECT_EQ(shown.fans, std::vector<std::string>{"#0:   Operational"});
        EXPECT_EQ(shown.temperature, "OK");
        EXPECT_EQ(shown.sensors, std::vector<std::string>{"#0:   40 \u00B0C / 104 \u00B0F  Status: Out of range"});
    }
}

// ---- Configure Slots ----

TEST_F(EnclosureDlgsTest, SafteSlotsFreeAndAssignThenSave) {
    Open("enclosure");
    Select(ItemOf(ITEM_ENCLOSURE));
    const model::CController& c = *SelectedController;
    const std::string label0 = devfield::ChannelLabel(c, 0);
    // The two disks have the same id on different channels. The first starts in the enclosure, the
    // second in none, and the test makes them change places.
    const int32_t disk00 = c.FindDevice(0, 0, 0), disk10 = c.FindDevice(1, 0, 0);
    // A disk's enclosureIndex is compared with the device index of the processor, not with the
    // position of its item in the view.
    const int32_t processor = doc_->m_items[size_t(doc_->m_selected)].index;
    ASSERT_GE(disk00, 0);
    ASSERT_GE(disk10, 0);
    EXPECT_EQ(c.devices[size_t(disk00)].enclosureIndex, processor);
    EXPECT_EQ(c.devices[size_t(disk10)].enclosureIndex, -1);
    // A SAF-TE processor enables the slot command only; for an enclosure-services device the two
    // states are the other way round.
    EXPECT_TRUE(Frame().QueryCommandState(ID_SEP_CONFIGURE_SLOTS).enabled);
    EXPECT_FALSE(Frame().QueryCommandState(ID_SES_ENCLOSURE_STATUS).enabled);

    std::vector<std::string> before, afterFree;
    std::vector<std::string> offered;
    // The Configure button does two things. On an occupied slot it frees the disk, and on an empty
    // one it opens Select Disk. Clicking twice on slot 0 thus covers both, and the text is copied
    // after each click.
    dialogs_.Expect([&](CDialog& d) {
        for (int i = 0; i < d.GetItemCount(IDC_SEP_SLOT_LIST); ++i)
            before.push_back(d.GetItemString(IDC_SEP_SLOT_LIST, i));
        EXPECT_TRUE(d.IsDlgItemEnabled(IDC_SEP_CONFIGURE));
        d.ClickButton(IDC_SEP_CONFIGURE);  // no selection: nothing
        d.ChooseItem(IDC_SEP_SLOT_LIST, 0);
        d.ClickButton(IDC_SEP_CONFIGURE);  // frees the slot
        afterFree.push_back(d.GetItemString(IDC_SEP_SLOT_LIST, 0));
        d.ClickButton(IDC_SEP_CONFIGURE);  // Select Disk for it
        afterFree.push_back(d.GetItemString(IDC_SEP_SLOT_LIST, 0));
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    // Runs inside the second effective click above, while the slot dialog is still open. Handlers
    // are used in the order they were queued, so this one has to come after that of the slot
    // dialog.
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, IDC_SELECT_DISK_LIST));
        for (int i = 0; i < list.GetItemCount(); ++i) offered.push_back(list.GetItemText(i, 0));
        // Guards the selection of row 0 on the next line.
        ASSERT_GE(list.GetItemCount(), 1);
        list.SetItemState(0, true);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    // Queued before the command is sent, as the question appears while OK is being handled.
    boxes_.Answer(IDYES);
    ASSERT_TRUE(Frame().SendCommand(ID_SEP_CONFIGURE_SLOTS));
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_SEP_SLOTS, IDD_SELECT_DISK}));
    ASSERT_EQ(before.size(), 6u);
    EXPECT_EQ(before[0], "Slot #00:     " + label0 + " ID: 0 LUN: 0  RAIDSIM RS-9G2 ULTRA2   ");
    EXPECT_EQ(before[5], "Slot #05:     No hard disk installed in this slot");
    ASSERT_EQ(afterFree.size(), 2u);
    EXPECT_EQ(afterFree[0], "Slot #00:     No hard disk installed in this slot");
    EXPECT_EQ(afterFree[1],
              "Slot #00:     " + devfield::ChannelLabel(c, 1) + " ID: 0 LUN: 0  RAIDSIM RS-9G2 ULTRA2   ");
    // Only initialised free disks whose id is the slot's.
    EXPECT_EQ(offered, std::vector<std::string>{devfield::ChannelLabel(c, 1) + "/0/0\nRAIDSIM RS-9G2 ULTRA2   "});
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Do you want to save the current configuration?");
    // The result is read back from the controller, so the checks below prove that the slots were
    // really written and not just changed in memory.
    ASSERT_TRUE(SelectedController->Rescan());
    const model::CController& after = *SelectedController;
    EXPECT_EQ(after.devices[size_t(after.FindDevice(1, 0, 0))].enclosureIndex, processor);
    EXPECT_EQ(after.devices[size_t(after.FindDevice(0, 0, 0))].enclosureIndex, -1);
}

TEST_F(EnclosureDlgsTest, CancelAndNoWriteNothing) {
    Open("enclosure");
    Select(ItemOf(ITEM_ENCLOSURE));
    // Slot 0 is occupied in the sample, so one click is enough to leave the dialog with an unsaved
    // change.
    auto freeFirstSlot = [](CDialog& d) {
        d.ChooseItem(IDC_SEP_SLOT_LIST, 0);
        d.ClickButton(IDC_SEP_CONFIGURE);
    };
    // Three handlers for the three commands sent below: a change that is cancelled, a change
    // confirmed with OK but answered No, and OK without a change.
    dialogs_.Expect([&](CDialog& d) {
        freeFirstSlot(d);
        DialogDriver::PressCancel(d);
    });
    dialogs_.Expect([&](CDialog& d) {
        freeFirstSlot(d);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    // Save without a change asks nothing.
    dialogs_.Expect([&](CDialog& d) { EXPECT_TRUE(DialogDriver::PressOK(d)); });
    // A single answer is enough, because only the second round may ask.
    boxes_.Answer(IDNO);
    ASSERT_TRUE(sim::ClearJournal());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame().SendCommand(ID_SEP_CONFIGURE_SLOTS));
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    const auto journal = sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{});
    for (const auto& e : journal)
        EXPECT_TRUE(e.subOpcode != 0x20010u && e.subOpcode != 0x20012u) << "a slot write " << e.subOpcode;
    ASSERT_TRUE(SelectedController->Rescan());
    // The disk is still in an enclosure after the rescan, although its slot was freed twice in the
    // dialogs.
    EXPECT_GE(SelectedController->devices[size_t(SelectedController->FindDevice(0, 0, 0))].enclosureIndex, 0);
}

TEST_F(EnclosureDlgsTest, EnclosureServicesDeviceOnlyShowsItsSlots) {
    Open("ses");
    // The device on channel 1 with id 6 is the enclosure-services device of this sample.
    const int32_t ses = ItemOf(ITEM_DEVICE, 1, 6);
    ASSERT_GE(ses, 0) << "an enclosure-services device is a device item";
    Select(ses);
    EXPECT_TRUE(Frame().QueryCommandState(ID_SES_ENCLOSURE_STATUS).enabled);
    EXPECT_TRUE(Frame().QueryCommandState(ID_SES_ENCLOSURE_CONFIGURATION).enabled);
    EXPECT_FALSE(Frame().QueryCommandState(ID_SEP_CONFIGURE_SLOTS).enabled);
    std::vector<std::string> slots;
    StatusShown shown;
    // The same slot dialog serves this device for viewing only: Configure and OK are both
    // disabled, which leaves Cancel as the way out.
    dialogs_.Expect([&](CDialog& d) {
        for (int i = 0; i < d.GetItemCount(IDC_SEP_SLOT_LIST); ++i)
            slots.push_back(d.GetItemString(IDC_SEP_SLOT_LIST, i));
        EXPECT_FALSE(d.IsDlgItemEnabled(IDC_SEP_CONFIGURE));
        EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
        DialogDriver::PressCancel(d);
    });
    dialogs_.Expect([&](CDialog& d) {
        shown = Read(d);
        DialogDriver::PressCancel(d);
    });
    // The order of the two commands has to match the order of the handlers above, configuration
    // first and status second.
    ASSERT_TRUE(Frame().SendCommand(ID_SES_ENCLOSURE_CONFIGURATION));
    ASSERT_TRUE(Frame().SendCommand(ID_SES_ENCLOSURE_STATUS));
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_SEP_SLOTS, IDD_ENCLOSURE_STATUS}));
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[3], "Slot #03:     " + devfield::ChannelLabel(*SelectedController, 1) +
                            " ID: 3 LUN: 0  RAIDSIM RS-9G2 ULTRA2   ");
    EXPECT_EQ(shown.power.size(), 3u);
    EXPECT_EQ(shown.fans.size(), 2u);
    EXPECT_EQ(shown.sensors.size(), 2u);
    // A disk is no enclosure-services device.
    Select(ItemOf(ITEM_DEVICE, 1, 0));
    EXPECT_FALSE(Frame().QueryCommandState(ID_SES_ENCLOSURE_STATUS).enabled);
}

}  // namespace
}  // namespace guiconsole::testing

namespace guiconsole::testing {
namespace {

// ---- enclosures without processor ----

TEST_F(EnclosureDlgsTest, NonIntelligentEnclosuresNeedTheControllerAndBothCounts) {
    Open("enclosure");
    // Not const, because the counts are set directly in the controller record and the command
    // state is asked for after each change, with no rescan between that would read them again.
    model::CController& c = *SelectedController;
    Select(ItemOf(ITEM_CONTROLLER));
    // Both values must be above zero. The first two rows each leave one of them at 0, so neither
    // is enough alone.
    const std::tuple<int32_t, int32_t, bool> rules[] = {{0, 8, false}, {2, 0, false}, {2, 8, true}};
    for (auto [count, word, enabled] : rules) {
        c.enclosureCount = count;
        c.enclosureWord = word;
        EXPECT_EQ(Frame().QueryCommandState(ID_UNMANAGED_ENCLOSURES).enabled, enabled) << count << " " << word;
    }
    // The last row left both counts valid, 2 and 8, so the selection alone must be what disables
    // the command here and on the next check.
    Select(ItemOf(ITEM_DEVICE, 0, 0));
    EXPECT_FALSE(Frame().QueryCommandState(ID_UNMANAGED_ENCLOSURES).enabled) << "a disk is selected";
    doc_->m_selected = -1;
    EXPECT_FALSE(Frame().QueryCommandState(ID_UNMANAGED_ENCLOSURES).enabled);
    // Selected again because the command depends on it and the selection was just cleared.
    Select(ItemOf(ITEM_CONTROLLER));
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_ENCLOSURES});
}

}  // namespace
}  // namespace guiconsole::testing

namespace guiconsole::testing {
namespace {

// The "enclosures" sample: enclosures without processor 0 (not configured) and 1 ("RAIDSIM",
// "SHELF B", disks 1:0, 1:1, 1:2, 1:3 in slots 0, 1, 2 and 4), eight slots each.
class PlainEnclosuresTest : public EnclosureDlgsTest {
protected:
    // The base set-up comes first, since Open and the selection use what it prepares. Every test
    // of this class therefore starts with the controller selected.
    void SetUp() override {
        EnclosureDlgsTest::SetUp();
        Open("enclosures");
        Select(ItemOf(ITEM_CONTROLLER));
    }
    // Has to be called while the dialog is open, like Read, and works for both the enclosure list
    // and the slot list.
    static std::vector<std::string> Lines(CDialog& d, UINT id) {
        std::vector<std::string> v;
        for (int i = 0; i < d.GetItemCount(id); ++i) v.push_back(d.GetItemString(id, i));
        return v;
    }
    // Looks the device up anew at each call, so it can be used again after a rescan. A device not
    // found is recorded as a failure, and index 0 is used instead of -1 so that the reference
    // returned still lies inside the list.
    model::CDevice& Device(int channel, int id) {
        const int32_t i = SelectedController->FindDevice(channel, id, 0);
        EXPECT_GE(i, 0);
        return SelectedController->devices[size_t(std::max(i, 0))];
    }
    // The data of the journal's requests with this sub-opcode, in order.
    static std::vector<std::vector<uint8_t>> Sent(uint32_t subOpcode) {
        std::vector<std::vector<uint8_t>> out;
        const auto journal = sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{});
        // An input that ends just before the data is still taken and gives an empty vector, so the
        // number of requests stays right; a shorter one is passed over.
        for (const auto& e : journal)
            if (e.subOpcode == subOpcode && e.input.size() >= kPageData)
                out.emplace_back(e.input.begin() + kPageData, e.input.end());
        return out;
    }
};

TEST_F(PlainEnclosuresTest, ListAndEditTheName) {
    EXPECT_TRUE(Frame().QueryCommandState(ID_UNMANAGED_ENCLOSURES).enabled);
    std::vector<std::string> before, after;
    // The list is copied before and after the edit in the same open dialog, which shows that it is
    // refreshed without being reopened.
    dialogs_.Expect([&](CDialog& d) {
        before = Lines(d, IDC_ENCLOSURES_LIST);
        d.ClickButton(IDC_ENCLOSURES_EDIT);  // no selection: nothing
        d.ChooseItem(IDC_ENCLOSURES_LIST, 1);
        d.ClickButton(IDC_ENCLOSURES_EDIT);
        after = Lines(d, IDC_ENCLOSURES_LIST);
        DialogDriver::PressCancel(d);
    });
    std::string shownVendor, shownName;
    // Starts as true, so the check fails if the handler never gets to press OK.
    bool longTaken = true;
    // Runs inside the second click on Edit. The refused text keeps this dialog open, so the
    // shorter one can be entered and confirmed in the same handler.
    dialogs_.Expect([&](CDialog& d) {
        shownVendor = d.GetDlgItemText(IDC_ENCLOSURE_VENDOR);
        shownName = d.GetDlgItemText(IDC_ENCLOSURE_NAME);
        d.SetDlgItemText(IDC_ENCLOSURE_VENDOR, "ABCDEFGHIJKL");
        longTaken = DialogDriver::PressOK(d);
        d.SetDlgItemText(IDC_ENCLOSURE_VENDOR, "ABCDEFGHIJK");
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_ENCLOSURES, IDD_ENCLOSURE_NAME}));
    // Vendor and name are set flush right in 13 places after the colon: six spaces before the 7
    // letters of "RAIDSIM", two before the 11 letters entered above.
    EXPECT_EQ(before, (std::vector<std::string>{"Vendor:             \tName:             \tStatus: Not Configured",
                                                "Vendor:      RAIDSIM\tName:      SHELF B\tStatus: Configured"}));
    EXPECT_EQ(shownVendor, "RAIDSIM");
    EXPECT_EQ(shownName, "SHELF B");
    EXPECT_FALSE(longTaken) << "12 characters are refused";
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Enter no more than 11 characters.");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], "Vendor:  ABCDEFGHIJK\tName:      SHELF B\tStatus: Configured");
    // One record written: the entries as they were, the new vendor, n * 8 + 40 bytes.
    const auto written = Sent(0x20020);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].size(), 4u * 8 + 40);
    // The length 12 is given explicitly so that the terminating zero is compared too. Eleven
    // characters and the zero fill bytes 4 to 15, which is where the limit of 11 comes from.
    EXPECT_EQ(std::string(written[0].begin() + 4, written[0].begin() + 16), std::string("ABCDEFGHIJK\0", 12));
    EXPECT_EQ(written[0][28], 4);
    // Entries start at byte 32 and take 8 bytes each. This one reads: enclosure 1 in byte 0,
    // channel 1 in byte 5, id 0 in byte 6, slot 0 in byte 7. It has to come back unchanged, as
    // editing the name rewrites the whole record.
    EXPECT_EQ((std::vector<uint8_t>(written[0].begin() + 32, written[0].begin() + 40)),
              (std::vector<uint8_t>{1, 0, 0, 0, 3, 1, 0, 0}));
}

TEST_F(PlainEnclosuresTest, TheListShowsEachLineWhole) {
    // Starts with a fault of its own, so the test cannot pass if the handler never runs.
    std::vector<std::string> faults = {"the dialog did not open"};
    dialogs_.Expect([&](CDialog& d) {
        faults = guitest::DialogLayoutFaults(d, CSize{1024, 768});
        DialogDriver::PressCancel(d);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
    EXPECT_EQ(faults, std::vector<std::string>{}) << "\"Status: Not Configured\" stands whole";
}

TEST_F(PlainEnclosuresTest, AFailedHeadReadShowsOneMessageAndTheEnclosuresBefore) {
    // Set in memory only, while the sample still has two enclosures. The loop stops at the failed
    // one but keeps the two lines already read.
    SelectedController->enclosureCount = 3;  // the third does not answer
    std::vector<std::string> lines;
    dialogs_.Expect([&](CDialog& d) {
        lines = Lines(d, IDC_ENCLOSURES_LIST);
        DialogDriver::PressCancel(d);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    // A head whose count is above the controller's slots is a failed read, nothing allocated.
    boxes_.Clear();
    SelectedController->enclosureCount = 2;
    // With 3 slots the head of enclosure 0, with no entries, is still accepted, but that of
    // enclosure 1 announces 4 and is refused, which leaves one line.
    SelectedController->enclosureWord = 3;
    dialogs_.Expect([&](CDialog& d) {
        lines = Lines(d, IDC_ENCLOSURES_LIST);
        DialogDriver::PressCancel(d);
    });
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
    EXPECT_EQ(lines.size(), 1u) << "enclosure 1 holds 4 entries";
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(Sent(0x20021).size(), 0u) << "no record read for a head above the slots";
}

TEST_F(PlainEnclosuresTest, ConfigureSlotsAssignsTwoDisksAndWritesBothRecords) {
    // States what the sample holds: slotWord is the number of the enclosure and slotByte the slot
    // in it. Disk 1:3 sits in slot 4, so slot and id are not the same here.
    EXPECT_EQ(Device(1, 0).slotWord, 1);
    EXPECT_EQ(Device(1, 3).slotByte, 4);
    std::vector<std::string> slots;
    std::vector<std::vector<std::string>> offered;
    // Builds a handler for Select Disk that notes the disks offered and picks a row; -1 picks
    // none. item is captured by copy because the handler runs long after pick has returned, while
    // the other captures refer to variables of the test.
    auto pick = [&](int item) {
        return [&, item](CDialog& d) {
            CListCtrl list;
            ASSERT_TRUE(list.Attach(d, IDC_SELECT_DISK_LIST));
            std::vector<std::string> texts;
            for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, 0));
            offered.push_back(texts);
            if (item >= 0) list.SetItemState(item, true);
            EXPECT_TRUE(DialogDriver::PressOK(d));
        };
    };
    dialogs_.Expect([&](CDialog& d) {
        d.ChooseItem(IDC_ENCLOSURES_LIST, 0);
        d.ClickButton(IDC_ENCLOSURES_CONFIGURE);
        DialogDriver::PressCancel(d);
    });
    dialogs_.Expect([&](CDialog& d) {
        EXPECT_EQ(Lines(d, IDC_ENCLOSURE_SLOT_LIST).size(), 8u);
        // Each click opens a Select Disk dialog and returns when it is closed, so the three picks
        // queued below belong to slots 0, 1 and 2 in that order.
        for (int slot : {0, 1, 2}) {
            d.ChooseItem(IDC_ENCLOSURE_SLOT_LIST, slot);
            d.ClickButton(IDC_ENCLOSURE_SLOT_CONFIGURE);
        }
        slots = Lines(d, IDC_ENCLOSURE_SLOT_LIST);
        EXPECT_TRUE(DialogDriver::PressOK(d));
    });
    // Both picks take row 0 but get different disks, since the first choice is gone from the
    // second list. The third confirms without a selection, which must leave slot 2 empty.
    dialogs_.Expect(pick(0));
    dialogs_.Expect(pick(0));
    dialogs_.Expect(pick(-1));
    boxes_.Answer(IDYES);
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_ENCLOSURES, IDD_ENCLOSURE_SLOTS, IDD_SELECT_DISK, IDD_SELECT_DISK,
                                                  IDD_SELECT_DISK}));
    const std::string b = devfield::ChannelLabel(*SelectedController, 0);
    ASSERT_EQ(offered.size(), 3u);
    ASSERT_EQ(offered[0].size(), 5u) << "channel 0's disks; channel 1's sit in enclosure 1";
    EXPECT_EQ(offered[0][0], b + "/5/0\nRAIDSIM RS-9G2 ULTRA2   ");
    EXPECT_EQ(offered[1].size(), 4u) << "the disk of slot 0 is not offered again";
    // The disk with id 3 follows the one with id 5, so the rows cannot be taken to be sorted by
    // id.
    EXPECT_EQ(offered[1][0], b + "/3/0\nRAIDSIM RS-9G2 ULTRA2   ");
    EXPECT_EQ(slots[0], "Slot #00:     " + b + " ID: 5 LUN: 0  RAIDSIM RS-9G2 ULTRA2   ");
    EXPECT_EQ(slots[1], "Slot #01:     " + b + " ID: 3 LUN: 0  RAIDSIM RS-9G2 ULTRA2   ");
    EXPECT_EQ(slots[2], "Slot #02:     No hard disk installed in this slot");
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Do you want to save the current configuration?");

    // The old record (nothing configured) goes back first, then the new one.
    const auto old = Sent(0x20024), fresh = Sent(0x20020);
    ASSERT_EQ(old.size(), 1u);
    // No entries: 0 * 8 + 40 = 40 bytes.
    EXPECT_EQ(old[0].size(), 40u);
    ASSERT_EQ(fresh.size(), 1u);
    ASSERT_EQ(fresh[0].size(), 2u * 8 + 40);
    EXPECT_EQ(fresh[0][28], 2);
    // Two entries of 8 bytes. The first is enclosure 0, channel 0, id 5, slot 0; the second is
    // enclosure 0, channel 0, id 3, slot 1. Slot 2 stayed empty and has no entry, which is why the
    // count at byte 28 is 2.
    EXPECT_EQ((std::vector<uint8_t>(fresh[0].begin() + 32, fresh[0].begin() + 48)),
              (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 5, 0, 0, 0, 0, 0, 3, 0, 3, 1}));
    // Read again so that the links checked below come from the stored records.
    ASSERT_TRUE(SelectedController->Rescan());
    EXPECT_EQ(Device(0, 5).slotWord, 0);
    EXPECT_EQ(Device(0, 5).slotByte, 0);
    EXPECT_EQ(Device(0, 3).slotWord, 0);
    EXPECT_EQ(Device(0, 3).slotByte, 1);
    // Guards against a write for one enclosure disturbing the entries of the other.
    EXPECT_EQ(Device(1, 0).slotWord, 1) << "the other enclosure keeps its disks";
}

TEST_F(PlainEnclosuresTest, CancelAndNoRestoreTheLinks) {
    // Slot 3 is empty because the fourth disk sits in slot 4. Freeing slot 0 clears the link in
    // the controller record at once, before OK or Cancel, so both ways out have to put it back.
    auto freeSlotZero = [](CDialog& d) {
        EXPECT_EQ(d.GetItemString(IDC_ENCLOSURE_SLOT_LIST, 3), "Slot #03:     No hard disk installed in this slot");
        d.ChooseItem(IDC_ENCLOSURE_SLOT_LIST, 0);
        d.ClickButton(IDC_ENCLOSURE_SLOT_CONFIGURE);
        EXPECT_EQ(SelectedController->devices[size_t(SelectedController->FindDevice(1, 0, 0))].slotWord, -1);
    };
    // Queues two pairs of handlers, one pair for each command sent below: first leaving with
    // Cancel, then with OK. cancel is captured by copy because the loop is over by the time the
    // handler runs.
    for (bool cancel : {true, false}) {
        dialogs_.Expect([&](CDialog& d) {
            d.ChooseItem(IDC_ENCLOSURES_LIST, 1);
            d.ClickButton(IDC_ENCLOSURES_CONFIGURE);
            DialogDriver::PressCancel(d);
        });
        dialogs_.Expect([&, cancel](CDialog& d) {
            freeSlotZero(d);
            if (cancel) DialogDriver::PressCancel(d);
            else EXPECT_TRUE(DialogDriver::PressOK(d));
        });
    }
    boxes_.Answer(IDNO);
    ASSERT_TRUE(sim::ClearJournal());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Frame().SendCommand(ID_UNMANAGED_ENCLOSURES));
        // Checked without a rescan, so the link in memory itself must have been restored; a rescan
        // would hide a missing restore.
        EXPECT_EQ(Device(1, 0).slotWord, 1) << i;
        EXPECT_EQ(Device(1, 0).slotByte, 0) << i;
    }
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "M3013 once, answered No";
    // Neither the new record nor the old one may be sent when the change is given up.
    EXPECT_TRUE(Sent(0x20020).empty());
    EXPECT_TRUE(Sent(0x20024).empty());
}

}  // namespace
}  // namespace guiconsole::testing
