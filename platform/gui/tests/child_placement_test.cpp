#include "platform/gui/child_placement.h"

#include <gtest/gtest.h>

namespace {

bool Inside(const CRect& r, const CRect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// New windows cascade from the corner and never leave the area, however many are open.
TEST(ChildPlacement, NewWindowsCascadeInsideTheArea) {
    struct Case {
        CRect area;
        size_t openBefore;
        CRect expected;
    };
    const CRect frame{0, 0, 996, 640};  // a 1000 x 740 frame's client area
    const Case cases[] = {
        {frame, 0, {0, 0, 664, 426}},
        {frame, 1, {26, 26, 690, 452}},
        {frame, 4, {104, 104, 768, 530}},
        // 214 pixels of height to spare: 9 steps fit, the tenth starts at the corner again.
        {frame, 8, {208, 208, 872, 634}},
        {frame, 9, {0, 0, 664, 426}},
        // An area smaller than the least size: the window takes it all, at its corner.
        {{0, 0, 150, 100}, 3, {0, 0, 150, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openBefore);
        const CRect r = DefaultChildRect(c.area, c.openBefore, 26);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(Inside(r, c.area));
    }
    for (size_t n = 0; n < 40; ++n) EXPECT_TRUE(Inside(DefaultChildRect(frame, n, 26), frame)) << n;
}

// A saved place that lies partly or wholly outside comes back inside, cut to the area when larger.
TEST(ChildPlacement, SavedPlacesOutsideTheAreaComeBackInside) {
    const CRect area{0, 0, 996, 640};
    struct Case {
        const char* what;
        CRect saved, expected;
    };
    const Case cases[] = {
        {"inside stays", {10, 20, 400, 300}, {10, 20, 400, 300}},
        {"past the right and bottom edges", {560, 340, 1240, 930}, {316, 50, 996, 640}},
        {"beyond the bottom-right corner", {1200, 900, 1500, 1100}, {696, 440, 996, 640}},
        {"above and left", {-50, -30, 250, 170}, {0, 0, 300, 200}},
        {"larger than the area", {0, 0, 1270, 1000}, {0, 0, 996, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeepInside(c.saved, area), c.expected);
    }
    EXPECT_EQ(KeepInside({1200, 900, 1500, 1100}, {}), (CRect{1200, 900, 1500, 1100})) << "no area known";
}

}  // namespace
