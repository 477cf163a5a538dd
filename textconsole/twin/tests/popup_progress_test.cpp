/*
 * Checks the message popup and the progress bar by reading back the cells they draw. There is one
 * popup at a time for the whole program, reached through static calls, so each test either removes
 * it or leaves that to the fixture. Popup tests cover size, position, clipping and waiting for a
 * key; the bar test covers the turning of a value into full and half blocks.
 */
#include "textconsole/twin/message_popup.h"

#include <vector>

#include "fake_screen.h"
#include "textconsole/twin/progress_bar.h"

namespace twin {
namespace {

using testing::FakeScreen;

const PopupStyle kBox{5, 0x3E, 0x37, 0x3F, ' ', true, true};

TEST_F(FakeScreen, PopupIsCentredAndMeasuredByItsLines) {
    ASSERT_TRUE(CMessagePopup::Show("Line one\nsecond line here\n3", kBox));
    CTextWindow* w = CMessagePopup::Window();
    ASSERT_NE(w, nullptr);
    // 16 columns by 3 rows inside: x = (80 - 16) / 2 - 1, y = (25 - 3) / 2 - 1.
    EXPECT_EQ(w->origin, (CTextPoint{31, 10}));
    EXPECT_EQ(w->width, 18);
    EXPECT_EQ(w->height, 5);
    // The longest line, 16 characters, sets the inner width. This one has 8 to spare, 4 on each
    // side; the single digit below has 15, split into 7 before and 8 after.
    EXPECT_EQ(Row(11, 32, 16), "    Line one    ");
    EXPECT_EQ(Row(12, 32, 16), "second line here");
    EXPECT_EQ(Row(13, 32, 16), "       3        ");
    // The frame takes rows 10 to 14, so the shadow falls on row 15. It changes only colours, hence
    // the check of the attribute.
    EXPECT_EQ(Attr(40, 15), 0x08);  // shadow row
    CMessagePopup::Remove();
    // Spans the frame, columns 31 to 48, with the column before it and the shadow column after it.
    EXPECT_EQ(Row(11, 30, 20), std::string(20, '.'));
    EXPECT_EQ(Attr(40, 15), 0x07);
}

TEST_F(FakeScreen, SecondPopupIsRefusedAndRemovesTheFirst) {
    ASSERT_TRUE(CMessagePopup::Show("first", kBox));
    // A refused call also takes down the popup already shown, so afterwards none is up.
    EXPECT_FALSE(CMessagePopup::Show("second", kBox));
    EXPECT_FALSE(CMessagePopup::IsUp());
    EXPECT_EQ(Row(12).find("first"), std::string::npos);
    EXPECT_EQ(Row(12).find("second"), std::string::npos);
}

TEST_F(FakeScreen, PopupLargerThanTheRoomIsCutToIt) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::string(100, static_cast<char>('a' + i % 26)) + "\n";
    ASSERT_TRUE(CMessagePopup::Show(text, kBox));
    CTextWindow* w = CMessagePopup::Window();
    EXPECT_EQ(w->width, 79);   // 80 less the shadow column
    EXPECT_EQ(w->height, 24);  // 25 less the shadow row
    EXPECT_EQ(w->origin, (CTextPoint{0, 0}));
    EXPECT_EQ(Ch(0, 0), 0xC9);
    EXPECT_EQ(Ch(78, 1), 0xBA);  // long line clipped inside the frame
    // The last line kept has index 21, and 'a' + 21 is 'v'.
    EXPECT_EQ(Ch(1, 22), 'v');   // 22 lines fit; the rest dropped
    EXPECT_EQ(Ch(0, 23), 0xC8);
}

TEST_F(FakeScreen, PopupInsideAParentAndLeftAligned) {
    CTextWindow parent(CTextRect(10, 5, 30, 10), WindowStyle{0, 0x07, 0x17, 0x17, ' '});
    parent.Show();
    PopupStyle style = kBox;
    style.centred = false;
    style.shadow = false;
    ASSERT_TRUE(CMessagePopup::Show("ab\nlonger", style, &parent));
    // Centred in the parent: x = (30 - 6) / 2 - 1 = 11 and y = (10 - 2) / 2 - 1 = 3, added to the
    // parent's origin (10, 5).
    EXPECT_EQ(CMessagePopup::Window()->GetScreenOrigin(), (CTextPoint{21, 8}));
    EXPECT_EQ(Row(9, 22, 6), "ab    ");
    // The parent is a local that ends with this test body, before TearDown would remove the popup.
    CMessagePopup::Remove();
}

TEST_F(FakeScreen, AskWaitsForAListedKey) {
    const std::vector<int> yesNo = {'Y', 'y', 'N', 'n'};
    // The first two keys are not in the list and are read and dropped. Upper and lower case are
    // listed separately because the key is matched as typed.
    con.PushKeys({'x', KEY_F1, 'n'});
    EXPECT_EQ(CMessagePopup::Ask("Quit ? (Y/N)", kBox, yesNo), 'n');
    EXPECT_FALSE(CMessagePopup::IsUp());
    con.PushKeys({KEY_F3});
    EXPECT_EQ(CMessagePopup::Ask("Any key", kBox), KEY_F3);
    ASSERT_TRUE(CMessagePopup::Show("busy", kBox));
    // No key is queued: with a popup already up, this must fail without waiting.
    EXPECT_EQ(CMessagePopup::Ask("again", kBox, yesNo), -1);
}

TEST_F(FakeScreen, ProgressBarOfFullAndHalfBlocks) {
    CProgressBar bar(CTextPoint(5, 5), ProgressBarStyle{4, 0x1E, 0x17, 0x1F, ' ', false, 20}, nullptr);
    ASSERT_TRUE(bar.Create(0, 100, " Build ", " 50% "));
    ASSERT_TRUE(bar.Show());
    // Over 20 cells one block stands for 5 units and a half block for 2.5. So 53 gives ten blocks
    // and a half, 3 gives a half and 2 gives nothing. Values outside the range are held to its
    // ends.
    const struct {
        int value;
        int full;
        bool half;
    } cases[] = {{0, 0, false},    {50, 10, false}, {53, 10, true}, {100, 20, false},
                 {150, 20, false}, {-5, 0, false},  {2, 0, false},  {3, 0, true}};
    for (const auto& c : cases) {
        bar.SetValue(c.value);
        bar.Redraw();
        const std::string want = std::string(static_cast<size_t>(c.full), '\xDB') + (c.half ? "\xDD" : "");
        EXPECT_EQ(bar.BarText(), want) << c.value;
        EXPECT_EQ(Row(6, 6, 20), want + std::string(20 - want.size(), ' ')) << c.value;
    }
    EXPECT_NE(Row(5, 5, 22).find(" Build "), std::string::npos);
    EXPECT_NE(Row(7, 5, 22).find(" 50% "), std::string::npos);

    CProgressBar reversed(CTextPoint(0, 0), ProgressBarStyle{0, 0x1E, 0x17, 0x1F, ' ', false, 10}, nullptr);
    // The range may run downward; 50 is halfway, so five of ten cells fill.
    reversed.Create(100, 0);
    reversed.SetValue(50);
    EXPECT_EQ(reversed.BarText(), std::string(5, '\xDB'));
    CProgressBar empty(CTextPoint(0, 0), ProgressBarStyle{0, 0x1E, 0x17, 0x1F, ' ', false, 10}, nullptr);
    empty.Create(7, 7);
    empty.SetValue(7);
    EXPECT_EQ(empty.BarText(), "");  // no range, no division by zero
}

}  // namespace
}  // namespace twin
