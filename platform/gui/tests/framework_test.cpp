/*
 * Runs the probe program through menus, toolbar buttons, keys, clicks and direct commands, then
 * reads the results from the shared log or from the windows. Handlers append a name to the log, so
 * its order shows which command target took a command. Since SetUp starts each test with an empty
 * log and no document window, tests that need a view first send kOpenCommand. Drawing is checked
 * by counting coloured pixels in a rendered picture.
 */
#include <gtest/gtest.h>

#include "platform/gui/key_state.h"
#include "platform/gui/tests/framework_fixture.h"

namespace guitest::fixture {
namespace {

TEST_F(FrameworkTest, UpdateRuleRunsOncePerMenuOpeningAndNeverOnItsOwn) {
    EXPECT_EQ(TheLog().updateRuns, 0);
    ASSERT_TRUE(OpenMenuAndRead(Frame(), "File", "App").enabled);
    const int afterFirst = TheLog().updateRuns;
    EXPECT_EQ(afterFirst, 1);
    // Time passes, timers run, events are delivered: no rule runs without a menu opening.
    Frame().SetTimer(7, 1);
    // The 1 ms timer gives the event rounds something to deliver, so an update tied to idle time
    // or timers would raise the count.
    for (int i = 0; i < 20; ++i) ProcessEvents();
    Frame().KillTimer(7);
    EXPECT_EQ(TheLog().updateRuns, afterFirst);
    // Commands, toolbar updates and window changes run no menu rule either.
    ASSERT_TRUE(Frame().SendCommand(kFrameCommand));
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    EXPECT_EQ(TheLog().updateRuns, afterFirst);
    OpenMenuAndRead(Frame(), "File", "App");
    EXPECT_EQ(TheLog().updateRuns, afterFirst + 1);
    // Choosing the item runs the command without asking the rule again.
    ASSERT_TRUE(ChooseMenuItem(Frame(), "File", "App"));
    // The count goes from 2 to 3: choosing opens the menu, which runs the rule once. Asking again
    // before the command would make it 4.
    EXPECT_EQ(TheLog().updateRuns, afterFirst + 2);
    EXPECT_EQ(TheLog().events.back(), "app");
}

TEST_F(FrameworkTest, ItemsWithoutAnyHandlerAreGreyAndDoNothing) {
    // This item has neither a command handler nor an update rule, so the missing handler alone
    // greys it.
    EXPECT_FALSE(OpenMenuAndRead(Frame(), "File", "Nothing").enabled);
    EXPECT_TRUE(OpenMenuAndRead(Frame(), "File", "App").enabled);
    EXPECT_FALSE(Frame().SendCommand(kUnhandled));
    EXPECT_TRUE(TheLog().events.empty());
}

TEST_F(FrameworkTest, CommandsTravelFromTheViewToTheApplication) {
    // No window open: the frame's and the application's handlers take their commands.
    ASSERT_TRUE(ChooseMenuItem(Frame(), "File", "Frame"));
    ASSERT_TRUE(ChooseMenuItem(Frame(), "File", "App"));
    EXPECT_EQ(TheLog().events, (std::vector<std::string>{"frame", "app"}));
    // With a window open its menu shows; the view takes the command before its document.
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    ASSERT_EQ(Frame().Children().size(), 1u);
    // Probe exists only in the document menu, so choosing it also proves that the menu was
    // swapped. Both view and document handle the command here, and only the view may log it.
    EXPECT_TRUE(ChooseMenuItem(Frame(), "File", "Probe"));
    EXPECT_EQ(TheLog().events.back(), "view");
    EXPECT_EQ(Frame().GetWindowText(), "probe - Probe");
}

class FrameworkDocumentCommandTest : public FrameworkTest {
protected:
    void SetUp() override {
        // The flag must be set first: the base SetUp copies it into the function that makes the
        // views.
        viewTakesCommand_ = false;
        FrameworkTest::SetUp();
    }
};

TEST_F(FrameworkDocumentCommandTest, TheDocumentTakesWhatItsViewLeaves) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    // The view has no handler now, so the command passes on to the document and counts as handled.
    EXPECT_TRUE(Frame().SendCommand(kProbeCommand));
    EXPECT_EQ(TheLog().events, (std::vector<std::string>{"doc"}));
}

TEST_F(FrameworkTest, ToolbarButtonsOpenWindowsAndTheWindowMenuListsThem) {
    ASSERT_TRUE(ClickToolBarButton(Frame(), kOpenCommand));
    ASSERT_TRUE(ClickToolBarButton(Frame(), kOpenCommand));
    // Each click makes a new document with its own window rather than another window on the first
    // document.
    ASSERT_EQ(Frame().Children().size(), 2u);
    EXPECT_EQ(Template().Documents().size(), 2u);
    const auto items = MenuItems(Frame(), "Window");
    // The menu resource ends at Tile; the separator and the numbered titles are added for the open
    // windows. The numbers tell apart two windows with the same title.
    EXPECT_EQ(items, (std::vector<std::string>{"Cascade", "Tile", "-", "1 Probe", "2 Probe"}));
    // Choosing the first entry activates the first window.
    ASSERT_TRUE(ChooseMenuItem(Frame(), "Window", "1 Probe"));
    EXPECT_EQ(Frame().MDIGetActive(), Frame().Children().front());
}

TEST_F(FrameworkTest, ClosingAWindowClosesItsDocumentAndRestoresTheFrameMenu) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    ASSERT_TRUE(OpenMenuAndRead(Frame(), "File", "Probe").found);
    CMDIChildWnd* child = Frame().Children().front();
    // The checks wait for a round of events, so the close need not be complete when OnClose
    // returns.
    child->OnClose();
    ProcessEvents();
    EXPECT_TRUE(Frame().Children().empty());
    EXPECT_FALSE(Template().HasOpenDocument());
    EXPECT_FALSE(OpenMenuAndRead(Frame(), "File", "Probe").found);
    EXPECT_TRUE(OpenMenuAndRead(Frame(), "File", "App").found);
}

TEST_F(FrameworkTest, StatusBarIsReadyAndTheToolbarShowsItsPicturesAsIs) {
    ASSERT_TRUE(Frame().CreateStatusBar({ID_SEPARATOR, ID_INDICATOR_CAPS}));
    EXPECT_EQ(Frame().StatusText(), "Ready");
    Picture whole = Render(Frame());
    // The first button's picture is a 16x15 block of pure red, drawn unscaled.
    const int red = whole.Count(RGB(255, 0, 0));
    // The count covers the whole frame: 16 * 15 = 240 pixels. A scaled or blended picture, or red
    // drawn elsewhere, would change it.
    EXPECT_EQ(red, 16 * 15);
    EXPECT_EQ(whole.Count(RGB(0, 0, 255)), 16 * 15);
}

TEST_F(FrameworkTest, ToolbarButtonsHaveTooltipsAndFlyByPrompts) {
    ASSERT_TRUE(Frame().CreateStatusBar({ID_SEPARATOR}));
    // The string resource holds the prompt before the line break and the tip after it; the pair
    // returned here has the tip first.
    EXPECT_EQ(ToolBarButtonTexts(Frame(), kFrameCommand),
              (std::pair<std::string, std::string>{"Frame tip", "Frame prompt"}));
    EXPECT_EQ(ToolBarButtonTexts(Frame(), kOpenCommand).first, "Open");
    // The prompt appears in the status bar, so the bar has to be created before the hover.
    HoverToolBarButton(Frame(), kFrameCommand);
    EXPECT_EQ(Frame().StatusText(), "Frame prompt");
}

TEST_F(FrameworkTest, UpdateHintsReachEveryViewButTheSender) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    CView* view = Frame().GetActiveView();
    ASSERT_NE(view, nullptr);
    CDocument* document = view->GetDocument();
    ASSERT_NE(document, nullptr);
    // Opening the window may already have logged hints, so they are dropped before the two updates
    // under test.
    TheLog().hints.clear();
    document->UpdateAllViews(nullptr, 7);
    document->UpdateAllViews(view, 8);  // the sender has drawn itself already
    // The only view gets hint 7, which has no sender, and is passed over for hint 8, which it sent
    // itself.
    EXPECT_EQ(TheLog().hints, std::vector<intptr_t>{7});
}

TEST_F(FrameworkTest, ContextHelpShowsThePromptOfTheNextCommandInsteadOfRunningIt) {
    ASSERT_TRUE(Frame().SendCommand(ID_CONTEXT_HELP));
    EXPECT_TRUE(Frame().InContextHelpMode());
    ASSERT_TRUE(ClickToolBarButton(Frame(), kFrameCommand));
    // Help mode lasts for one command: the click ends it, shows the prompt in a recorded box and
    // leaves the event log empty.
    EXPECT_FALSE(Frame().InContextHelpMode());
    EXPECT_TRUE(TheLog().events.empty());
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "Frame prompt");
    EXPECT_EQ(boxes_.Boxes()[0].caption, "probe");
}

TEST_F(FrameworkTest, ScrollViewGetsTabEnterAndDeviceCoordinates) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    CView* view = Frame().GetActiveView();
    ASSERT_NE(view, nullptr);
    auto* scroll = dynamic_cast<CScrollView*>(view);
    ASSERT_NE(scroll, nullptr);
    // Tab and Enter often move focus or press a default button; here they must reach the view like
    // the plain letter after them.
    PressKey(*view, VK_TAB);
    PressKey(*view, VK_RETURN);
    PressKey(*view, 'A');
    EXPECT_EQ(TheLog().keys, (std::vector<UINT>{VK_TAB, VK_RETURN, 'A'}));

    scroll->ScrollToPosition({100, 200});
    ProcessEvents();
    EXPECT_EQ(scroll->GetDeviceScrollPosition(), (CPoint{100, 200}));
    Click(*view, {10, 20});
    ASSERT_EQ(TheLog().clicks.size(), 1u);
    // The click stays in device coordinates: with the view scrolled by 100, 200 it is still 10, 20
    // and not 110, 220.
    EXPECT_EQ(TheLog().clicks[0], (CPoint{10, 20}));
}

TEST_F(FrameworkTest, TrackersFrameInDeviceCoordinatesWhenScrolledAndLeaveThePictureWhole) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    auto* view = dynamic_cast<CScrollView*>(Frame().GetActiveView());
    ASSERT_NE(view, nullptr);
    view->ScrollToPosition({100, 50});
    ProcessEvents();
    const CPoint scroll = view->GetDeviceScrollPosition();
    ASSERT_EQ(scroll, (CPoint{100, 50}));
    const CRect device{10, 10, 50, 40};
    TheLog().tracker = CRectTracker(device, CRectTracker::dottedLine | CRectTracker::hatchedBorder);
    const Picture p = Render(*view);  // the whole drawing surface: device point + scroll
    // Turns a device point into a picture point: the corner pixel 9, 9 of the dotted line is read
    // at 109, 59.
    const auto at = [&](int x, int y) { return p.At(x + scroll.x, y + scroll.y); };
    constexpr COLORREF kInk = RGB(0, 0, 0);
    CRect inside = device;
    inside.OffsetRect(scroll.x, scroll.y);
    EXPECT_EQ(p.Count(kInk, inside), 0) << "the framed picture stays whole";
    // The dotted line one pixel outside: every other pixel.
    int dots = 0;
    for (int x = device.left - 1; x < device.right + 1; ++x) dots += at(x, device.top - 1) == kInk;
    // The row runs from x = 9 to x = 50, which is 42 pixels, so every other one makes 21 dots.
    EXPECT_EQ(dots, (device.Width() + 2) / 2);
    // The count alone would also accept 21 black pixels in a row; two neighbours that differ show
    // that the line alternates.
    EXPECT_NE(at(device.left - 1, device.top - 1) == kInk, at(device.left, device.top - 1) == kInk);
    // The hatching fills the band out to four pixels, and nothing lies beyond it.
    CRect band = device;
    band.InflateRect(CRectTracker::kBorder, CRectTracker::kBorder);
    band.OffsetRect(scroll.x, scroll.y);
    CRect beyond = band;
    beyond.InflateRect(3, 3);
    const int inBand = p.Count(kInk, band);
    // The whole dotted outline is a ring of 144 pixels with about 72 dots. More than 21 * 4 = 84
    // black pixels therefore cannot come from the line alone.
    EXPECT_GT(inBand, dots * 4);
    // Widening the rectangle by three pixels adds no ink, so the hatching stops at the band's
    // edge.
    EXPECT_EQ(p.Count(kInk, beyond), inBand);
    EXPECT_EQ(p.Count(kInk), inBand) << "drawn where the device rectangle is, not at its logical place";

    // Hit testing uses unscrolled device points. The band spans 6 to 54 across and 6 to 44 down,
    // so 8, 8 falls in its corner, 52 in its right side and 60 outside.
    EXPECT_EQ(TheLog().tracker.HitTest({20, 20}), CRectTracker::hitMiddle);
    EXPECT_EQ(TheLog().tracker.HitTest({8, 8}), CRectTracker::hitTopLeft);
    EXPECT_EQ(TheLog().tracker.HitTest({52, 20}), CRectTracker::hitRight);
    EXPECT_EQ(TheLog().tracker.HitTest({60, 20}), CRectTracker::hitNothing);
}

TEST_F(FrameworkTest, PlacementsRoundTripAndComeBackIntoSight) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    CMDIChildWnd* child = Frame().Children().front();
    const CRect area = child->AvailableArea();
    ASSERT_FALSE(area.IsRectEmpty());

    WINDOWPLACEMENT in;
    in.showCmd = SW_SHOWNORMAL;
    in.rcNormalPosition = {10, 20, 210, 170};
    ASSERT_TRUE(child->SetWindowPlacement(in));
    WINDOWPLACEMENT out;
    ASSERT_TRUE(child->GetWindowPlacement(&out));
    EXPECT_EQ(out.showCmd, UINT(SW_SHOWNORMAL));
    EXPECT_EQ(out.rcNormalPosition, in.rcNormalPosition);

    // Saved on a far larger screen: moved (and shrunk) into the area.
    in.rcNormalPosition = {3000, 2000, 3200, 2150};
    ASSERT_TRUE(child->SetWindowPlacement(in));
    ASSERT_TRUE(child->GetWindowPlacement(&out));
    // This rectangle lies outside the area but is 200 wide, so it is moved without losing width.
    EXPECT_EQ(out.rcNormalPosition.Width(), 200);
    EXPECT_LE(out.rcNormalPosition.right, area.right);
    EXPECT_LE(out.rcNormalPosition.bottom, area.bottom);
    EXPECT_GE(out.rcNormalPosition.left, area.left);
    // At 1400 pixels wider than the area it cannot fit by moving, so it is cut to the area's width
    // and placed at its top left corner.
    in.rcNormalPosition = {-500, -400, area.Width() + 900, 100};
    ASSERT_TRUE(child->SetWindowPlacement(in));
    ASSERT_TRUE(child->GetWindowPlacement(&out));
    EXPECT_EQ(out.rcNormalPosition.left, area.left);
    EXPECT_EQ(out.rcNormalPosition.top, area.top);
    EXPECT_EQ(out.rcNormalPosition.Width(), area.Width());

    // Maximised: the normal rectangle is kept and comes back with the maximised state.
    in.rcNormalPosition = {30, 40, 230, 190};
    in.showCmd = SW_SHOWMAXIMIZED;
    ASSERT_TRUE(child->SetWindowPlacement(in));
    ProcessEvents();
    EXPECT_TRUE(child->IsZoomed());
    ASSERT_TRUE(child->GetWindowPlacement(&out));
    EXPECT_EQ(out.showCmd, UINT(SW_SHOWMAXIMIZED));
    // The rectangle read back is the normal one that was set, not the larger one the maximised
    // window covers.
    EXPECT_EQ(out.rcNormalPosition, in.rcNormalPosition);
}

TEST_F(FrameworkTest, WindowTimersByIdAndTheirTestTrigger) {
    struct Counter : CMDIFrameWnd {
        std::vector<UINT> fired;
        void OnTimer(UINT id) override { fired.push_back(id); }
    };
    Counter counter;
    ASSERT_TRUE(counter.LoadFrame(kFrameResource));
    EXPECT_FALSE(counter.FireTimer(33000));
    // An interval of one hour keeps the timers from running out during the test, so the entries in
    // fired come from FireTimer.
    EXPECT_EQ(counter.SetTimer(33000, 3600000), 33000u);
    EXPECT_EQ(counter.SetTimer(33004, 3600000), 33004u);
    EXPECT_TRUE(counter.FireTimer(33004));
    EXPECT_TRUE(counter.KillTimer(33004));
    // A killed timer behaves like one that was never set: FireTimer returns false and OnTimer is
    // not called.
    EXPECT_FALSE(counter.FireTimer(33004));
    EXPECT_TRUE(counter.FireTimer(33000));
    EXPECT_EQ(counter.fired, (std::vector<UINT>{33004, 33000}));
    counter.DestroyWindow();
}

TEST_F(FrameworkTest, KeyStateTellsLeftFromRightShift) {
    struct Case {
        bool left, right;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        // The hook answers only for the two sided keys and says no to VK_SHIFT, so the plain shift
        // state has to be worked out from left and right.
        SetKeyStateHook([c](int vk) { return (vk == int(VK_LSHIFT) && c.left) || (vk == int(VK_RSHIFT) && c.right); });
        // A held key sets the top bit of the result, which makes it negative.
        EXPECT_EQ(GetKeyState(int(VK_LSHIFT)) < 0, c.left);
        EXPECT_EQ(GetKeyState(int(VK_RSHIFT)) < 0, c.right);
        EXPECT_EQ(GetKeyState(int(VK_SHIFT)) < 0, c.left || c.right);
    }
    // The hook outlasts the loop, so it is removed here; otherwise later tests would read its
    // answers.
    SetKeyStateHook(nullptr);
    EXPECT_EQ(GetKeyState(int(VK_RSHIFT)), 0);
}

}  // namespace
}  // namespace guitest::fixture
