// CRectTracker's tracking, driven by mouse events delivered through Qt.
#include <gtest/gtest.h>

#include "platform/gui/tests/framework_fixture.h"

namespace guitest::fixture {
namespace {

// Fixture that opens a document, so that a real view with its child frame receives the mouse
// events. The press hook leaves its outcome in `result_` and `tracks_`, which the tests read once
// DragMouse has returned.
class TrackerTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
        view_ = Frame().GetActiveView();
        ASSERT_NE(view_, nullptr);
        // A fixed frame size keeps the dragged points inside the view, and the events are
        // processed so that the new size holds before the first press.
        Frame().MDIGetActive()->MoveWindow({0, 0, 400, 300});
        ProcessEvents();
    }
    // Each press tracks with `tracker_`: a rubber band, or the tracker itself.
    void TrackOnPress(bool rubberBand, bool allowInvert) {
        // The flags are captured by value because the hook runs after TrackOnPress has returned. A
        // later call replaces the hook, which is how a test changes the mode between drags.
        TheLog().pressHook = [this, rubberBand, allowInvert](CView* view, CPoint point) {
            result_ = rubberBand ? tracker_.TrackRubberBand(view, point, allowInvert)
                                 : tracker_.Track(view, point, allowInvert);
            ++tracks_;
        };
    }
    CView* view_ = nullptr;
    CRectTracker tracker_;
    bool result_ = false;
    int tracks_ = 0;
};

TEST_F(TrackerTest, ARubberBandFollowsTheMouseUntilTheButtonComesUp) {
    TrackOnPress(true, true);
    // Three moves belong to one press, so the tracker is entered once and the last point sets the
    // far corner.
    DragMouse(*view_, {50, 60}, {{70, 80}, {90, 85}, {120, 100}});
    EXPECT_EQ(tracks_, 1);
    EXPECT_TRUE(result_);
    EXPECT_EQ(tracker_.m_rect, (CRect{50, 60, 120, 100}));
    // Backwards: inverted when allowed, else normalised.
    DragMouse(*view_, {120, 100}, {{50, 60}});
    EXPECT_TRUE(result_);
    EXPECT_EQ(tracker_.m_rect, (CRect{120, 100, 50, 60}));
    TrackOnPress(true, false);
    DragMouse(*view_, {120, 100}, {{50, 60}});
    EXPECT_EQ(tracker_.m_rect, (CRect{50, 60, 120, 100}));
    // A band that stays a line is no rectangle.
    DragMouse(*view_, {30, 30}, {{30, 90}});
    // The band runs from 30,30 to 30,90: its height is 60 but its width is 0, so tracking reports
    // failure.
    EXPECT_FALSE(result_);
}

TEST_F(TrackerTest, EscCancelsAndPutsTheRectangleBack) {
    tracker_.m_rect = {10, 10, 20, 20};
    TrackOnPress(true, true);
    DragMouse(*view_, {50, 60}, {{120, 100}}, true);
    EXPECT_FALSE(result_);
    EXPECT_EQ(tracker_.m_rect, (CRect{10, 10, 20, 20}));
    tracker_ = CRectTracker({40, 40, 80, 80}, CRectTracker::hatchedBorder);
    TrackOnPress(false, false);
    // The press at 60,60 lies inside 40..80, so without Esc this drag would have moved the tracker
    // by 30 each way.
    DragMouse(*view_, {60, 60}, {{90, 90}}, true);
    EXPECT_FALSE(result_);
    EXPECT_EQ(tracker_.m_rect, (CRect{40, 40, 80, 80}));
}

// Each case adds the mouse's travel to the edges it grabbed. The last one moves the left edge by
// 62, from 40 to 102; as the right edge stays at 80, the two swap and give 80..102.
TEST_F(TrackerTest, TrackMovesFromInsideAndSizesFromTheBorder) {
    struct Case {
        CPoint press;
        CPoint release;
        bool changed;
        CRect after;
    } cases[] = {
        {{60, 60}, {70, 65}, true, {50, 45, 90, 85}},    // inside: moved
        {{82, 82}, {100, 90}, true, {40, 40, 98, 88}},   // bottom-right corner
        {{60, 37}, {75, 30}, true, {40, 33, 80, 80}},    // top edge: only the top
        {{38, 60}, {50, 70}, true, {52, 40, 80, 80}},    // left edge
        {{10, 10}, {50, 50}, false, {40, 40, 80, 80}},   // outside the drawn tracker: nothing
        {{60, 60}, {60, 60}, false, {40, 40, 80, 80}},   // released where pressed
        {{38, 60}, {100, 60}, true, {80, 40, 102, 80}},  // the left edge past the right: normalised
    };
    TrackOnPress(false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press.x << "," << c.press.y);
        // Tracking changes the rectangle, so each case starts from a new 40..80 square.
        tracker_ = CRectTracker({40, 40, 80, 80}, CRectTracker::hatchedBorder);
        DragMouse(*view_, c.press, {c.release});
        EXPECT_EQ(result_, c.changed);
        EXPECT_EQ(tracker_.m_rect, c.after);
    }
}

TEST_F(TrackerTest, PointsAreClientCoordinatesInAScrolledView) {
    auto* scroll = dynamic_cast<CScrollView*>(view_);
    ASSERT_NE(scroll, nullptr);
    scroll->ScrollToPosition({100, 50});
    ProcessEvents();
    ASSERT_EQ(scroll->GetDeviceScrollPosition(), (CPoint{100, 50}));
    TrackOnPress(true, false);
    DragMouse(*view_, {20, 30}, {{60, 70}});
    // Client point 20,30 is canvas point 120,80 here; seeing that value in the rectangle or the
    // logged click would mean the scroll had not been taken off.
    EXPECT_EQ(tracker_.m_rect, (CRect{20, 30, 60, 70}));
    EXPECT_EQ(TheLog().clicks.back(), (CPoint{20, 30}));
}

}  // namespace
}  // namespace guitest::fixture
