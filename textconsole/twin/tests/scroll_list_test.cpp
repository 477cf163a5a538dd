/*
 * Checks the scrolling list and its variant with fixed header lines. A list holds no text: it is
 * given a line count and a callback, and asks for a line when it has to draw it. HandleKey moves
 * the selection and the top line, and Redraw then brings the screen up to date, so the tests
 * redraw before reading cells. Its result is -2 to carry on, -1 for Esc, or the chosen line for
 * Enter.
 */
#include "textconsole/twin/scroll_list.h"

#include <string>

#include "fake_screen.h"

namespace twin {
namespace {

using testing::FakeScreen;

ScrollListStyle Style(int rows, int width = 10) { return {4, 0x1E, 0x17, 0x1F, ' ', 0x70, false, width, rows}; }
std::string Line(int i) { return "line " + std::to_string(i); }

class ScrollListTest : public FakeScreen {};

TEST_F(ScrollListTest, EmptyListShowsNothingAndIgnoresEnter) {
    int asked = 0;
    CScrollList list(CTextPoint(0, 0), Style(3), nullptr);
    ASSERT_TRUE(list.Create(0, [&](int i) {
        ++asked;
        return Line(i);
    }));
    ASSERT_TRUE(list.Show(5));
    // An empty list reports 0, not -1, so the selection alone does not tell whether there is a
    // line.
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Row(1, 1, 10), "          ");
    EXPECT_EQ(list.HandleKey(KEY_ENTER), -2);
    EXPECT_EQ(list.HandleKey(KEY_PGDN), -2);
    EXPECT_EQ(list.HandleKey(KEY_ESC), -1);
}

TEST_F(ScrollListTest, OnlyVisibleLinesAreAskedFor) {
    int asked = 0;
    CScrollList list(CTextPoint(0, 0), Style(5), nullptr);
    ASSERT_TRUE(list.Create(3000, [&](int i) {
        ++asked;
        return Line(i);
    }));
    ASSERT_TRUE(list.Show(0));
    EXPECT_EQ(asked, 5);
    list.HandleKey(KEY_CTRL_END);
    list.Redraw();
    // Five lines for the first drawing and five after the jump; moving past thousands of lines
    // asked for none of them.
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(list.GetSelection(), 2999);
    EXPECT_EQ(Row(5, 1, 10), "line 2999 ");
}

TEST_F(ScrollListTest, MarkersShowMoreLinesAboveAndBelow) {
    {
        CScrollList exact(CTextPoint(0, 0), Style(3), nullptr);
        ASSERT_TRUE(exact.Create(3, Line));
        exact.Show(0);
        EXPECT_EQ(Ch(1, 0), 0xC4);
        EXPECT_EQ(Ch(1, 4), 0xC4);
    }
    CScrollList list(CTextPoint(0, 0), Style(3), nullptr);
    ASSERT_TRUE(list.Create(4, Line));
    list.Show(0);
    EXPECT_EQ(Ch(1, 0), 0xC4);
    EXPECT_EQ(Ch(1, 4), 0x19);  // down arrow
    EXPECT_EQ(Attr(1, 4), 0x1E);
    list.HandleKey(KEY_DOWN);
    list.HandleKey(KEY_DOWN);
    list.HandleKey(KEY_DOWN);
    list.Redraw();
    EXPECT_EQ(list.GetTopLine(), 1);
    EXPECT_EQ(Ch(1, 0), 0x18);  // up arrow
    EXPECT_EQ(Ch(1, 4), 0xC4);
    list.SetSquareMarkers(true);
    list.HandleKey(KEY_CTRL_HOME);
    list.Redraw();
    // With square markers on, the top frame shows this character even at the start of the list,
    // while the lower arrow stays as it was.
    EXPECT_EQ(Ch(1, 0), 254);
    EXPECT_EQ(Ch(1, 4), 0x19);
}

TEST_F(ScrollListTest, PageAndHomeEndKeys) {
    CScrollList list(CTextPoint(0, 0), Style(4), nullptr);
    ASSERT_TRUE(list.Create(10, Line));
    list.Show(0);
    const struct {
        int key;
        int selection;
        int top;
    } steps[] = {
        {KEY_DOWN, 1, 0},      {KEY_END, 3, 0}, {KEY_HOME, 0, 0},     {KEY_PGDN, 4, 4}, {KEY_PGDN, 8, 6},
        {KEY_PGDN, 9, 6},  // last page: last line, last page kept
        {KEY_HOME, 6, 6},      {KEY_END, 9, 6}, {KEY_PGUP, 5, 2},     {KEY_UP, 4, 2},   {KEY_CTRL_PGDN, 9, 6},
        {KEY_CTRL_PGUP, 0, 0}, {KEY_UP, 0, 0},  {KEY_CTRL_END, 9, 6}, {KEY_DOWN, 9, 6}, {KEY_CTRL_HOME, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list.HandleKey(s.key), -2);
        EXPECT_EQ(list.GetSelection(), s.selection) << s.key;
        EXPECT_EQ(list.GetTopLine(), s.top) << s.key;
    }
    EXPECT_EQ(list.HandleKey('x'), -2);
    EXPECT_EQ(list.HandleKey(KEY_ENTER), 0);
    list.Redraw();
    EXPECT_EQ(Attr(1, 1), 0x70);  // selection bar
    EXPECT_EQ(Attr(1, 2), 0x1F);
}

TEST_F(ScrollListTest, LongLinesAreCutAndVisibleRowsAreAtLeastOne) {
    CScrollList list(CTextPoint(0, 0), Style(0, 6), nullptr);  // no room computed
    ASSERT_TRUE(list.Create(2, [](int) { return std::string("a very long line"); }));
    ASSERT_TRUE(list.Show(0));
    // Zero rows are raised to one, which with the two frame rows gives a height of 3.
    EXPECT_EQ(list.VisibleRows(), 1);
    EXPECT_EQ(list.Window()->height, 3);
    // The literal is split because an 'a' directly after \xB3 would be read as another hex digit.
    EXPECT_EQ(Row(1, 0, 8),
              "\xB3"
              "a very\xB3");
}

TEST_F(ScrollListTest, LineListHeadersStayAboveTheScrollingArea) {
    CLineList list(CTextPoint(0, 0), Style(2, 12), 1, 0x1B, false, nullptr);
    ASSERT_TRUE(list.Create(5, Line, {"No.  Name"}, " Title "));
    ASSERT_TRUE(list.Show(4));
    // Two scrolling rows, one header row and two frame rows.
    EXPECT_EQ(list.Window()->height, 5);
    EXPECT_EQ(Row(1, 1, 12), "No.  Name   ");
    EXPECT_EQ(Attr(1, 1), 0x1B);
    EXPECT_EQ(Row(2, 1, 12), "line 3      ");
    EXPECT_EQ(Row(3, 1, 12), "line 4      ");
    CLineList centred(CTextPoint(20, 0), Style(2, 12), 1, 0x1B, true, nullptr);
    ASSERT_TRUE(centred.Create(1, Line, {"Cap"}));
    centred.Show(0);
    // (12 - 3) / 2 = 4 blanks go before the caption, and the odd one goes after it.
    EXPECT_EQ(Row(1, 21, 12), "    Cap     ");
}

}  // namespace
}  // namespace twin
