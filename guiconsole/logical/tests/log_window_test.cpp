/*
 * Drives the logical configuration window of the running program on a simulated machine and
 * watches what it does in answer to mouse, keys, menus, focus, timer and drags. The fixture's
 * scripts answer dialogs, popups and drags and record them, so a test can also prove that nothing
 * opened. Whether the program talked to the controller is read from the simulator's journal, which
 * is cleared just before the step in question. Timer tests call OnSetFocus first, because the
 * refresh timer exists only while the view has the focus. After an action m_busy has to be back at
 * 0, since a busy view does not refresh.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "guiconsole/logical/host_drive_dlgs.h"
#include "guiconsole/logical/log_info_dlgs.h"
#include "guiconsole/logical/log_nodes.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/tests/log_window_fixture.h"
#include "guiconsole/shared/refresh_settings_dlg.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_view.h"
#include "simulator/controller_ports.h"

namespace guiconsole {
namespace {

using testing::LogWindowTest;

// The virtual key codes of the function keys follow one another, so F2 is F1 + 1 and F5 is F1 + 4.
constexpr UINT kF2 = VK_F1 + 1;
constexpr UINT kF5 = VK_F1 + 4;
// A fixed start in seconds for the virtual clock, so that progress depends only on how far a test
// moves it.
constexpr int64_t kStart = 1'700'000'000;

std::vector<std::string> Texts(const std::vector<PopupItemState>& items) {
    std::vector<std::string> t;
    for (const auto& i : items) t.push_back(i.text);
    return t;
}

// The items of a popup as a menu shows them: "-" where a separator stands.
std::vector<std::string> TextsWithSeparators(const std::vector<PopupItemState>& items) {
    std::vector<std::string> t;
    for (const auto& i : items) {
        if (i.separatorBefore) t.push_back("-");
        t.push_back(i.text);
    }
    return t;
}

std::vector<LogItem> ItemsOf(const CLogDoc& doc) {
    // The nodes are copied, so the list can be compared with the window's tree after a rebuild has
    // replaced it.
    std::vector<LogItem> items;
    for (size_t i = 0; i < doc.m_items.Count(); ++i) items.push_back(doc.m_items[i]);
    return items;
}

// ---- mouse and keys ----

TEST_F(LogWindowTest, OnlyIconsOfActiveNodesAreHit) {
    OpenLog();
    EXPECT_EQ(logDoc_->GetTitle(), "Logical Configuration");
    const int32_t array = NodeTitled("Array Drive 1");
    ASSERT_GE(array, 0);
    // The rectangle is used directly as client points, which fits as long as the window is not
    // scrolled; NodeMiddle takes the scroll position into account.
    const CRect r = logDoc_->m_items[size_t(array)].iconRect;
    const int mid = (r.left + r.right) / 2;
    // Beside the icon and on its text: nothing happens.
    for (CPoint p : {CPoint{r.right, r.top + 5}, CPoint{r.left - 1, r.top + 5}, CPoint{mid, r.bottom},
                     CPoint{mid, r.bottom + 6}}) {
        // The right and bottom edges lie just outside the icon, as for any CRect, and so does the
        // pixel left of its left edge.
        guitest::Click(*log_, p);
        guitest::DoubleClick(*log_, p);
        guitest::RightClick(*log_, p);
    }
    EXPECT_EQ(logDoc_->m_selected, -1);
    EXPECT_TRUE(drags_.Drags().empty());
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(popups_.Shown().empty());
    // A device node is passive.
    const int32_t device = NodeTitled("SCSI-B ID: 0 LUN: 0");
    ASSERT_GE(device, 0);
    guitest::Click(*log_, NodeMiddle(size_t(device)));
    EXPECT_EQ(logDoc_->m_selected, -1);
    EXPECT_TRUE(drags_.Drags().empty());
    // The icon's top-left pixel is inside.
    guitest::Click(*log_, {r.left, r.top});
    EXPECT_EQ(logDoc_->m_selected, array);
    // Pressing on an active icon starts a drag as well as selecting it. The count of one also
    // shows that the earlier clicks started none.
    ASSERT_EQ(drags_.Drags().size(), 1u);
    EXPECT_EQ(drags_.Drags()[0].allowed, DROPEFFECT_LINK);
    EXPECT_EQ(logDoc_->m_busy, 0);
}

TEST_F(LogWindowTest, TabWrapsOverTheActiveNodesAndEnterNeedsASelection) {
    OpenLog();
    guitest::PressKey(*log_, VK_RETURN);
    EXPECT_TRUE(dialogs_.Seen().empty()) << "Enter with nothing selected";
    std::vector<int32_t> active;
    // Collects the indexes that Tab should visit, in list order and without the passive device
    // nodes.
    for (size_t i = 0; i < logDoc_->m_items.Count(); ++i)
        if (!logDoc_->m_items[i].passive) active.push_back(int32_t(i));
    ASSERT_GT(active.size(), 3u);
    std::vector<int32_t> visited;
    // One Tab more than there are active nodes: the first selects the first node from no
    // selection, and the last wraps round. With three active nodes, four Tabs would visit first,
    // second, third, first.
    for (size_t i = 0; i <= active.size(); ++i) {
        guitest::PressKey(*log_, VK_TAB);
        visited.push_back(logDoc_->m_selected);
    }
    std::vector<int32_t> expected = active;
    expected.push_back(active.front());
    EXPECT_EQ(visited, expected);
    // Enter opens the selected node as a double click does.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressOK(d); });
    // The wrap has left the first active node selected, which is Array Drive 1, so its dialog is
    // the one expected.
    guitest::PressKey(*log_, VK_RETURN);
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_ARRAY_DRIVE_INFO}));
    EXPECT_EQ(logDoc_->m_busy, 0);
}

TEST_F(LogWindowTest, DoubleClicksOpenTheDialogOfTheKind) {
    OpenLog();
    std::vector<uint8_t> busy;
    for (const char* title : {"Array Drive 1", "RAID1 Drive 5", "Log. Drive 7", "Host Drive 2"}) {
        dialogs_.Expect([&](CDialog& d) {
            // The flag is sampled while the dialog is open, because it is cleared again once the
            // double click has been handled.
            busy.push_back(logDoc_->m_busy);
            DialogDriver::PressOK(d);
        });
        const int32_t node = NodeTitled(title);
        ASSERT_GE(node, 0) << title;
        guitest::DoubleClick(*log_, NodeMiddle(size_t(node)));
    }
    EXPECT_EQ(dialogs_.Seen(),
              (std::vector<UINT>{IDD_ARRAY_DRIVE_INFO, IDD_RAID1_DRIVE_INFO, IDD_LOG_DRIVE_INFO, IDD_HOST_DRIVE_INFO}));
    EXPECT_EQ(busy, (std::vector<uint8_t>{1, 1, 1, 1}));
    // New Host Drive runs Create New: its dialog opens; Cancel ends it.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    // The tree ends with New Host Drive, so the last index finds it without its title.
    guitest::DoubleClick(*log_, NodeMiddle(logDoc_->m_items.Count() - 1));
    EXPECT_EQ(dialogs_.Seen().size(), 5u);
    EXPECT_EQ(dialogs_.Seen().back(), IDD_NEW_HOST_DRIVE);
    EXPECT_TRUE(dialogs_.Unexpected().empty());
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(logDoc_->m_selected, int32_t(logDoc_->m_items.Count() - 1));
    EXPECT_EQ(logDoc_->m_busy, 0);
    // Ctrl+F2 on an array node reaches the state patch: a ready array has none to offer, so
    // only maintenance mode is entered and left.
    logDoc_->m_selected = NodeTitled("Array Drive 1");
    // The key press alone carries no Ctrl; the fixture reports the keys listed in down_ as held.
    down_ = {VK_CONTROL};
    // With an empty journal, entries after the key press can only come from the key press.
    ASSERT_TRUE(sim::ClearJournal());
    guitest::PressKey(*log_, kF2);
    // Entries in the journal are the sign that maintenance mode was entered and left, as neither a
    // box nor a dialog appears.
    EXPECT_GT(JournalSize(), 0u);
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(dialogs_.Seen().size(), 5u) << "no dialog";
}

// A node's popup is the submenu of the Configuration menu for its kind, separators and all.
TEST_F(LogWindowTest, PopupsCarryTheSeparatorsOfTheirMenuBarSubmenu) {
    OpenLog();
    // Node and submenu differ in two cases: New Host Drive uses the Host Drive submenu, and a
    // RAID-1 drive shares the one for array drives.
    const std::pair<const char*, const char*> cases[] = {{"Host Drive 0", "Host Drive"},
                                                         {"New Host Drive", "Host Drive"},
                                                         {"Array Drive 1", "Array Drive"},
                                                         {"RAID1 Drive 5", "Array Drive"},
                                                         {"Log. Drive 5", "Log. Drive"}};
    for (auto [title, submenu] : cases) {
        SCOPED_TRACE(title);
        const std::vector<std::string> bar = guitest::SubmenuItems(Frame(), "Configuration", submenu);
        // Without this check, a menu bar and a popup that had both lost their separators would
        // still agree.
        ASSERT_NE(std::count(bar.begin(), bar.end(), "-"), 0) << "the menu bar's submenu has separators";
        popups_.Choose(0);
        guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled(title))));
        ASSERT_FALSE(popups_.Shown().empty());
        EXPECT_EQ(TextsWithSeparators(popups_.Shown().back()), bar);
    }
}

TEST_F(LogWindowTest, RightClicksOpenTheSubmenuOfTheKind) {
    OpenLog();
    // These lists hold the items in menu order, disabled ones included; the sets below name the
    // enabled ones.
    const std::vector<std::string> host{"Drive Name", "Properties", "Create New", "Remove"};
    const std::vector<std::string> array{"Drive Name",
                                         "Parity Verify",
                                         "Expand Array",
                                         "Progress Information",
                                         "Add Hot Fix",
                                         "Remove Hot Fix",
                                         "Hot Fix Pool Access",
                                         "Add RAID1 Component",
                                         "Remove RAID1 Component",
                                         "Hot Plug: Add RAID1 Component"};
    const std::vector<std::string> logical{"Drive Name", "Add RAID1 Component", "Replace Drive",
                                           "Hot Plug: Replace Drive"};
    // What the default machine allows: its host drives hold partitions (no Remove), its
    // RAID-5 array is ready (no progress to show), its RAID-1 drive is whole.
    const std::set<std::string> hostEnabled{"Drive Name", "Properties"}, newEnabled{"Create New"},
        arrayEnabled{"Drive Name",  "Parity Verify",  "Expand Array",
                     "Add Hot Fix", "Remove Hot Fix", "Hot Fix Pool Access"},
        raid1Enabled{"Drive Name",
                     "Add Hot Fix",
                     "Remove Hot Fix",
                     "Hot Fix Pool Access",
                     "Add RAID1 Component",
                     "Remove RAID1 Component",
                     "Hot Plug: Add RAID1 Component"},
        logicalEnabled{"Drive Name"};
    struct PopupCase {
        const char* title;
        const std::vector<std::string>* items;
        const std::set<std::string>* enabled;
    };
    // Array and RAID-1 drive show the same ten items and differ only in which are enabled: parity
    // verify and expanding for the array, the component commands for the RAID-1 drive.
    const PopupCase cases[] = {{"Host Drive 0", &host, &hostEnabled},
                               {"New Host Drive", &host, &newEnabled},
                               {"Array Drive 1", &array, &arrayEnabled},
                               {"RAID1 Drive 5", &array, &raid1Enabled},
                               {"Log. Drive 5", &logical, &logicalEnabled}};
    for (auto [title, items, enabled] : cases) {
        popups_.Choose(0);
        guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled(title))));
        ASSERT_FALSE(popups_.Shown().empty()) << title;
        EXPECT_EQ(Texts(popups_.Shown().back()), *items) << title;
        // The comparison runs both ways: an item in the set must be enabled, and an item not in it
        // must be disabled.
        for (const auto& item : popups_.Shown().back())
            EXPECT_EQ(item.enabled, enabled->count(item.text) != 0) << title << " " << item.text;
        // A right click selects the node as well, so the command chosen from the popup has its
        // target.
        EXPECT_EQ(logDoc_->m_selected, NodeTitled(title));
    }
    EXPECT_EQ(logDoc_->m_busy, 0);
    // Refresh of the window's menu runs the settings dialog.
    EXPECT_EQ(guitest::MenuItems(Frame(), "Configuration"),
              (std::vector<std::string>{"Host Drive", "Array Drive", "Log. Drive", "-", "Refresh"}));
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    EXPECT_TRUE(guitest::ChooseMenuItem(Frame(), "Configuration", "Refresh"));
    EXPECT_EQ(dialogs_.Seen().back(), IDD_REFRESH_SETTINGS);
}

// A rescan that fails reads nothing to show instead: the window keeps what it showed, and the
// next one that succeeds rebuilds it.
TEST_F(LogWindowTest, F5ReportsAFailedRescanAndKeepsTheShownConfiguration) {
    OpenLog();
    const std::vector<LogItem> shown = ItemsOf(*logDoc_);
    ASSERT_GT(shown.size(), 1u);
    // The driver now returns 0xEA for its calls, and the box shows the code twice: inside the
    // program's own error number 0x100000ea and as the plain driver error.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::ReturnCode, 1000, 0xEA}));
    guitest::PressKey(*log_, kF5);
    // The faults are removed before the second F5, which has to succeed without adding a box.
    ASSERT_TRUE(sim::ClearFaults());
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Error 0x100000ea occurred\nDevice Driver: Error 0xea");
    // The comparison covers whole nodes, not just their count, so a tree partly rebuilt from the
    // failed scan would show.
    EXPECT_EQ(ItemsOf(*logDoc_), shown) << "the failed scan replaced the shown configuration";
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_GE(NodeTitled("Array Drive 1"), 0);
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// The controller leaves its port and comes back: its old handle is dead. F5 and the refresh
// timer open it again and show its configuration, without a box.
class LogWindowReturnTest : public LogWindowTest {
protected:
    // Shared by the two tests below, which differ only in what starts the refresh: the timer when
    // true, F5 when false.
    void RefreshAfterTheControllerCameBack(bool timer) {
        OpenLog();
        const size_t shown = logDoc_->m_items.Count();
        ASSERT_GE(NodeTitled("Array Drive 1"), 0);
        // The controller is taken out and put back with no refresh in between, so the program
        // first learns of it when its old handle fails.
        ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
        ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
        if (timer) {
            // The timer has to be running before it can fire, and gaining the focus starts it.
            log_->OnSetFocus(nullptr);
            ASSERT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
        } else {
            guitest::PressKey(*log_, kF5);
        }
        // Reports the text of each box as a failure, which tells more than a wrong count.
        for (const auto& box : boxes_.Boxes()) ADD_FAILURE() << "a box: " << box.text;
        EXPECT_EQ(logDoc_->m_items.Count(), shown);
        EXPECT_GE(NodeTitled("Array Drive 1"), 0);
        EXPECT_GE(NodeTitled("Host Drive 0"), 0);
        ASSERT_NE(SelectedController, nullptr);
        // The tree alone does not prove the reopening, because a failed refresh keeps the old
        // nodes. A second F5 with an empty journal must reach the controller.
        ASSERT_TRUE(sim::ClearJournal());
        guitest::PressKey(*log_, kF5);
        EXPECT_GT(JournalSize(), 0u);
        EXPECT_TRUE(boxes_.Boxes().empty()) << "the controller opened again does not answer";
        EXPECT_EQ(logDoc_->m_busy, 0);
    }
};

TEST_F(LogWindowReturnTest, F5ReopensIt) { RefreshAfterTheControllerCameBack(false); }
TEST_F(LogWindowReturnTest, TheRefreshTimerReopensIt) { RefreshAfterTheControllerCameBack(true); }

// A controller that stays away: said once, in words; the window keeps what it showed while
// later refreshes try again, and the first after its return shows it again.
TEST_F(LogWindowTest, AControllerAwayIsSaidOnceAndShownAgainOnItsReturn) {
    OpenLog();
    const std::vector<LogItem> shown = ItemsOf(*logDoc_);
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    // The first refresh after the loss brings the box. The timer and the second F5 below fail in
    // the same way but must stay silent.
    guitest::PressKey(*log_, kF5);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The controller does not answer.");
    // The nodes stay on show although nothing could be read, just as after a failed rescan.
    EXPECT_EQ(ItemsOf(*logDoc_), shown);
    log_->OnSetFocus(nullptr);
    EXPECT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    guitest::PressKey(*log_, kF5);
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "the loss was said again";
    EXPECT_EQ(ItemsOf(*logDoc_), shown);
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    // The controller is back on its port, and one timer tick is enough to open it and fill the
    // tree, without a key press or a box.
    EXPECT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_EQ(logDoc_->m_items.Count(), shown.size());
    EXPECT_GE(NodeTitled("Array Drive 1"), 0);
}

TEST_F(LogWindowTest, F5TypedIntoTheOpenedWindowShowsADriveAddedToTheMachine) {
    OpenLog();
    ASSERT_EQ(NodeTitled("Log. Drive 9"), -1);
    std::string text = *sim::SampleText("default");
    const size_t array = text.find("[array 0 1]");
    ASSERT_NE(array, std::string::npos);
    // The new drive goes in front of the array's section and uses disk 0:4. Seeding changes the
    // machine under the running program, which notices only when it reads the configuration again.
    text.insert(array, "[logical 0 9]\nkind = disk\ndisks = 0:4\nname = \"LD_009\"\n\n");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
    // No click first: the keyboard of a window just opened belongs to its view.
    ASSERT_TRUE(guitest::PressKeyWhereFocused(Frame(), kF5));
    EXPECT_GE(NodeTitled("Log. Drive 9"), 0) << "F5 reads the configuration again";
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// ---- refresh ----

TEST_F(LogWindowTest, NoRefreshWhileADialogOfTheViewIsOpen) {
    OpenLog();
    log_->OnSetFocus(nullptr);
    ASSERT_TRUE(log_->HasTimer(LOG_REFRESH_TIMER_ID));
    // Starts at 1, so the check for 0 fails if the callback never runs.
    size_t during = 1;
    dialogs_.Expect([&](CDialog& d) {
        ASSERT_TRUE(sim::ClearJournal());
        // The tick falls while the dialog is open and m_busy is set. It must not reach the
        // controller, because a rescan would replace the objects the dialog is showing.
        log_->FireTimer(LOG_REFRESH_TIMER_ID);
        during = JournalSize();
        DialogDriver::PressOK(d);
    });
    guitest::DoubleClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_EQ(during, 0u);
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    EXPECT_GT(JournalSize(), 0u) << "the timer rescans once the dialog is closed";
}

TEST_F(LogWindowTest, FocusAndTimerFollowTheSettings) {
    OpenLog();
    ASSERT_TRUE(sim::ClearJournal());
    log_->OnSetFocus(nullptr);
    EXPECT_EQ(JournalSize(), 0u) << "RefreshOnFocus is 0 by default";
    // The interval is in milliseconds, so the default is half a minute.
    EXPECT_EQ(log_->TimerInterval(LOG_REFRESH_TIMER_ID), 30000u);
    log_->OnKillFocus(nullptr);
    EXPECT_FALSE(log_->HasTimer(LOG_REFRESH_TIMER_ID)) << "only while focused";

    logDoc_->m_refreshOnFocus = TRUE;
    log_->OnSetFocus(nullptr);
    // The journal was cleared at the top and nothing was written since, so its size is the cost of
    // a single refresh.
    const size_t once = JournalSize();
    EXPECT_GT(once, 0u);
    log_->OnSetFocus(nullptr);
    // The journal is not cleared in between, so a second refresh has to double the size exactly;
    // more would mean that gaining the focus refreshes twice.
    EXPECT_EQ(JournalSize(), 2 * once) << "one refresh per focus gain";
    logDoc_->m_refreshOnFocus = FALSE;
    logDoc_->m_refreshOn = FALSE;
    // A timer from the focus gain before is still in place here, so gaining the focus with the
    // setting off also has to remove it.
    log_->OnSetFocus(nullptr);
    EXPECT_FALSE(log_->HasTimer(LOG_REFRESH_TIMER_ID)) << "RefreshOn 0: never by timer";
}

TEST_F(LogWindowTest, RefreshTimeZeroRunsAFiveSecondTimerAndStaysStored) {
    // The second argument is written to the INI file before the program starts, so the document
    // loads 0 as its refresh time.
    OpenLog("default", "0");
    EXPECT_EQ(logDoc_->m_refreshTime, 0);
    log_->OnSetFocus(nullptr);
    EXPECT_EQ(log_->TimerInterval(LOG_REFRESH_TIMER_ID), 5000u);
    // The timer's interval is held between 5 and 600 seconds. This value would be far too large
    // for a timer and gives the upper bound of 600000 milliseconds.
    logDoc_->m_refreshTime = 2'000'000'000;
    log_->OnSetFocus(nullptr);
    EXPECT_EQ(log_->TimerInterval(LOG_REFRESH_TIMER_ID), 600000u);
    // The limits apply to the timer only, and the field keeps what was loaded or set. It goes back
    // to 0 so that leaving the program stores 0 and not the 5 seconds used.
    logDoc_->m_refreshTime = 0;
    Exit();
    ProfileFile p(root_.Path() / "brimlet+.INI");
    // The default of -1 tells a key that is missing from one that holds 0.
    EXPECT_EQ(p.GetInt("LogRefresh", "RefreshTime", -1), 0);
    EXPECT_EQ(p.GetInt("LogRefresh", "RefreshOn", -1), 1);
    EXPECT_EQ(p.GetInt("LogRefresh", "RefreshOnFocus", -1), 0);
}

TEST_F(LogWindowTest, ABuildRisesOnTheVirtualClockAndAnUnchangedTreeDrawsNothing) {
    OpenLog();
    std::string text = *sim::SampleText("default");
    const size_t state = text.find("state = 4\ncomponents = 1 2 3 4");
    ASSERT_NE(state, std::string::npos);
    // The nine characters of "state = 4" are replaced. The longer search text that includes the
    // components makes sure that this is the array's state and not another one.
    text.replace(state, 9, "state = 2");
    // The build starts now on a clock that stands still until the test moves it.
    std::string error;
    ASSERT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
    // The clock stands ten seconds after the job's start, so the job of 100 seconds is already
    // under way at the first look.
    text.replace(text.find("clock = real"), 12, "clock = virtual\ntime = " + std::to_string(kStart + 10));
    text += "\n[job 0 0]\nkind = array_build\ntarget = 1\nstart = " + std::to_string(kStart) + "\nseconds = 100\n";
    ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
    guitest::PressKey(*log_, kF5);
    log_->OnSetFocus(nullptr);
    // Reads node 0 again at each call, because a refresh replaces the nodes; a kept reference
    // could point to an old one.
    auto status = [&] { return std::string(logDoc_->m_items[0].status); };
    // Finding the prefix at position 0 means that the text starts with it.
    ASSERT_EQ(status().rfind("Array Build: ", 0), 0u) << status();
    EXPECT_EQ(logDoc_->m_items[0].bitmapId, IDB_LOG_ARRAY_BUSY);
    // The prefix "Array Build: " has 13 characters, and stoi stops at the percent sign, so "Array
    // Build: 10%" would give 10.
    std::vector<int> percents{std::stoi(status().substr(13))};
    for (int step = 0; step < 3; ++step) {
        logDoc_->m_selected = 0;
        // The size of 1 by 1 is a marker: drawing the tree sets the real size, so a marker that is
        // gone shows that the view was updated.
        log_->SetScrollSizes({1, 1});
        // Three steps of 20 seconds from second 10 lead to 30, 50 and 70, all within the job's
        // 100, so the percentage has to rise at each step.
        ASSERT_TRUE(sim::AdvanceClock(20));
        ASSERT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
        ASSERT_EQ(status().rfind("Array Build: ", 0), 0u) << status();
        percents.push_back(std::stoi(status().substr(13)));
        EXPECT_EQ(logDoc_->m_selected, -1) << "a changed tree clears the selection";
        EXPECT_NE(log_->GetTotalSize(), (CSize{1, 1})) << "and is drawn again";
    }
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
    // The clock stands: nothing changed, nothing is drawn, the selection stays.
    logDoc_->m_selected = 2;
    log_->SetScrollSizes({1, 1});
    // The timer still rescans here, but the tree it builds equals the one shown, so neither the
    // selection nor the marker may change.
    ASSERT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    EXPECT_EQ(logDoc_->m_selected, 2);
    EXPECT_EQ(log_->GetTotalSize(), (CSize{1, 1}));
    // The build ends: the array is ready.
    ASSERT_TRUE(sim::AdvanceClock(200));
    ASSERT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    EXPECT_EQ(status(), "");
    EXPECT_EQ(logDoc_->m_items[0].bitmapId, IDB_LOG_ARRAY_READY);
}

// A verify that found parity errors finishes too, but the tree never calls it ok.
class VerifyEndTest : public LogWindowTest {
protected:
    std::string StatusAfterVerify(int parityFaults) {
        std::string error;
        // The machine is seeded with its parity faults before the program starts. EXPECT is used
        // instead of ASSERT because the function returns a value, and ASSERT may stand only in
        // void functions.
        EXPECT_TRUE(sim::SeedMachineText(
            *sim::SampleText("default") + "\n[array_state 0 1]\nparity_faults = " + std::to_string(parityFaults) + "\n",
            &error))
            << error;
        Start({}, {});
        ShowLog();
        EXPECT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
        // The polling delay is cut to a millisecond for the start of the verify, then the settings
        // go back to their defaults so that later tests are not affected.
        model::ArrayPolling().delay = std::chrono::milliseconds(1);
        model::ProgressRecord start;
        start.mode = model::PROGRESS_START;
        EXPECT_TRUE(SelectedController->arrayDrives[0].ParityVerify(start));
        model::ArrayPolling() = {};
        log_->OnSetFocus(nullptr);
        // This tick comes while the clock stands still, so the window sees the verify before its
        // end. The next one comes after the clock has moved far beyond it and brings the final
        // text.
        EXPECT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
        EXPECT_TRUE(sim::AdvanceClock(1'000'000));
        EXPECT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
        return logDoc_->m_items[0].status;
    }
};
TEST_F(VerifyEndTest, CleanShowsOk) { EXPECT_EQ(StatusAfterVerify(0), "Parity Verify: ok"); }
TEST_F(VerifyEndTest, ParityErrorsShowError) { EXPECT_EQ(StatusAfterVerify(3), "Parity Verify: error"); }

TEST_F(LogWindowTest, AFinishedParityVerifyShowsOk) {
    OpenLog();
    std::string error;
    ASSERT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
    model::ArrayPolling().delay = std::chrono::milliseconds(1);
    model::ProgressRecord start;
    start.mode = model::PROGRESS_START;
    ASSERT_TRUE(SelectedController->arrayDrives[0].ParityVerify(start))
        << std::hex << SelectedController->arrayDrives[0].status;
    model::ArrayPolling() = {};
    log_->OnSetFocus(nullptr);
    ASSERT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    // Only the prefix is checked here, since the verify is still running and the text after it
    // depends on its progress.
    EXPECT_EQ(std::string(logDoc_->m_items[0].status).rfind("Parity Verify: ", 0), 0u) << logDoc_->m_items[0].status;
    ASSERT_TRUE(sim::AdvanceClock(1'000'000));
    ASSERT_TRUE(log_->FireTimer(LOG_REFRESH_TIMER_ID));
    EXPECT_EQ(logDoc_->m_items[0].status, "Parity Verify: ok");
}

// ---- drag ----

TEST_F(LogWindowTest, AHostDriveDraggedOntoTheChartJoinsItAnArrayDoesNot) {
    OpenLog();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_STATISTICS));
    guitest::ProcessEvents();
    CStatView* chart = nullptr;
    for (CMDIChildWnd* child : Frame().Children())
        if (auto* v = dynamic_cast<CStatView*>(child->GetActiveView())) chart = v;
    ASSERT_NE(chart, nullptr);
    CStatDoc* stats = chart->GetDocument();
    ASSERT_TRUE(stats->Entries.empty());
    std::vector<std::vector<uint8_t>> offered;
    // For as long as this hook exists it handles the drags: it records the bytes offered and drops
    // them on the chart, limited to the effects the source allows.
    DragHook onto([&](const DragHook::Drag& drag) {
        // A drag without this format would make at() throw, so the test cannot go on with missing
        // data.
        offered.push_back(drag.data.at(RegisterClipboardFormat(kDropDataFormat)));
        return DragHook::DropOn(*chart, drag.data, drag.allowed, {100, 100});
    });
    // The drag starts with a plain click on the icon, and the hook performs the drop before the
    // click returns.
    guitest::Click(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_TRUE(stats->Entries.empty()) << "an array drive is no drive the chart takes";
    const int32_t host = NodeTitled("Host Drive 1");
    guitest::Click(*log_, NodeMiddle(size_t(host)));
    ASSERT_EQ(stats->Entries.size(), 1u);
    const uint32_t index = logDoc_->m_items[size_t(host)].index;
    ASSERT_EQ(offered.size(), 2u);
    // The data is two 32-bit numbers with the low byte first: the kind, 8 for a host drive, and
    // then the index. An index of 1 would give 8, 0, 0, 0, 1, 0, 0, 0.
    EXPECT_EQ(offered[1], (std::vector<uint8_t>{8, 0, 0, 0, uint8_t(index), 0, 0, 0}));
    // The array was offered to the chart too, with kind 7, so it was the chart that turned it
    // down.
    EXPECT_EQ(offered[0][0], 7);
    // The entry the chart made leads back to the same host drive, so the index was understood as
    // meant.
    EXPECT_EQ(FindEntryObject(*SelectedController, stats->Entries[0]), int32_t(index));
}

// ---- stale nodes ----

TEST_F(LogWindowTest, NodesOfReplacedArraysOpenNothingAndRebuild) {
    OpenLog();
    const int32_t ld7 = NodeTitled("Log. Drive 7");
    ASSERT_GE(ld7, 0);
    // The point is kept from the old layout, to be clicked after the tree has changed beneath it.
    const CPoint oldLd7 = NodeMiddle(size_t(ld7));
    const size_t before = logDoc_->m_items.Count();
    {
        // A second library instance on the same machine removes logical drive 7 and its host drive.
        model::CController other(*SelectedController);
        // The copy works on its own lists, so what it removes stays unknown to SelectedController
        // until that one rescans.
        ASSERT_TRUE(other.Rescan());
        const int32_t l = other.FindLogicalDrive(7);
        ASSERT_GE(l, 0);
        ASSERT_TRUE(other.logicalDrives[size_t(l)].Remove(true)) << std::hex << other.logicalDrives[size_t(l)].status;
    }
    // The physical window's F5 rescans; every configuration window follows.
    guitest::PressKey(*view_, kF5);
    EXPECT_EQ(logDoc_->m_items.Count(), before - 3) << "the drive, its disk and its host drive are gone";
    // Drive 7 stood in the second column. With its row gone, drive 8 moves up and its disk takes
    // that place, and a device node is passive, so no dialog opens.
    guitest::DoubleClick(*log_, oldLd7);
    EXPECT_TRUE(dialogs_.Seen().empty());

    // A rescan behind the window's back (a library call's own rescan) empties the arrays.
    const int32_t array = NodeTitled("Array Drive 1");
    const int32_t host = NodeTitled("Host Drive 1");
    const CPoint arrayPoint = NodeMiddle(size_t(array)), hostPoint = NodeMiddle(size_t(host));
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1000}));
    // The model is rescanned directly and no window is told, so the tree still shows nodes whose
    // objects are gone from the emptied lists.
    EXPECT_FALSE(SelectedController->Rescan());
    ASSERT_TRUE(sim::ClearFaults());
    // The node's index no longer finds an object. The click opens nothing and rebuilds the tree,
    // which leaves New Host Drive alone.
    guitest::DoubleClick(*log_, arrayPoint);
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_EQ(logDoc_->m_items.Count(), 1u) << "the tree was rebuilt";

    // Reordered arrays: the index now names another drive.
    ASSERT_TRUE(RescanSelectedController(true));
    guitest::RightClick(*log_, hostPoint);
    EXPECT_EQ(popups_.Shown().size(), 1u) << "a valid node offers its menu";
    const int32_t ld1 = NodeTitled("Log. Drive 1");
    // The index stays valid but its drive now has another number. The node remembers number 1, and
    // this mismatch is what marks it as stale.
    SelectedController->logicalDrives[logDoc_->m_items[size_t(ld1)].index].number = 99;
    guitest::DoubleClick(*log_, NodeMiddle(size_t(ld1)));
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_EQ(NodeTitled("Log. Drive 1"), -1) << "rebuilt from what the controller holds";
    EXPECT_GE(NodeTitled("Log. Drive 99"), 0);
    const int32_t ld2 = NodeTitled("Log. Drive 2");
    SelectedController->logicalDrives[logDoc_->m_items[size_t(ld2)].index].number = 98;
    // The count is taken just before the click, since the valid host drive has already shown one
    // popup.
    const size_t shown = popups_.Shown().size();
    guitest::RightClick(*log_, NodeMiddle(size_t(ld2)));
    EXPECT_EQ(popups_.Shown().size(), shown) << "no menu for a stale node";
    // The right click rebuilds the tree as the double click did, so the new number appears in a
    // title.
    EXPECT_GE(NodeTitled("Log. Drive 98"), 0);
}

}  // namespace
}  // namespace guiconsole
