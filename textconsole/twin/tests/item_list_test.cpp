#include "textconsole/twin/item_list.h"

#include "fake_screen.h"
#include "textconsole/twin/text_menu.h"

namespace twin {
namespace {

using testing::FakeScreen;

const ItemListStyle kStyle{4, 0x1E, 0x17, 0x1F, ' ', 0x70, 0x1E, false};
const std::string kSep = "\xC4";

TEST(ItemListText, HotKeysAndDoubledAmpersands) {
    const struct {
        const char* text;
        int length;
    } cases[] = {
        {"&Repair Array Drives", 19}, {"A&&B", 3}, {"&&&X", 2}, {"No hot key", 10}, {"Tail&", 4}, {"a&b&c", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(CItemList::DisplayLength(c.text), c.length) << c.text;
}

class ItemListTest : public FakeScreen {};

TEST_F(ItemListTest, HotKeySelectsAndReturnsAtOnce) {
    CItemList list(CTextPoint(2, 2), kStyle, nullptr);
    ASSERT_TRUE(list.Create({"&Controller Settings", "&Repair Array Drives", "A&&B", "a&b&c"}, " Menu "));
    ASSERT_TRUE(list.Show(0));
    EXPECT_EQ(list.ItemText(1).substr(0, 19), "Repair Array Drives");
    EXPECT_EQ(list.HotKey(1), 'R');
    EXPECT_EQ(list.ItemText(2).substr(0, 3), "A&B");
    EXPECT_EQ(list.HotKey(2), 0);
    EXPECT_EQ(list.ItemText(3).substr(0, 4), "ab&c");  // after the hot key '&' shows
    EXPECT_EQ(list.HandleKey('r'), 1);
    EXPECT_EQ(list.GetSelection(), 1);
    EXPECT_EQ(list.HandleKey('C'), 0);
    EXPECT_EQ(list.HandleKey('B'), 3);
    EXPECT_EQ(list.HandleKey('z'), -2);
    EXPECT_EQ(list.HandleKey(KEY_F1), -2);
    EXPECT_EQ(list.HandleKey(KEY_ESC), -1);
    list.Redraw();
    // Row of item 3 (screen row 2 + 1 + 3): selected bar, hot key in the bar's background with
    // the hot-key foreground.
    EXPECT_EQ(Row(6, 3, 4), "ab&c");
    EXPECT_EQ(Attr(3, 6), 0x70);
    EXPECT_EQ(Attr(4, 6), 0x7E);
    EXPECT_EQ(Attr(3, 4), 0x1E);  // hot key 'R' of an unselected item: text background 1
    EXPECT_EQ(Attr(4, 4), 0x1F);
    EXPECT_EQ(Row(2, 2, 21).find(" Menu "), 7u);  // title centred in the frame: (21 - 6) / 2
}

TEST_F(ItemListTest, SeparatorsAreDrawnAsLinesAndSkipped) {
    CItemList list(CTextPoint(0, 0), kStyle, nullptr);
    ASSERT_TRUE(list.Create({"&First", kSep + " Monitor ", "&Second"}));
    ASSERT_TRUE(list.Show(0));
    const std::string line = list.ItemText(1);
    // The separator text is the widest (its line character counts): the caption starts at
    // (10 - 9) / 2 = 0 and the line character fills the rest.
    EXPECT_EQ(line, " Monitor \xC4");
    EXPECT_EQ(Attr(1, 2), 0x1E);  // drawn in the frame attribute
    EXPECT_EQ(list.HandleKey(KEY_DOWN), -2);
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(list.HandleKey(KEY_UP), -2);
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_EQ(list.HandleKey(KEY_UP), -2);  // wraps, skipping nothing selectable
    EXPECT_EQ(list.GetSelection(), 2);
    EXPECT_EQ(list.HandleKey(196), -2);  // the separator mark is no hot key

    CItemList wide(CTextPoint(0, 10), kStyle, nullptr);
    ASSERT_TRUE(wide.Create({"&Some longer item", kSep + " Cap "}));
    EXPECT_EQ(wide.ItemText(1), "\xC4\xC4\xC4\xC4\xC4 Cap \xC4\xC4\xC4\xC4\xC4\xC4");  // (16 - 5) / 2 = 5
}

TEST_F(ItemListTest, DisabledItemsMoveTheSelectionAndAllDisabledGivesNone) {
    CTextMenu menu(CTextPoint(0, 0), kStyle, 0x18, nullptr);
    ASSERT_TRUE(menu.SetItems({"&Alpha", "&Beta", kSep, "&Gamma"}, {10, 11, -1, 12}));
    ASSERT_TRUE(menu.ShowAtKey(11));
    EXPECT_EQ(menu.GetSelection(), 1);
    menu.DisableItem(11);
    EXPECT_EQ(menu.GetSelection(), 3);  // next selectable, past the separator
    menu.Redraw();
    EXPECT_EQ(Attr(1, 2), 0x18);  // disabled colour, no hot-key colour
    EXPECT_EQ(Attr(2, 2), 0x18);
    EXPECT_EQ(menu.HandleKey('b'), -2);  // a disabled item's hot key does nothing
    EXPECT_EQ(menu.HandleKey(KEY_ENTER), 12);
    menu.DisableItem(12);
    EXPECT_EQ(menu.GetSelection(), 0);  // wrapped
    menu.DisableItem(10);
    EXPECT_EQ(menu.GetSelection(), -1);
    EXPECT_EQ(menu.HandleKey(KEY_ENTER), -1);  // same as Esc
    EXPECT_EQ(menu.HandleKey(KEY_DOWN), -2);
    menu.EnableItem(11);
    EXPECT_EQ(menu.FindKey(11, false), 1);
    EXPECT_EQ(menu.FindKey(12, false), -1);
    EXPECT_EQ(menu.FindKey(12, true), 3);
}

TEST_F(ItemListTest, UnknownKeyCodeSelectsTheFirstSelectableItem) {
    CTextMenu menu(CTextPoint(0, 0), kStyle, 0x18, nullptr);
    ASSERT_TRUE(menu.SetItems({kSep + "Head", "&One", "&Two"}, {-1, 1, 2}));
    ASSERT_TRUE(menu.ShowAtKey(99));
    EXPECT_EQ(menu.GetSelection(), 1);
}

TEST_F(ItemListTest, HidingAnItemRemovesItsRow) {
    CTextMenu menu(CTextPoint(0, 0), kStyle, 0x18, nullptr);
    ASSERT_TRUE(menu.SetItems({"&One", "&Two", "T&hree"}, {1, 2, 3}));
    ASSERT_TRUE(menu.Show(1));
    EXPECT_EQ(menu.Window()->height, 5);
    menu.HideItem(2);
    EXPECT_EQ(menu.Window()->height, 4);
    EXPECT_EQ(menu.GetSelection(), 2);
    menu.Redraw();
    EXPECT_EQ(Row(1, 1, 5), "One  ");
    EXPECT_EQ(Row(2, 1, 5), "Three");
    EXPECT_EQ(Ch(0, 3), 0xC0);           // bottom frame moved up one row
    EXPECT_EQ(Ch(0, 4), '.');            // the freed row shows what was beneath
    EXPECT_EQ(menu.HandleKey('t'), -2);  // hidden item's hot key is gone
    EXPECT_EQ(menu.HandleKey('h'), 3);
}

TEST_F(ItemListTest, EmptyListHasNoSelection) {
    CItemList list(CTextPoint(0, 0), kStyle, nullptr);
    ASSERT_TRUE(list.Create({}));
    ASSERT_TRUE(list.Show(0));
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(list.HandleKey(KEY_ENTER), -1);
    EXPECT_EQ(list.HandleKey(KEY_DOWN), -2);
}

}  // namespace
}  // namespace twin
