// Popups right after the controller left its port and came back, before any refresh: they
// offer what the machine allows, read through access opened anew, never the states a dead
// handle leaves; the command chosen reaches the controller.

#include <string>
#include <vector>

#include "guiconsole/events/event_ids.h"
#include "guiconsole/events/event_view.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/tests/log_window_fixture.h"
#include "guiconsole/physical/phys_resources.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/progress_dlg.h"
#include "guiconsole/shared/resource_ids.h"
#include "model/drives/parity_verify.h"
#include "platform/gui/gui_test_support.h"
#include "simulator/controller_ports.h"

namespace guiconsole {
namespace {

class PopupReturnTest : public testing::LogWindowTest {
protected:
    void LeaveAndComeBack() {
        ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
        ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    }
    // Whether the item of the popup last shown is enabled (absent: a failure).
    bool EnabledInPopup(const std::string& text) {
        if (popups_.Shown().empty()) {
            ADD_FAILURE() << "no popup";
            return false;
        }
        for (const PopupItemState& item : popups_.Shown().back())
            if (item.text == text) return item.enabled;
        ADD_FAILURE() << "no item " << text;
        return false;
    }
};

TEST_F(PopupReturnTest, TheArrayPopupFollowsTheRunningVerify) {
    OpenLog();
    model::ProgressRecord start;
    start.mode = model::PROGRESS_START;
    ASSERT_TRUE(SelectedController->arrayDrives.front().ParityVerify(start));
    LeaveAndComeBack();
    popups_.Choose(0);
    guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_FALSE(EnabledInPopup("Parity Verify")) << "offered while a verify runs";
    EXPECT_FALSE(EnabledInPopup("Expand Array"));
    EXPECT_TRUE(EnabledInPopup("Progress Information"));
    for (const auto& box : boxes_.Boxes()) ADD_FAILURE() << "a box: " << box.text;

    // Chosen, Progress Information watches the verify through the new access.
    std::string caption;
    dialogs_.Expect([&](CDialog& d) {
        caption = d.GetWindowText();
        DialogDriver::PressCancel(d);
    });
    popups_.Choose(ID_ARRAY_PROGRESS);
    guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_EQ(caption, "Progress Information - Parity Verify");
}

TEST_F(PopupReturnTest, TheDiskPopupOffersNoFormatWhileASurfaceCheckRuns) {
    OpenLog();
    const int32_t disk = ItemOf(ITEM_DEVICE, 0, 5);
    ASSERT_GE(disk, 0);
    ASSERT_TRUE(StartSurfaceCheck(0, 5));
    AdminSwitch = 1;
    LeaveAndComeBack();
    popups_.Choose(0);
    guitest::RightClick(*view_, IconMiddle(size_t(ItemOf(ITEM_DEVICE, 0, 5))));
    AdminSwitch = 0;
    EXPECT_FALSE(EnabledInPopup("Format Disk")) << "offered while a surface check runs";
    EXPECT_TRUE(EnabledInPopup("Progress Information"));
    for (const auto& box : boxes_.Boxes()) ADD_FAILURE() << "a box: " << box.text;
}

// Away when the popup is asked for: said once, and no popup offers commands that cannot reach it.
TEST_F(PopupReturnTest, AControllerAwayOffersNoPopup) {
    OpenLog();
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    popups_.Choose(0);
    const size_t shown = popups_.Shown().size();
    guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_EQ(popups_.Shown().size(), shown);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The controller does not answer.");
    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    guitest::RightClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_EQ(popups_.Shown().size(), shown + 1);
    EXPECT_TRUE(EnabledInPopup("Parity Verify"));
}

// An action holds the controller's objects while its dialog is open: the events poll that then
// finds the controller gone and back leaves the reopening to the windows' next request after it.
TEST_F(PopupReturnTest, AnEventsPollDuringAnActionLeavesItsControllerObjects) {
    OpenLog();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_EVENTS));
    guitest::ProcessEvents();
    CEventView* events = nullptr;
    for (CMDIChildWnd* child : Frame().Children())
        if (auto* v = dynamic_cast<CEventView*>(child->GetActiveView())) events = v;
    ASSERT_NE(events, nullptr);
    const uint32_t before = AccessGeneration();
    bool kept = false;
    dialogs_.Expect([&](CDialog& d) {
        LeaveAndComeBack();
        events->FireTimer(EVENT_TIMER_ID);
        kept = AccessGeneration() == before;
        DialogDriver::PressCancel(d);
    });
    guitest::DoubleClick(*log_, NodeMiddle(size_t(NodeTitled("Array Drive 1"))));
    EXPECT_EQ(dialogs_.Pending(), 0u);
    EXPECT_TRUE(kept) << "the controller's objects were replaced under the open action";
    // After it, the next request opens the controller anew.
    events->FireTimer(EVENT_TIMER_ID);
    ASSERT_NE(SelectedController, nullptr);
    EXPECT_NE(AccessGeneration(), before) << "not opened anew after the action";
    EXPECT_GE(NodeTitled("Array Drive 1"), 0);
}

}  // namespace
}  // namespace guiconsole
