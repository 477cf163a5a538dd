/*
 * Draws windows on the fake console supplied by the FakeScreen fixture and compares the resulting
 * cells with expected characters and attributes. A cell that no window has covered reads '.', so a
 * '.' in an expected string marks background. Row takes the screen row first, then the start
 * column and the count, while Ch and Attr take the column first. The tests follow cells from a
 * window's own buffer through its parents to the console, and then check that hiding, moving or
 * resizing gives back what lay beneath.
 */
#include "textconsole/twin/text_window.h"

#include "fake_screen.h"
#include "textconsole/twin/shadow_window.h"

namespace twin {
namespace {

using testing::FakeScreen;

// The window is 4 x 3 at column 2, row 3, so screen rows 3, 4 and 5 hold its top, middle and
// bottom. The escaped strings are the raw byte values expected in the cells.
TEST_F(FakeScreen, FrameStyles) {
    const struct {
        int style;
        const char* top;
        const char* middle;
        const char* bottom;
    } cases[] = {
        {0, "    ", "    ", "    "},   // no frame: fill only
        {16, "    ", "    ", "    "},  // beyond the table: no frame
        {1, "    ", "    ", "    "},   // blanks, but in the frame attribute
        {4, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
        {5, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
        {2, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
        {10, "\xDB\xDF\xDF\xDB", "\xDB  \xDB", "\xDB\xDC\xDC\xDB"},
        {12, "+--+", "|  |", "+--+"},
    };
    for (const auto& c : cases) {
        CTextWindow w(CTextRect(2, 3, 4, 3), WindowStyle{c.style, 0x1E, 0x17, 0x1F, ' '});
        ASSERT_TRUE(w.Show());
        EXPECT_EQ(Row(3, 2, 4), c.top) << c.style;
        EXPECT_EQ(Row(4, 2, 4), c.middle) << c.style;
        EXPECT_EQ(Row(5, 2, 4), c.bottom) << c.style;
        // Style 1 draws blanks, so its characters match those of an unframed window. The attribute
        // of the corner cell is what tells them apart: 0x1E with a frame, the fill's 0x17 without
        // one.
        const bool framed = c.style >= 1 && c.style <= 15;
        EXPECT_EQ(Attr(2, 3), framed ? 0x1E : 0x17) << c.style;
        EXPECT_EQ(Attr(3, 4), 0x17) << c.style;
        w.Hide();
        EXPECT_EQ(Row(3, 2, 4), "....");  // background back
    }
}

// With one row, top and bottom frame parts land on the same cells. DrawFrame writes the bottom
// parts after the top ones, so the bottom ones remain.
TEST_F(FakeScreen, FrameOfHeightOneShowsBottomSideAndBottomCorners) {
    CTextWindow w(CTextRect(0, 0, 5, 1), WindowStyle{5, 0x1E, 0x17, 0x1F, ' '});
    w.Show();
    EXPECT_EQ(Row(0, 0, 5), "\xC8\xCD\xCD\xCD\xBC");
}

// Each window is filled with '.', the same character as the background, so a stray character in
// the neighbouring columns 9 or 16 would stand out. For column -2, 'a' and 'b' fall left of the
// window and 'c' lands in its column 0.
TEST_F(FakeScreen, TextIsClippedToTheWindow) {
    const struct {
        int col, row;
        const char* text;
        const char* shown;  // row 1 of a 6-wide window at 10,0 (no frame)
    } cases[] = {
        {0, 1, "abc", "abc..."},   {4, 1, "abcdef", "....ab"},
        {-2, 1, "abcd", "cd...."}, {-5, 1, "abcd", "......"},  // ends left of column 0
        {6, 1, "abcd", "......"},                              // starts at the width
        {0, 3, "abcd", "......"},                              // row outside
        {0, -1, "abcd", "......"},
    };
    for (const auto& c : cases) {
        CTextWindow w(CTextRect(10, 0, 6, 3), WindowStyle{0, 0x07, 0x07, 0x07, '.'});
        w.Show();
        w.PutText(c.col, c.row, c.text);
        EXPECT_EQ(Row(1, 10, 6), c.shown) << c.col << "," << c.row << " " << c.text;
        EXPECT_EQ(Ch(9, 1), '.');
        EXPECT_EQ(Ch(16, 1), '.');
    }
}

TEST_F(FakeScreen, CentredTextLongerThanTheWindowIsClippedOnBothSides) {
    CTextWindow w(CTextRect(0, 0, 4, 1), WindowStyle{0, 0x07, 0x07, 0x07, ' '});
    w.Show();
    w.PutCentred(0, "abcdefgh");  // column (4 - 8) / 2 = -2
    EXPECT_EQ(Row(0, 0, 4), "cdef");
    EXPECT_EQ(Ch(4, 0), '.');
    // The second text does not clear the row first. It starts at (4 - 2) / 2 = 1 and replaces
    // columns 1 and 2, so 'c' and 'f' of the earlier text stay.
    w.PutCentred(0, "xy");
    EXPECT_EQ(Row(0, 0, 4), "cxyf");
}

// Compares the whole 80 x 25 screen for each placement, so a cell written to the wrong place fails
// wherever it lands. A child at (7,3) starts at screen cell (17,8), and of its 6 x 4 cells only
// columns 17 to 19 and rows 8 to 9 lie inside the parent.
TEST_F(FakeScreen, ChildPartlyOutsideItsParentShowsOnlyTheInside) {
    CTextWindow parent(CTextRect(10, 5, 10, 5), WindowStyle{0, 0x07, 0x17, 0x17, ' '});
    parent.Show();
    const CTextRect placements[] = {
        CTextRect(7, 3, 6, 4),    // over the bottom-right corner
        CTextRect(-3, -2, 6, 4),  // over the top-left corner
        CTextRect(-20, 1, 6, 2),  // wholly outside
        CTextRect(2, 1, 40, 40),  // larger than the parent
    };
    for (const CTextRect& r : placements) {
        CTextWindow child(r, WindowStyle{0, 0x4F, 0x4F, 0x4F, '#'}, &parent);
        ASSERT_TRUE(child.Show());
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 80; ++x) {
                const bool inParent = x >= 10 && x < 20 && y >= 5 && y < 10;
                const bool inChild = x >= 10 + r.origin.x && x < 10 + r.origin.x + r.width && y >= 5 + r.origin.y &&
                                     y < 5 + r.origin.y + r.height;
                // The order of the choices matters: outside the parent the background is expected
                // even where the child's rectangle reaches.
                const uint8_t want = !inParent ? '.' : inChild ? '#' : ' ';
                ASSERT_EQ(Ch(x, y), want)
                    << "child at " << r.origin.x << "," << r.origin.y << " cell " << x << "," << y;
            }
        }
        child.Hide();
        // The child's saved cells went back into the parent's buffer, so the parent's blank fill
        // shows here again, not the '.' of the screen.
        EXPECT_EQ(Row(6, 10, 10), "          ");
    }
}

// The window is 4 x 2, and its shadow adds one column and one row, which gives the 5 x 3 reported
// by the getters. The cells written beforehand in different colours let the test see that hiding
// restores both characters and attributes.
TEST_F(FakeScreen, ShadowDarkensBelowAndRightAndHideRestoresIt) {
    con.WriteRect({0, 0, 3, 1}, std::vector<Cell>{{'x', 0x1F}, {'y', 0x2F}, {'z', 0x3F}});
    CShadowWindow w(CTextRect(0, 0, 4, 2), WindowStyle{0, 0x07, 0x70, 0x70, ' '});
    // Write something where the shadow falls.
    con.WriteRect({1, 2, 4, 1}, std::vector<Cell>(4, Cell{'s', 0x1E}));
    ASSERT_TRUE(w.Show());
    EXPECT_EQ(w.GetWidth(), 5);
    EXPECT_EQ(w.GetHeight(), 3);
    // Row 2 lies just below the window. The shadow there replaces the attribute 0x1E with 0x08 and
    // leaves the 's' readable.
    for (int x = 1; x <= 4; ++x) {
        EXPECT_EQ(Ch(x, 2), 's') << x;  // character kept
        EXPECT_EQ(Attr(x, 2), 0x08) << x;
    }
    EXPECT_EQ(Attr(4, 1), 0x08);
    EXPECT_EQ(Attr(0, 2), 0x07);  // the shadow starts one column in
    EXPECT_EQ(Attr(4, 0), 0x07);  // and one row down
    w.Hide();
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(Attr(x, 2), 0x1E);
    EXPECT_EQ(Row(0, 0, 3), "xyz");
    EXPECT_EQ(Attr(1, 0), 0x2F);
}

// The child ends exactly at the parent's edges (3 + 3 = 6 columns, 2 + 2 = 4 rows), so its shadow
// would fall on column 6 and row 4, the first ones past the parent.
TEST_F(FakeScreen, ShadowStripsOfAChildAreClippedToTheParent) {
    CTextWindow parent(CTextRect(0, 0, 6, 4), WindowStyle{0, 0x07, 0x17, 0x17, ' '});
    parent.Show();
    CShadowWindow child(CTextRect(3, 2, 3, 2), WindowStyle{0, 0x07, 0x70, 0x70, '#'}, &parent);
    ASSERT_TRUE(child.Show());  // both strips fall outside the parent
    EXPECT_EQ(Ch(6, 3), '.');
    EXPECT_EQ(Attr(6, 3), 0x07);
    EXPECT_EQ(Ch(3, 4), '.');
    child.Hide();
    EXPECT_EQ(Row(3, 0, 6), "      ");
}

TEST_F(FakeScreen, SelectSchemeRecoloursEveryCell) {
    const WindowStyle schemes[] = {{4, 0x1E, 0x17, 0x1F, ' '}, {5, 0x3E, 0x37, 0x3F, ' '}};
    CTextWindow w(CTextRect(0, 0, 6, 3), schemes[0], nullptr, schemes, 2);
    w.Show();
    // 0x4F differs from the attributes in both schemes, so the check below proves that
    // individually coloured text is recoloured as well.
    w.PutTextAttr(1, 1, "ab", 0x4F);
    ASSERT_TRUE(w.SelectScheme(1));
    EXPECT_EQ(Attr(1, 1), 0x37);  // text in another attribute too
    EXPECT_EQ(Ch(1, 1), 'a');
    EXPECT_EQ(Ch(0, 0), 0xC9);  // frame of the new style
    EXPECT_EQ(Attr(0, 0), 0x3E);
    EXPECT_FALSE(w.SelectScheme(2));
    EXPECT_FALSE(w.SelectScheme(-1));
    // Without a scheme table even index 0 is refused, although the window was built from the same
    // style record.
    CTextWindow plain(CTextRect(0, 5, 2, 2), schemes[0]);
    EXPECT_FALSE(plain.SelectScheme(0));
}

TEST_F(FakeScreen, ColourSchemesFollowAlternateColours) {
    EXPECT_EQ(GetColourSet(0).selected, 0x70);
    EXPECT_EQ(GetColourSet(1).selected, 0x1F);
    EXPECT_EQ(GetColourSet(3).activeFrame, 0x4E);
    EXPECT_EQ(GetColourSet(9).activeFrame, 0x1E);  // out of range: scheme 0
    EXPECT_EQ(TitleStyle.Current().fillAttr, 0x31);
    // The style objects are not rebuilt after the flag changes, so the different results below
    // show that Current() looks at the flag when it is called.
    AlternateColours = true;
    EXPECT_EQ(GetColourSet(0).selected, 0x70);
    EXPECT_EQ(GetColourSet(2).activeFrame, 0x07);
    EXPECT_EQ(TitleStyle.Current().fillAttr, 0x07);
    EXPECT_EQ(DriveStatStyle.Current().frameAttr, 0x08);
    EXPECT_EQ(CacheRowColoursB.Current()[2], 0x0F);
}

TEST_F(FakeScreen, AutoFlushOffBatchesAndNestedChildrenReachTheScreen) {
    CTextWindow outer(CTextRect(5, 5, 20, 10), WindowStyle{0, 0x07, 0x17, 0x17, ' '});
    outer.Show();
    CTextWindow inner(CTextRect(2, 2, 10, 5), WindowStyle{0, 0x07, 0x1E, 0x1E, ' '}, &outer);
    inner.Show();
    CTextWindow leaf(CTextRect(1, 1, 5, 1), WindowStyle{0, 0x07, 0x70, 0x70, ' '}, &inner);
    leaf.Show();
    EXPECT_EQ(leaf.GetScreenOrigin(), (CTextPoint{8, 8}));
    // Taken after the three shows, so the comparison further down sees only writes caused by the
    // leaf's two texts.
    const int writes = con.WriteCount();
    leaf.SetAutoFlush(false);
    leaf.PutText(0, 0, "hi");
    leaf.PutText(2, 0, "!!");
    EXPECT_EQ(con.WriteCount(), writes);
    EXPECT_EQ(Row(8, 8, 4), "    ");
    // Switching the flag back on flushes at once: the leaf's cells pass through inner and outer to
    // the console, without another PutText.
    leaf.SetAutoFlush(true);
    EXPECT_EQ(Row(8, 8, 4), "hi!!");
    EXPECT_EQ(Attr(8, 8), 0x70);
}

TEST_F(FakeScreen, ResizeKeepsTheTopLeftCellsAndMoveRestoresTheOldPlace) {
    CTextWindow w(CTextRect(0, 0, 4, 2), WindowStyle{0, 0x07, 0x17, 0x17, ' '});
    w.Show();
    w.PutText(0, 0, "abcd");
    // Shrinking from 4 x 2 to 2 x 3 first restores the old area, which is why columns 2 and 3 show
    // '.' again. The added third row holds the fill character.
    ASSERT_TRUE(w.Resize(2, 3));
    EXPECT_EQ(Row(0, 0, 4), "ab..");
    EXPECT_EQ(Row(2, 0, 2), "  ");
    w.Move(10, 10);
    EXPECT_EQ(Row(0, 0, 4), "....");
    EXPECT_EQ(Row(10, 10, 2), "ab");
    w.FillRect(CTextRect(-5, -5, 100, 100));  // clipped to the window
    EXPECT_EQ(Row(10, 10, 3), "  .");
}

}  // namespace
}  // namespace twin
