// The menu bar right after the controller left its port and came back, before any refresh: as
// its pop-up opens, access is opened anew without a box, so that the items' states and the
// command chosen reach the controller, never its dead handle.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/tests/log_window_fixture.h"
#include "guiconsole/physical/phys_commands.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/resource_ids.h"
#include "model/drives/parity_verify.h"
#include "platform/gui/gui_test_support.h"
#include "simulator/controller_ports.h"

namespace guiconsole {
namespace {

constexpr UINT kRefreshKey = VK_F1 + 4;  // F5

class MenuReturnTest : public testing::LogWindowTest {
protected:
    // Selects Array Drive 1 with a click, as a user does before the menu bar's commands.
    void SelectArray() {
        guitest::Click(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
        ASSERT_NE(logDoc_->SelectedNode(), nullptr);
        ASSERT_EQ(logDoc_->SelectedNode()->title, "Array Drive 1");
    }
    // The handles the selected controller's requests use now.
    static std::set<int64_t> HandlesInUse() {
        std::set<int64_t> handles;
        EXPECT_TRUE(sim::ClearJournal());
        EXPECT_TRUE(SelectedController && SelectedController->Refresh());
        for (const sim::JournalEntry& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{}))
            if (e.kind == sim::EntryKind::Control) handles.insert(e.handle);
        EXPECT_FALSE(handles.empty());
        return handles;
    }
    // The requests since the journal was cleared that used one of `handles`.
    static size_t RequestsThrough(const std::set<int64_t>& handles) {
        const auto journal = sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{});
        return size_t(std::count_if(journal.begin(), journal.end(), [&](const sim::JournalEntry& e) {
            return e.kind == sim::EntryKind::Control && handles.count(e.handle) != 0;
        }));
    }
    // Opens the Configuration pop-up of the menu bar, as a user would before its Array Drive
    // submenu, whose items follow the same update rules.
    void OpenConfigurationMenu() { ASSERT_FALSE(guitest::MenuItems(Frame(), "Configuration").empty()); }
    bool Enabled(UINT id) { return Frame().QueryCommandState(id).enabled; }
    void ExpectNoBox() {
        for (const auto& box : boxes_.Boxes()) ADD_FAILURE() << "a box: " << box.text;
    }
};

TEST_F(MenuReturnTest, TheArrayMenuFollowsTheRunningVerifyThroughAccessOpenedAnew) {
    OpenLog();
    model::ProgressRecord start;
    start.mode = model::PROGRESS_START;
    ASSERT_TRUE(SelectedController->arrayDrives.front().ParityVerify(start));
    SelectArray();
    const std::set<int64_t> old = HandlesInUse();
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);

    // The opening finds the old handle dead with one request and opens access anew; the tree
    // rebuilt shows the verify (a changed tree drops the selection). Selected again, the menu
    // opens once more, and from now on nothing uses the old handle.
    OpenConfigurationMenu();
    SelectArray();
    ASSERT_TRUE(sim::ClearJournal());
    OpenConfigurationMenu();
    EXPECT_FALSE(Enabled(ID_ARRAY_PARITY_VERIFY)) << "offered while a verify runs";
    EXPECT_FALSE(Enabled(ID_ARRAY_EXPAND));
    EXPECT_TRUE(Enabled(ID_ARRAY_PROGRESS));
    ExpectNoBox();

    // Chosen from the menu, Progress Information watches the verify through the new access.
    std::string caption;
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        DialogDriver::PressCancel(d);
    });
    EXPECT_TRUE(Frame().SendCommand(ID_ARRAY_PROGRESS, false));
    EXPECT_EQ(dialogs_.Pending(), 0u);
    EXPECT_EQ(caption, "Progress Information - Parity Verify");
    // The Cancel reached the verify: its end is the only box.
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Parity Verify aborted!");
    EXPECT_EQ(RequestsThrough(old), 0u) << "requests to the old handle";
}

TEST_F(MenuReturnTest, TheDiskMenuOffersNoFormatWhileASurfaceCheckRuns) {
    OpenLog();
    ASSERT_TRUE(StartSurfaceCheck(0, 5));
    AdminSwitch = 1;
    for (CMDIChildWnd* child : Frame().Children())
        if (child->GetActiveView() == view_) child->MDIActivate();
    ASSERT_EQ(Frame().GetActiveView(), view_);
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);

    OpenConfigurationMenu();
    // Selected after the opening rebuilt the window, as for the array above.
    guitest::Click(*view_, IconMiddle(size_t(ItemOf(ITEM_DEVICE, 0, 5))));
    ASSERT_NE(doc_->SelectedItem(), nullptr);
    OpenConfigurationMenu();
    const bool format = Enabled(ID_PHYS_FORMAT_DISK);
    const bool progress = Enabled(ID_PHYS_DISK_PROGRESS);
    AdminSwitch = 0;
    EXPECT_FALSE(format) << "offered while a surface check runs";
    EXPECT_TRUE(progress);
    ExpectNoBox();
}

// Away while the menu opens: nothing is said inside the opening and its commands are greyed;
// the next refresh (F5) says the loss, once. Back, the next opening finds it again.
TEST_F(MenuReturnTest, AControllerAwayIsSaidByTheCommandNotByTheMenu) {
    OpenLog();
    SelectArray();
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    for (int opening = 0; opening < 2; ++opening) OpenConfigurationMenu();
    ExpectNoBox();
    EXPECT_FALSE(Enabled(ID_ARRAY_PARITY_VERIFY)) << "offered while the controller is away";
    guitest::PressKey(*log_, kRefreshKey);
    guitest::PressKey(*log_, kRefreshKey);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The controller does not answer.");

    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    OpenConfigurationMenu();
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
    ASSERT_NE(SelectedController, nullptr);
    SelectArray();
    OpenConfigurationMenu();
    EXPECT_TRUE(Enabled(ID_ARRAY_PARITY_VERIFY));
    EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

// An action holds the controller's objects while its dialog is open: a menu opened meanwhile
// leaves them, and the first opening after it opens access anew.
TEST_F(MenuReturnTest, AMenuOpenedDuringAnActionLeavesItsControllerObjects) {
    OpenLog();
    const uint32_t before = AccessGeneration();
    bool kept = false;
    dialogs_.Expect([&](CDialog& d) {
        EXPECT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
        EXPECT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
        OpenConfigurationMenu();
        kept = AccessGeneration() == before;
        DialogDriver::PressCancel(d);
    });
    guitest::DoubleClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_EQ(dialogs_.Pending(), 0u);
    EXPECT_TRUE(kept) << "the controller's objects were replaced under the open action";
    OpenConfigurationMenu();
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_NE(AccessGeneration(), before) << "not opened anew after the action";
    ExpectNoBox();
}

}  // namespace
}  // namespace guiconsole
