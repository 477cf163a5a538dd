/*
 * Drives the physical configuration window against a simulated machine and checks its layout,
 * drawing, input, refresh timing and stored settings. Open starts the session, the scan fills
 * SelectedController, the document turns that into m_items, and the view draws and hit-tests those
 * items. Expected values come from the simulator's dump, from the controller object or from fixed
 * pixel positions. Dialog and popup answers are queued before the input that opens them, because
 * the dialog runs inside that input call. Tests that count requests clear the journal first, and
 * injected driver faults are cleared before the next step that needs working requests.
 */
#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "guiconsole/physical/channel_dlgs.h"
#include "guiconsole/physical/phys_drive_dlgs.h"
#include "guiconsole/shared/config_view_support.h"
#include "guiconsole/shared/refresh_settings_dlg.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_view.h"
#include "guiconsole/testing/phys_window_fixture.h"
#include "platform/gui/dc.h"

namespace guiconsole {
namespace {

using testing::PhysWindowTest;

// The chip code of each channel of controller 0, from the machine file.
std::map<int, int> ChipCodesOfMachine() {
    // Without a dump the map stays empty, which the callers' size assertions turn into a test
    // failure.
    std::map<int, int> chips;
    auto text = sim::DumpMachine();
    if (!text) return chips;
    std::istringstream in(*text);
    std::string line;
    int channel = -1;
    while (std::getline(in, line)) {
        // Each section header resets the channel, so a chip line in a section of another kind or
        // of another controller is not credited to the channel read before it.
        if (line.rfind("[", 0) == 0) {
            channel = -1;
            int c = 0, index = 0;
            // Both numbers must parse: "[channel 0 1]" gives c = 0 and index = 1 and is taken,
            // while "[channel 1 0]" belongs to another controller and leaves channel at -1.
            if (std::sscanf(line.c_str(), "[channel %d %d]", &c, &index) == 2 && c == 0) channel = index;
        } else if (channel >= 0 && line.rfind("chip = ", 0) == 0) {
            // The prefix "chip = " is seven characters long, so the number starts at position 7.
            chips[channel] = std::stoi(line.substr(7));
        }
    }
    return chips;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(0x80, 0x80, 0x80);

// ---- layout through the real scan ----

TEST_F(PhysWindowTest, DefaultSampleThroughTheScan) {
    Open("default");
    const model::CController& c = *SelectedController;
    const auto chips = ChipCodesOfMachine();
    ASSERT_EQ(chips.size(), 2u);
    ASSERT_EQ(c.channelCount, 2);
    size_t devices = 0;
    // I/O processors among the devices get no item of their own; they appear only as the channel
    // rows.
    for (const model::CDevice& d : c.devices) devices += d.IsIoProcessor() ? 0 : 1;
    // The order is fixed and other tests index by it: the controller at 0, then the channels, then
    // the devices.
    ASSERT_EQ(doc_->m_items.Count(), 1 + 2 + devices);
    EXPECT_EQ(doc_->m_items[0].lines[0], std::string(model::FixedTextView(c.name)));
    for (int ch = 0; ch < 2; ++ch) {
        const PhysItem& item = doc_->m_items[size_t(1 + ch)];
        EXPECT_EQ(item.bitmapId, ChannelBitmap(uint8_t(chips.at(ch)))) << ch;
        EXPECT_EQ(item.lines[1], "SCSI I/O Processor");
    }
    // Id 5 on channel 0 is the free disk, so its fourth line must be empty, while the disk with id
    // 0 names the logical drive it belongs to.
    const int32_t free = ItemOf(ITEM_DEVICE, 0, 5);
    ASSERT_GE(free, 0);
    EXPECT_EQ(doc_->m_items[size_t(free)].lines[1], "RAIDSIM");
    EXPECT_EQ(doc_->m_items[size_t(free)].lines[3], "") << "the free disk belongs to no drive";
    const int32_t member = ItemOf(ITEM_DEVICE, 0, 0);
    ASSERT_GE(member, 0);
    EXPECT_EQ(doc_->m_items[size_t(member)].lines[3].rfind("(to Log. Drive ", 0), 0u);
    // Cells are 117 wide from x = 254, so the sixth icon starts at 254 + 5 * 117 = 839 and the
    // tree ends 75 pixels further on, at 914. With the margins below, the view scrolls over 974 by
    // 214.
    EXPECT_EQ(doc_->m_treeWidth, 254 + 6 * 117 - 42) << "channel 0 holds five disks and the enclosure";
    EXPECT_EQ(doc_->m_treeHeight, 174);
    EXPECT_EQ(view_->GetTotalSize(), (CSize{doc_->m_treeWidth + 60, doc_->m_treeHeight + 40})) << "with room for text";
    EXPECT_EQ(doc_->GetTitle(), "Physical Configuration");
}

TEST_F(PhysWindowTest, FibreChannelSampleThroughTheScan) {
    Open("fc");
    const auto chips = ChipCodesOfMachine();
    ASSERT_EQ(chips.size(), 1u);
    ASSERT_EQ(doc_->m_items.Count(), 1u + 1u + 4u);
    EXPECT_EQ(doc_->m_items[1].bitmapId, ChannelBitmap(uint8_t(chips.at(0))));
    EXPECT_EQ(doc_->m_items[1].lines[1], "FC I/O Processor");
    // Items 2 to 5 are the four devices, so item 5 sits in the fourth cell: 254 + 3 * 117 = 605.
    EXPECT_EQ(doc_->m_items[5].iconRect.left, 254 + 3 * 117);
}

TEST_F(PhysWindowTest, AnUnchangedBuildKeepsTheSelectionAndSendsNoUpdate) {
    Open();
    doc_->m_selected = 3;
    // A size of 1 by 1 serves as a marker: an update reaching the view would replace it with the
    // size of the tree, so its survival shows that BuildLayout found no difference.
    view_->SetScrollSizes({1, 1});
    doc_->BuildLayout();
    EXPECT_EQ(doc_->m_selected, 3);
    EXPECT_EQ(view_->GetTotalSize(), (CSize{1, 1})) << "no update reached the view";
    // A change in the object clears the selection.
    SelectedController->devices[1].targetId = 15;
    doc_->BuildLayout();
    EXPECT_EQ(doc_->m_selected, -1);
    EXPECT_EQ(view_->GetTotalSize(), (CSize{doc_->m_treeWidth + 60, doc_->m_treeHeight + 40}));
}

// ---- drawing ----

TEST_F(PhysWindowTest, RenderedPicturesBusAndSelectionFrame) {
    Open();
    const int32_t disk = ItemOf(ITEM_DEVICE, 1, 0);
    ASSERT_GE(disk, 0);
    doc_->m_selected = disk;
    // Setting m_selected directly does not go through the view's input handling, so the test asks
    // for the repaint itself.
    view_->Invalidate();
    guitest::ProcessEvents();
    const guitest::Picture shot = guitest::Render(*view_);
    // All 1024 pixels of each icon are compared, the selected one included, so the selection frame
    // has to stay outside the bitmap.
    for (size_t i = 0; i < doc_->m_items.Count(); ++i) {
        const PhysItem& item = doc_->m_items[i];
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(item.bitmapId)) << item.bitmapId;
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                differing += shot.At(item.iconRect.left + x, item.iconRect.top + y) != bitmap.GetPixel(x, y);
        EXPECT_EQ(differing, 0) << "item " << i;
    }
    // The bus from the controller down to the middle of the last channel row.
    const int end = 92 * 2 - 56;
    EXPECT_EQ(shot.At(94, 37), kGrey);
    EXPECT_EQ(shot.At(94, end - 1), kGrey);
    EXPECT_EQ(shot.At(94, end), kWhite);
    EXPECT_EQ(shot.At(60, 36), kGrey);
    // A device's connector from its cell's left edge to its icon.
    const PhysItem& d = doc_->m_items[size_t(disk)];
    EXPECT_EQ(shot.At(d.iconRect.left - 40, d.iconRect.top + 16), kGrey);
    // The dotted frame one pixel outside the icon.
    const CRect& r = d.iconRect;
    // The strip is one pixel high and reaches one pixel past the icon on both sides. For a
    // 32-pixel icon that is 34 pixels, and a dot on every other one makes 17; the bounds allow one
    // more or less.
    const int dots = shot.Count(kBlack, {r.left - 1, r.top - 1, r.right + 1, r.top});
    EXPECT_GE(dots, 16);
    EXPECT_LE(dots, 18);
    // Text centred under the icon: black pixels below, on both sides of the middle.
    const int mid = (r.left + r.right) / 2;
    // Counting each half separately catches text that is drawn but starts at the middle or ends
    // there instead of being centred.
    EXPECT_GT(shot.Count(kBlack, {mid - 50, r.bottom + 1, mid, r.bottom + 40}), 10);
    EXPECT_GT(shot.Count(kBlack, {mid, r.bottom + 1, mid + 50, r.bottom + 40}), 10);
    // An item without a fourth line leaves the fourth band empty; the channel has two lines.
    const PhysItem& ch = doc_->m_items[1];
    // The row directly under the icon stays free, the next eleven rows hold the first line, and
    // from 30 pixels down nothing may follow the channel's second line.
    EXPECT_EQ(
        shot.Count(kBlack, {ch.iconRect.left - 40, ch.iconRect.bottom, ch.iconRect.right + 40, ch.iconRect.bottom + 1}),
        0)
        << "the first line starts at B+1";
    EXPECT_GT(shot.Count(kBlack, {ch.iconRect.left - 40, ch.iconRect.bottom + 1, ch.iconRect.right + 40,
                                  ch.iconRect.bottom + 12}),
              10);
    EXPECT_EQ(shot.Count(kBlack, {ch.iconRect.left - 40, ch.iconRect.bottom + 30, ch.iconRect.right + 40,
                                  ch.iconRect.bottom + 60}),
              0);
}

TEST_F(PhysWindowTest, SelectionFrameFollowsTheScrollPosition) {
    Open();
    // The window is made much smaller than the tree, since otherwise there would be nothing to
    // scroll.
    view_->GetParentFrame()->MoveWindow({0, 0, 300, 200});
    guitest::ProcessEvents();
    const int32_t last = int32_t(doc_->m_items.Count()) - 1;
    doc_->m_selected = last;
    const CRect r = doc_->m_items[size_t(last)].iconRect;
    view_->ScrollToPosition({r.left - 40, 0});
    guitest::ProcessEvents();
    // Without a real offset the check below would pass even if the frame ignored scrolling.
    ASSERT_GT(view_->GetDeviceScrollPosition().x, 0);
    view_->Invalidate();
    guitest::ProcessEvents();
    const guitest::Picture shot = guitest::Render(*view_);
    // The strip is given in layout coordinates with no scroll offset subtracted, so a frame drawn
    // at the wrong offset would leave it empty.
    EXPECT_GE(shot.Count(kBlack, {r.left - 1, r.top - 1, r.right + 1, r.top}), 16);
}

// ---- mouse and keys ----

TEST_F(PhysWindowTest, IconEdgesMissAndClicksSelect) {
    Open();
    const CRect ch = doc_->m_items[1].iconRect;
    // Hit rectangles include their left and top edges but not the right and bottom ones: x = 168
    // misses while x = 167 on the top row, clicked further down, hits.
    guitest::Click(*view_, {168, ch.top + 5});
    EXPECT_EQ(doc_->m_selected, -1) << "the right edge of a channel icon (31 wide)";
    guitest::Click(*view_, {150, ch.bottom});
    EXPECT_EQ(doc_->m_selected, -1) << "the bottom edge";
    EXPECT_EQ(view_->HitTest({150, ch.bottom + 3}), -1) << "text is never hit";
    guitest::Click(*view_, {167, ch.top});
    EXPECT_EQ(doc_->m_selected, 1);
    EXPECT_EQ(doc_->m_busy, 0);
}

TEST_F(PhysWindowTest, PressWithTheDragHookOffersDropData) {
    Open();
    const int32_t disk = ItemOf(ITEM_DEVICE, 0, 5);
    // The press alone starts the drag, so a plain click is enough for the hook to record what was
    // offered.
    guitest::Click(*view_, IconMiddle(size_t(disk)));
    ASSERT_EQ(drags_.Drags().size(), 1u);
    const DragHook::Drag& drag = drags_.Drags()[0];
    EXPECT_EQ(drag.allowed, DROPEFFECT_LINK);
    const auto bytes = drag.data.at(RegisterClipboardFormat(kDropDataFormat));
    const uint32_t index = uint32_t(doc_->m_items[size_t(disk)].index);
    // The data is two little-endian 32-bit values: 4, then the device's index in the controller's
    // array, not its position in m_items. Index 5 would give 4 0 0 0 5 0 0 0. The two top bytes
    // are expected to be zero, so the comparison holds for indices below 65536.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 0, 0, 0, uint8_t(index), uint8_t(index >> 8), 0, 0}));
    ASSERT_TRUE(drag.startRect.has_value());
    EXPECT_EQ(drag.startRect->Width(), 32);
    EXPECT_EQ(drag.startRect->Height(), 32);
    EXPECT_EQ(doc_->m_selected, disk);
}

TEST_F(PhysWindowTest, ADiskDraggedFromTheViewJoinsTheStatisticsChart) {
    Open();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_STATISTICS));
    guitest::ProcessEvents();
    // The statistics window is found by the type of its active view, as the frame's children also
    // include the physical window.
    CStatView* chart = nullptr;
    for (CMDIChildWnd* child : Frame().Children())
        if (auto* v = dynamic_cast<CStatView*>(child->GetActiveView())) chart = v;
    ASSERT_NE(chart, nullptr);
    CStatDoc* stats = chart->GetDocument();
    ASSERT_TRUE(stats->Entries.empty());

    // What the physical view offers is dropped on the chart as a real drop would reach it.
    DragHook onto([&](const DragHook::Drag& drag) {
        // The hook passes the offered formats and allowed effects on unchanged, so the chart
        // decides by itself whether to accept them, and its answer goes back to the drag source.
        return DragHook::DropOn(*chart, drag.data, drag.allowed, {100, 100});
    });
    const int32_t disk = ItemOf(ITEM_DEVICE, 0, 5);
    const int32_t channel = ItemOf(ITEM_CHANNEL, 0);
    ASSERT_GE(disk, 0);
    ASSERT_GE(channel, 0);
    // The channel goes first, while the chart is still empty, so that a wrongly accepted entry
    // cannot be mistaken for the disk's.
    guitest::Click(*view_, IconMiddle(size_t(channel)));
    EXPECT_TRUE(stats->Entries.empty()) << "a channel is no drive the chart takes";
    guitest::Click(*view_, IconMiddle(size_t(disk)));
    ASSERT_EQ(stats->Entries.size(), 1u);
    // The entry is resolved back against the controller and must lead to the same device index as
    // the dragged item; being the first entry, it takes the first palette colour.
    EXPECT_EQ(FindEntryObject(*SelectedController, stats->Entries[0]), doc_->m_items[size_t(disk)].index);
    EXPECT_EQ(stats->Entries[0].colour, ChartPalette[0]);
}

TEST_F(PhysWindowTest, TabWrapsAndScrollsTheItemIntoView) {
    Open();
    view_->GetParentFrame()->MoveWindow({0, 0, 320, 220});
    guitest::ProcessEvents();
    guitest::PressKey(*view_, VK_TAB);
    EXPECT_EQ(doc_->m_selected, 0) << "from none to the controller";
    const size_t n = doc_->m_items.Count();
    // The first Tab selected item 0, so n - 1 more reach the last one: with n = 4, three presses
    // go from 0 to 3.
    for (size_t i = 1; i < n; ++i) guitest::PressKey(*view_, VK_TAB);
    EXPECT_EQ(doc_->m_selected, int32_t(n - 1));
    const CRect r = doc_->m_items[n - 1].iconRect;
    const CPoint scroll = view_->GetDeviceScrollPosition();
    // Icon rectangles are in layout coordinates, so the scroll offset is subtracted before
    // comparing with the client area. Only the icon's top left corner is required to be visible.
    EXPECT_TRUE(view_->GetClientRect().PtInRect({r.left - scroll.x, r.top - scroll.y})) << "scrolled to the item";
    // One more Tab wraps to the controller, and the view has to scroll all the way back to the
    // origin.
    guitest::PressKey(*view_, VK_TAB);
    EXPECT_EQ(doc_->m_selected, 0);
    EXPECT_EQ(view_->GetDeviceScrollPosition(), (CPoint{0, 0}));
}

TEST_F(PhysWindowTest, EnterAndDoubleClicksOpenTheInformationDialogs) {
    Open();
    guitest::PressKey(*view_, VK_RETURN);
    EXPECT_TRUE(dialogs_.Seen().empty()) << "nothing selected";

    std::string processor, vendor;
    dialogs_.Expect([&](CDialog& d) {
        processor = d.GetDlgItemText(IDC_CHANNEL_PROCESSOR);
        DialogDriver::PressOK(d);
    });
    // Item 1 is channel 0, right after the controller, so its dialog must show the name for the
    // chip code of channel 0 in the dump.
    guitest::DoubleClick(*view_, IconMiddle(1));
    EXPECT_EQ(processor, ChipName(uint8_t(ChipCodesOfMachine().at(0))));

    const int32_t disk = ItemOf(ITEM_DEVICE, 0, 5);
    dialogs_.Expect([&](CDialog& d) {
        vendor = d.GetDlgItemText(IDC_INFO_VENDOR);
        // The count is read inside the handler, because it is back to 0 once the double click
        // returns.
        EXPECT_EQ(doc_->m_busy, 1) << "busy while the dialog is open";
        DialogDriver::PressOK(d);
    });
    guitest::DoubleClick(*view_, IconMiddle(size_t(disk)));
    EXPECT_EQ(vendor, "RAIDSIM");

    // The controller opens its information; Enter on the selected channel opens its dialog again.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    guitest::DoubleClick(*view_, IconMiddle(0));
    EXPECT_EQ(doc_->m_selected, 0);
    doc_->m_selected = 1;
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    guitest::PressKey(*view_, VK_RETURN);
    // The list keeps the opening order: the channel, the disk, the controller, then the channel
    // again through Enter.
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_CHANNEL_INFO, IDD_PHYS_DRIVE_INFO, 139, IDD_CHANNEL_INFO}));
    EXPECT_TRUE(dialogs_.Unexpected().empty());
    EXPECT_EQ(doc_->m_busy, 0);
}

TEST_F(PhysWindowTest, RightClicksOpenTheSubmenuOfTheItem) {
    Open();
    const int32_t disk = ItemOf(ITEM_DEVICE, 0, 5);
    // One answer is queued for each right click, and the clicks go to the controller, a channel
    // and a disk, in the order in which the shown menus are checked below.
    popups_.Choose(0);
    guitest::RightClick(*view_, IconMiddle(0));
    popups_.Choose(0);
    guitest::RightClick(*view_, IconMiddle(1));
    popups_.Choose(0);
    guitest::RightClick(*view_, IconMiddle(size_t(disk)));
    ASSERT_EQ(popups_.Shown().size(), 3u);
    auto texts = [](const std::vector<PopupItemState>& items) {
        std::vector<std::string> t;
        for (const auto& i : items) t.push_back(i.text);
        return t;
    };
    EXPECT_EQ(texts(popups_.Shown()[0]), (std::vector<std::string>{"Change Settings", "Save Information", "Silence",
                                                                   "Non-Intelligent Enclosures"}));
    EXPECT_EQ(texts(popups_.Shown()[1]), (std::vector<std::string>{"Change Settings", "Rescan ID(s)",
                                                                   "Hot Plug: Add Disk", "SEP: Configure Slots"}));
    EXPECT_EQ(texts(popups_.Shown()[2]).size(), 10u);
    EXPECT_EQ(texts(popups_.Shown()[2])[2], "Check Surface");
    // These entries stay in the menus but must be disabled; the loop looks at whichever of them
    // occur in the three submenus.
    const std::set<std::string> unbuilt = {"Non-Intelligent Enclosures", "SEP: Configure Slots",
                                           "Hot Plug: Remove Disk", "SES: Enclosure Status",
                                           "SES: Enclosure Configuration"};
    for (const auto& shown : popups_.Shown())
        for (const auto& item : shown)
            if (unbuilt.count(item.text)) {
                EXPECT_FALSE(item.enabled) << item.text;
            }
    // Both belong to the item that was right-clicked, so they also show that the click selects the
    // item before the menu's states are worked out.
    EXPECT_TRUE(popups_.Shown()[0][0].enabled) << "Change Settings of the selected controller";
    EXPECT_TRUE(popups_.Shown()[1][1].enabled) << "Rescan ID(s) of the selected channel";
    EXPECT_EQ(doc_->m_selected, disk);
    EXPECT_EQ(doc_->m_busy, 0);
    // Refresh of the window's menu runs the settings dialog.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    EXPECT_TRUE(Frame().SendCommand(ID_CONFIGURATION_PHYS_REFRESH));
    EXPECT_EQ(dialogs_.Seen().back(), IDD_REFRESH_SETTINGS);
}

TEST_F(PhysWindowTest, ControlF7SwitchesTheAlarm) {
    Open();
    guitest::PressKey(*view_, VK_F1 + 6);
    EXPECT_TRUE(boxes_.Boxes().empty()) << "F7 alone";
    down_ = {VK_CONTROL};
    // Starting from true means the check for false passes only if GetAlarm really wrote its
    // result.
    bool on = true;
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    ASSERT_FALSE(on);
    guitest::PressKey(*view_, VK_F1 + 6);
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_TRUE(on);
    guitest::PressKey(*view_, VK_F1 + 6);
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_FALSE(on);
    // One box for each switch, on and then off. The state is read from the controller after each
    // key press, so the texts are checked separately from the effect.
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Testing Audible Alarm ...");
    EXPECT_EQ(boxes_.Boxes()[1].text, "Audible Alarm disabled");
    EXPECT_EQ(boxes_.Boxes()[1].type & MB_ICONMASK, 0u);
    // A failing request shows only its error.
    boxes_.Clear();
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1000, 0xEA}));
    guitest::PressKey(*view_, VK_F1 + 6);
    // The fault has to go before the alarm is read again, or that request could fail as well.
    ASSERT_TRUE(sim::ClearFaults());
    // A single box means that the message for a successful switch was not shown after the error,
    // and the alarm stays off.
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("Error"), std::string::npos) << boxes_.Boxes()[0].text;
    ASSERT_TRUE(SelectedController->GetAlarm(on));
    EXPECT_FALSE(on);
    // Ctrl and the right Shift with F9 do nothing.
    boxes_.Clear();
    down_ = {VK_CONTROL, VK_RSHIFT, VK_SHIFT};
    guitest::PressKey(*view_, VK_F1 + 8, true);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_TRUE(dialogs_.Seen().empty());
}

TEST_F(PhysWindowTest, F5RescansAndAFailedRescanReports) {
    Open();
    // Opening the window has already sent requests, so the journal is emptied to count only those
    // of the key.
    ASSERT_TRUE(sim::ClearJournal());
    guitest::PressKey(*view_, VK_F1 + 4);
    EXPECT_GT(JournalSize(), 0u);
    EXPECT_TRUE(boxes_.Boxes().empty());
    const size_t before = doc_->m_items.Count();
    EXPECT_EQ(doc_->m_items.Count(), before);

    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1000, 0xEA}));
    guitest::PressKey(*view_, VK_F1 + 4);
    ASSERT_TRUE(sim::ClearFaults());
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    // The document keeps the layout it had, so a passing error does not empty the window.
    EXPECT_EQ(doc_->m_items.Count(), before) << "a failed rescan read nothing to show instead";
}

TEST_F(PhysWindowTest, F5TypedIntoTheOpenedWindowRescans) {
    Open();
    ASSERT_TRUE(sim::ClearJournal());
    // No click first: the keyboard of a window just opened belongs to its view.
    ASSERT_TRUE(guitest::PressKeyWhereFocused(Frame(), VK_F1 + 4));
    EXPECT_GT(JournalSize(), 0u);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(doc_->m_busy, 0);
}

TEST_F(PhysWindowTest, StaleIndicesOpenNothingAndRebuild) {
    Open();
    const int32_t disk = ItemOf(ITEM_DEVICE, 1, 3);
    ASSERT_GE(disk, 0);
    // A rescan elsewhere fails and empties the arrays, behind the window's back.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1000}));
    // The failed rescan empties the device array while the document still holds items with the old
    // indices; the double click below then uses such an item.
    EXPECT_FALSE(SelectedController->Rescan());
    ASSERT_TRUE(sim::ClearFaults());
    ASSERT_TRUE(SelectedController->devices.empty());
    guitest::DoubleClick(*view_, IconMiddle(size_t(disk)));
    EXPECT_TRUE(dialogs_.Seen().empty());
    // One controller and two channels remain, as there are no devices left to lay out.
    EXPECT_EQ(doc_->m_items.Count(), 3u) << "the layout was rebuilt";

    // A rescan that moves the devices: the item names another disk now.
    ASSERT_TRUE(RescanSelectedController(true));
    const int32_t again = ItemOf(ITEM_DEVICE, 1, 3);
    ASSERT_GE(again, 0);
    const PhysItem item = doc_->m_items[size_t(again)];
    // Here the index is still in range, but the device behind it has another target id than when
    // the layout was built. A range check alone would open the dialog for the wrong disk.
    SelectedController->devices[size_t(item.index)].targetId = 9;
    guitest::DoubleClick(*view_, IconMiddle(size_t(again)));
    EXPECT_TRUE(dialogs_.Seen().empty());
}

// ---- refresh ----

// An idle window with a disk selected asks the controller at most once a second between its own
// refreshes; a popup that opens asks afresh each time (alarm, usage, surface check).
TEST_F(PhysWindowTest, AnIdleWindowKeepsToOneRoundASecondAndEveryPopupAsksAfresh) {
    Open();
    const int32_t disk = ItemOf(ITEM_DEVICE, 0, 5);
    ASSERT_GE(disk, 0);
    doc_->m_selected = disk;
    view_->OnSetFocus(nullptr);  // the refresh timer runs (30 s by default)
    ASSERT_TRUE(view_->HasTimer(PHYS_REFRESH_TIMER_ID));

    std::vector<size_t> perPopup;
    for (int round = 0; round < 2; ++round) {
        // Clearing inside the loop makes each count the cost of one popup, so the two rounds can
        // be compared directly.
        ASSERT_TRUE(sim::ClearJournal());
        popups_.Choose(0);
        guitest::RightClick(*view_, IconMiddle(size_t(disk)));
        perPopup.push_back(JournalSize());
    }
    ASSERT_EQ(popups_.Shown().size(), 2u);
    EXPECT_GT(perPopup[0], 0u) << "the popup's update rules ask the controller";
    EXPECT_EQ(perPopup[1], perPopup[0]) << "the second popup asks again, nothing is reused";

    // While idle: at most one such round a second.
    ASSERT_TRUE(sim::ClearJournal());
    Frame().UpdateToolBar();
    // The wait is far shorter than the 30-second refresh period, so the window's own rescan does
    // not add to the count.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) guitest::ProcessEvents();
    // The cast drops the fraction: 2.5 s gives 2, and the added 1 allows for the round at the very
    // start. If a popup costs 4 requests, up to 12 are accepted.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    const size_t idle = JournalSize();
    EXPECT_LE(idle, perPopup[0] * size_t(seconds + 1)) << idle << " requests in " << seconds << " s";
}

TEST_F(PhysWindowTest, NoRefreshWhileADialogOfTheViewIsOpen) {
    Open();
    view_->OnSetFocus(nullptr);
    ASSERT_TRUE(view_->HasTimer(PHYS_REFRESH_TIMER_ID));
    // Starting at 1 means that a final 0 can only come from the handler, so the check fails if the
    // dialog never opened.
    size_t during = 1;
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::ClearJournal());
        // The timer fires while the dialog is open, and the view has to let it pass without a
        // request.
        view_->FireTimer(PHYS_REFRESH_TIMER_ID);
        during = JournalSize();
        DialogDriver::PressOK(d);
    });
    guitest::DoubleClick(*view_, IconMiddle(1));
    EXPECT_EQ(during, 0u);
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_TRUE(view_->FireTimer(PHYS_REFRESH_TIMER_ID));
    EXPECT_GT(JournalSize(), 0u) << "the timer rescans once the dialog is closed";
}

TEST_F(PhysWindowTest, FocusAndTimerFollowTheSettings) {
    Open();
    ASSERT_TRUE(sim::ClearJournal());
    // Focus handlers are called directly, so the result does not depend on which window the
    // desktop has activated.
    view_->OnSetFocus(nullptr);
    EXPECT_EQ(JournalSize(), 0u) << "RefreshOnFocus is 0 by default";
    EXPECT_TRUE(view_->HasTimer(PHYS_REFRESH_TIMER_ID));
    view_->OnKillFocus(nullptr);
    EXPECT_FALSE(view_->HasTimer(PHYS_REFRESH_TIMER_ID));

    doc_->m_refreshOnFocus = TRUE;
    view_->OnSetFocus(nullptr);
    EXPECT_GT(JournalSize(), 0u);
    doc_->m_refreshOn = FALSE;
    // The previous focus call came with the timer still switched on, so this one must also stop a
    // timer that is already running, not just avoid starting one.
    view_->OnSetFocus(nullptr);
    EXPECT_FALSE(view_->HasTimer(PHYS_REFRESH_TIMER_ID)) << "RefreshOn 0: never by timer";
}

TEST_F(PhysWindowTest, RefreshTimeZeroInTheProfile) {
    Open("default", "0");
    EXPECT_EQ(doc_->m_refreshTime, 0) << "kept as stored";
    // The stored value is left alone and only the period is limited, to between 5 and 600 seconds.
    // Without the limit, 2000000000 seconds times 1000 would not fit in 32 bits.
    EXPECT_EQ(RefreshPeriodMs(0), 5000u);
    EXPECT_EQ(RefreshPeriodMs(-7), 5000u);
    EXPECT_EQ(RefreshPeriodMs(2000000000), 600000u);
    EXPECT_EQ(RefreshPeriodMs(30), 30000u);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    doc_->OnRefresh();
    // The box comes from the dialog's check on opening, before Cancel is pressed; Cancel itself
    // validates nothing and leaves the stored 0.
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("5"), std::string::npos);
    EXPECT_NE(boxes_.Boxes()[0].text.find("600"), std::string::npos);
    EXPECT_EQ(doc_->m_refreshTime, 0);
}

TEST_F(PhysWindowTest, RefreshSettingsGoToTheProfile) {
    Open();
    // The values differ from the defaults of 30 and 0, so finding them in the file proves they
    // were written.
    doc_->m_refreshTime = 45;
    doc_->m_refreshOnFocus = TRUE;
    // The profile is read only after the program has ended, as the settings are expected there by
    // then. The fallback of -1 tells a missing key from a stored 0.
    Exit();
    ProfileFile p(root_.Path() / "brimlet+.INI");
    EXPECT_EQ(p.GetInt("PhysRefresh", "RefreshTime", -1), 45);
    EXPECT_EQ(p.GetInt("PhysRefresh", "RefreshOnFocus", -1), 1);
    EXPECT_EQ(p.GetInt("PhysRefresh", "RefreshOn", -1), 1);
}

}  // namespace
}  // namespace guiconsole
