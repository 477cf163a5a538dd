/*
 * Drives the console's dialogs with scripted input: a test queues keys on `con`, runs a menu,
 * list, question, settings list, progress window or prompt, and then compares the result, the
 * drawn rows and the keys left over. Keys are queued before the call that reads them, because
 * control does not come back to the test in between. Dialogs that are alive share the global
 * DialogX, DialogY, DialogSel and DialogDepth. The order in which they are built and destroyed
 * therefore decides where the next one stands and whether it is usable at all.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/con_progress.h"
#include "textconsole/con_prompt.h"
#include "textconsole/con_settings_list.h"
#include "textconsole/message_table.h"

namespace textconsole {
namespace {

using testing::DialogFixture;
using namespace platform::console;

// The `&` marks the hot key, and the number is the id that Run returns, so choosing Charlie gives
// 12 and not its index 2. The blank after \xC4 also ends the hex escape; a hex digit in its place
// would be read as part of it.
const DialogItem kFiveItems[] = {{"&Alpha", 10}, {"&Bravo", 11}, {"&Charlie", 12}, {"\xC4 Sep ", -1}, {"&Hotel", 14}};
const MenuTemplate kMenu{3, 5, 0, " Menu ", " Hint ", kFiveItems};

const char* const kRowFormat[] = {"Row %2d %s"};
const ListTemplate kList{3, 8, 0, 1, 40, -1, " List ", " Keys ", "No  Name", kRowFormat};

class DialogTest : public DialogFixture {};

TEST_F(DialogTest, CascadedMenusOpenBelowTheChosenLine) {
    CConMenu top(kMenu, true);
    ASSERT_TRUE(top.Open());
    con.PushKeys({KEY_DOWN, KEY_DOWN, KEY_ENTER});
    // Run preselects by id, so 10 puts the bar on Alpha and two Downs reach Charlie. A key of 0 in
    // the result says that no extra key ended the dialog.
    const DialogResult r = top.Run(10);
    EXPECT_EQ(r.value, 12);
    EXPECT_EQ(r.key, 0);
    EXPECT_EQ(top.Position(), twin::CTextPoint(3, 5));
    // The third item (index 2) of a menu at 3,5: the next level at 6, 5 + 3 + 1.
    CConMenu sub(kMenu, false);
    EXPECT_EQ(sub.Position(), twin::CTextPoint(6, 9));
    // Depth counts the dialogs alive together, so `top` has to stay in scope until here.
    EXPECT_EQ(sub.Depth(), 2);
}

// The preferred place is three columns right of the dialog beneath and at prevY + prevSel + 1: 10
// + 3 = 13 and 2 + 1 + 1 = 4 in the first case. DialogSel counts lines from 1, which is why index
// 2 added 3 in the test above. A menu is items + 2 lines high, so five items need 7.
TEST_F(DialogTest, CascadedPlacementKeepsDialogsOnTheScreen) {
    const struct {
        int prevX, prevY, prevSel, items;
        int wantX, wantY;
    } cases[] = {
        {10, 2, 1, 5, 13, 4},  // fits
        {25, 2, 1, 5, 1, 4},   // 28 + 52 = 80 reaches the width: column 1
        {24, 2, 1, 5, 27, 4},  // 27 + 52 = 79 still fits
        {3, 15, 2, 5, 6, 4},   // 18 + 7 >= 25: row 4
        {3, 15, 2, 19, 6, 3},  // 25 - 21 = 4 is not above 4: 4 - 1
    };
    for (const auto& c : cases) {
        // The placement arrays are global, so each case starts by dropping what the previous one
        // left in them.
        ResetDialogState();
        // Entry 0 is filled in by hand as the dialog beneath, which saves opening a real parent
        // and steering it to these values.
        DialogX[0] = c.prevX;
        DialogY[0] = c.prevY;
        DialogSel[0] = c.prevSel;
        std::vector<DialogItem> items(static_cast<size_t>(c.items), DialogItem{"Item", 1});
        const MenuTemplate t{0, 0, 0, nullptr, nullptr, items};
        CConMenu menu(t, false);
        EXPECT_EQ(menu.Position(), twin::CTextPoint(c.wantX, c.wantY)) << c.prevX << "," << c.prevY;
    }
}

TEST_F(DialogTest, ListRowsFitTheScreen) {
    // A template row count of -1 lets the screen decide, while a positive one is an upper limit:
    // 20 with 5 rows gives 5, and 3 with 10 rows gives 3.
    const struct {
        int templateRows, rows, y;
        bool fixed;
        int wantRows, wantY;
    } cases[] = {
        {-1, 30, 8, true, 13, 8},                             // 25 - 8 - 4
        {-1, 5, 8, true, 5, 8},   {20, 5, 8, true, 5, 8},     // never more rows than the list has
        {3, 10, 8, true, 3, 8},   {-1, 30, 0, false, 17, 4},  // cascaded: row 4, and 25 - 30 - 3 <= 4 gives 25 - 8
        {-1, 6, 0, false, 6, 4},                              // cascaded: 16 + 6 + 3 >= 25 moves to row 4, rows kept
        {-1, 5, 0, false, 5, 16},                             // 16 + 5 + 3 fits
    };
    for (const auto& c : cases) {
        ResetDialogState();
        // A cascaded list would start at 14 + 1 + 1 = 16, the figure used in the table's last two
        // cases. Fixed lists keep the template's y and are not moved by it.
        DialogY[0] = 14;
        DialogSel[0] = 1;
        ListTemplate t = kList;
        t.visibleRows = c.templateRows;
        t.y = c.y;
        CConList list(t, c.rows, c.fixed);
        EXPECT_EQ(list.VisibleRows(), c.wantRows) << c.rows << " rows at " << c.y;
        EXPECT_EQ(list.Position().y, c.wantY) << c.rows << " rows at " << c.y;
    }
}

TEST_F(DialogTest, ExtraKeysComeApartFromTheResult) {
    CConList list(kList, 20, true);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(list.SetRow(i, i, "disk"));
    ASSERT_TRUE(list.Open());
    // The %2d pads to two places, so row 3 would read "Row  3 disk" with two blanks.
    EXPECT_EQ(list.RowText(16), "Row 16 disk");
    const std::array<int, 2> keys = {KEY_CTRL_P, KEY_F10};

    // Row 16 chosen with Enter and Ctrl-P (code 16) on row 3 are told apart.
    con.PushKeys({KEY_ENTER});
    DialogResult r = list.Run(16, keys);
    EXPECT_EQ(r.value, 16);
    EXPECT_FALSE(r.ByKey());
    con.PushKeys({KEY_CTRL_P});
    r = list.Run(3, keys);
    // After an extra key the value still tells which row the bar stood on, so a caller learns both
    // the key and the row it applies to.
    EXPECT_EQ(r.value, 3);
    EXPECT_EQ(r.key, KEY_CTRL_P);
    con.PushKeys({KEY_DOWN, KEY_F10});
    r = list.Run(3, keys);
    EXPECT_EQ(r.value, 4);
    EXPECT_EQ(r.key, KEY_F10);
    con.PushKeys({KEY_ESC});
    r = list.Run(0, keys);
    EXPECT_EQ(r.value, DIALOG_ESC);
    EXPECT_EQ(r.key, 0);
}

TEST_F(DialogTest, ExtraKeysWinOverHotKeys) {
    CConMenu menu(kMenu, true);
    ASSERT_TRUE(menu.Open());
    // Extra keys are compared exactly while hot keys ignore case. That is why 'h' ends the menu as
    // a key here and 'H' falls through to the item.
    const std::array<int, 2> keys = {'h', 'B'};
    con.PushKeys({'h'});
    DialogResult r = menu.Run(10, keys);
    EXPECT_EQ(r.key, 'h');
    // Ended by an extra key, the menu reports the index, 0 for Alpha; Enter or a hot key would
    // have reported the id, 10.
    EXPECT_EQ(r.value, 0);  // the selected index
    con.PushKeys({'H'});    // not an extra key: the hot key of Hotel
    r = menu.Run(10, keys);
    EXPECT_EQ(r.value, 14);
    EXPECT_EQ(r.key, 0);
}

TEST_F(DialogTest, InitialResultDrawsAndReturnsWithoutAKey) {
    CConMenu menu(kMenu, true);
    ASSERT_TRUE(menu.Open());
    // This key would choose Bravo if Run read it, so finding it still queued proves that no key
    // was taken.
    con.PushKeys({'B'});
    // The third argument is a result set beforehand. 7 is no item's id, so it can only have come
    // from there; DIALOG_GO_ON in its place makes Run read keys as usual.
    const DialogResult r = menu.Run(11, {}, 7);
    EXPECT_EQ(r.value, 7);
    EXPECT_EQ(con.KeysLeft(), 1u);
    // The menu's frame starts at row 5, which puts its first item on row 6.
    EXPECT_NE(Row(6).find("Alpha"), std::string::npos);  // drawn while the flush was on
    con.ReadKey();
}

TEST_F(DialogTest, MenuTextsFromArgumentsAndItemStates) {
    const DialogItem items[] = {{"Drive %d of %s", 0}};
    const MenuTemplate t{2, 2, 0, " Drives ", nullptr, items};
    // One template item serves all three entries, each with its own arguments. The template's id 0
    // is not what they return: the entry chosen below gives 2, its index.
    CConMenu menu(t, true, 3, true);
    ASSERT_EQ(menu.ItemCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(menu.SetItemText(i, i, "A"));
    // Valid indexes are 0 to 2; one outside them, on either side, is refused with false.
    EXPECT_FALSE(menu.SetItemText(3, 3, "A"));
    EXPECT_FALSE(menu.SetItemText(-1, 3, "A"));
    EXPECT_TRUE(menu.SetItemTextById(2, 9, "B"));
    EXPECT_EQ(menu.ItemText(2), "Drive 9 of B");
    ASSERT_TRUE(menu.Open());
    menu.DisableItem(1);
    con.PushKeys({KEY_DOWN, KEY_ENTER});  // the disabled item is skipped
    EXPECT_EQ(menu.Run(0).value, 2);
    EXPECT_EQ(menu.GetInactiveFrameAttr(), twin::GetColourSet(0).inactiveFrame);
}

TEST_F(DialogTest, ItemStatesSetBeforeOpenHold) {
    const DialogItem items[] = {{"One", 0}, {"Two", 1}, {"Three", 2}, {"Four", 3}};
    const MenuTemplate t{2, 2, 0, " States ", nullptr, items};
    CConMenu menu(t, true);
    menu.DisableItem(1);
    menu.HideItem(2);
    ASSERT_TRUE(menu.Open());
    // From One, a single Down passes Two and Three and lands on Four, whose id is 3. This shows
    // that both states survived Open.
    con.PushKeys({KEY_DOWN, KEY_ENTER});  // past the disabled and the hidden item
    EXPECT_EQ(menu.Run(0).value, 3);
    bool threeShown = false;
    // The whole screen is searched because a hidden item could otherwise turn up on a row the test
    // did not expect.
    for (int y = 0; y < ScreenHeight; ++y) threeShown = threeShown || Row(y).find("Three") != std::string::npos;
    EXPECT_FALSE(threeShown) << "the hidden item was drawn";
}

TEST_F(DialogTest, NestingBeyondTheLimitIsRefusedWithAMessage) {
    // A menu takes its level when it is constructed and gives it back when destroyed, so the
    // vector keeps them all alive to use up the limit.
    std::vector<std::unique_ptr<CConMenu>> menus;
    for (int i = 0; i < kMaxDialogDepth; ++i) {
        menus.push_back(std::make_unique<CConMenu>(kMenu, true));
        ASSERT_TRUE(menus.back()->IsUsable()) << i;
    }
    // The constructor itself shows the message and waits, so the key has to be queued before the
    // menu is built.
    con.PushKey('x');  // dismisses the out-of-memory message
    CConMenu tooDeep(kMenu, true);
    EXPECT_FALSE(tooDeep.IsUsable());
    EXPECT_EQ(con.KeysLeft(), 0u);
    EXPECT_FALSE(tooDeep.Open());
    EXPECT_EQ(tooDeep.Run(10).value, DIALOG_NOT_USABLE);
    // The refused menu took no level. It is also still in scope when the others are cleared, and
    // the depth reaches 0 all the same.
    EXPECT_EQ(DialogDepth, kMaxDialogDepth);
    menus.clear();
    EXPECT_EQ(DialogDepth, 0);
}

TEST_F(DialogTest, ColumnListsBeyondTheirLimitAreRefused) {
    std::vector<std::unique_ptr<CConList>> lists;
    // Column lists have a limit of their own besides the nesting depth, and both counts go up with
    // each list built here.
    for (int i = 0; i < kMaxColumnLists; ++i) lists.push_back(std::make_unique<CConList>(kList, 1, true));
    EXPECT_EQ(ColumnListCount(), kMaxColumnLists);
    con.PushKey(KEY_ENTER);
    CConList refused(kList, 1, true);
    EXPECT_FALSE(refused.IsUsable());
    EXPECT_FALSE(refused.SetRow(0, 1, "x"));
    EXPECT_EQ(refused.Run(0).value, DIALOG_NOT_USABLE);
    // A refused list must not hold a dialog level either, or the depth would stand one higher than
    // the number of usable lists.
    EXPECT_EQ(DialogDepth, kMaxColumnLists);
    lists.clear();
    EXPECT_EQ(ColumnListCount(), 0);
}

TEST_F(DialogTest, ListBeneathAnotherKeepsItsOwnRows) {
    CConList lower(kList, 2, true);
    lower.SetLine(0, "lower zero");
    lower.SetLine(1, "lower one");
    ASSERT_TRUE(lower.Open());
    CConList upper(kList, 1, false);
    upper.SetLine(0, "upper zero");
    ASSERT_TRUE(upper.Open());
    con.PushKeys({KEY_ESC});
    // The lower list is run while the upper one is still open. Its frame starts at row 8 and its
    // first row is drawn two lines below, at 10.
    lower.Run(0, {}, DIALOG_GO_ON);
    // The lower list draws its own rows, not those of the list opened last.
    EXPECT_NE(BackgroundRow(10).find("lower zero"), std::string::npos);
}

TEST_F(DialogTest, ListCursorFollowsTheSelection) {
    CConList list(kList, 3, true);
    for (int i = 0; i < 3; ++i) list.SetRow(i, i, "d");
    ASSERT_TRUE(list.Open());
    // Place and visibility are set to values the list would not choose itself, so the checks below
    // can tell that Run put both back.
    twin::SetCursorPosition({70, 20});
    twin::HideConsoleCursor();
    con.PushKeys({KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(list.Run(0, {}, DIALOG_GO_ON, true).value, 1);
    EXPECT_FALSE(con.IsCursorShown());
    EXPECT_EQ(con.GetCursor(), (Point{70, 20}));
    // Two keys are read, and each read shows the cursor and hides it again: 2 * 2 = 4 changes at
    // least.
    EXPECT_GE(con.CursorShowChanges(), 4);  // shown and hidden again for each key
}

class QuestionTest : public DialogFixture {};

TEST_F(QuestionTest, AnswersByKey) {
    // Z answers yes just as Y does. In the last case x, F1 and Enter are read and dropped, and the
    // question stays up until y; an empty queue afterwards confirms that they were consumed.
    const struct {
        std::initializer_list<int> keys;
        bool yes;
    } cases[] = {
        {{'Y'}, true},  {{'y'}, true},  {{'Z'}, true},      {{'z'}, true},
        {{'N'}, false}, {{'n'}, false}, {{KEY_ESC}, false}, {{'x', KEY_F1, KEY_ENTER, 'y'}, true},
    };
    for (const auto& c : cases) {
        con.PushKeys(c.keys);
        EXPECT_EQ(AskYesNo("Do you really want to quit ? (Y/N)"), c.yes) << *c.keys.begin();
        EXPECT_EQ(con.KeysLeft(), 0u);
        EXPECT_FALSE(twin::CMessagePopup::IsUp());
    }
    // Row 12 is the middle of the 25 screen rows, where a one-line box has its text.
    EXPECT_TRUE(rec.EverShown("Do you really want to quit ? (Y/N)", 12));
}

TEST_F(QuestionTest, BusyNoticeMakesWayForTheQuestion) {
    ShowBusy(GetMessageText("M2000"));
    EXPECT_TRUE(IsBusyShown());
    EXPECT_NE(BackgroundRow(12).find("Processing input/command"), std::string::npos);
    con.PushKey('y');
    // Asking takes the busy notice down and does not bring it back afterwards, so a caller that
    // goes on working has to show it again.
    EXPECT_TRUE(AskYesNo("Delete it ? (Y/N)"));
    EXPECT_FALSE(IsBusyShown());
    ShowBusy("Busy");
    con.PushKey(' ');
    ShowMessage("Done");
    EXPECT_FALSE(IsBusyShown());
    EXPECT_EQ(con.KeysLeft(), 0u);
}

TEST_F(QuestionTest, AQuestionThatCannotBeShownIsANo) {
    // Another popup is up: the question is never seen, so it must not count as a yes.
    ASSERT_TRUE(twin::CMessagePopup::Show("someone else's popup", twin::PopupStyle{}, BackgroundWindow));
    // A yes is queued on purpose: if the question read keys without being visible, it would return
    // true here.
    con.PushKey('y');
    EXPECT_FALSE(AskYesNo("Destroy all data ? (Y/N)"));
    EXPECT_EQ(con.KeysLeft(), 1u);  // no key was read for it
    con.ReadKey();
}

TEST_F(QuestionTest, BusyReplacesTheEarlierNotice) {
    ShowBusy("first notice");
    // The second text is shorter than the first, so any part of the old notice that was not erased
    // would remain visible beside it.
    ShowBusy("second");
    EXPECT_TRUE(IsBusyShown());
    EXPECT_EQ(BackgroundRow(12).find("first notice"), std::string::npos);
    EXPECT_NE(BackgroundRow(12).find("second"), std::string::npos);
    HideBusy();
    EXPECT_FALSE(twin::CMessagePopup::IsUp());
    EXPECT_EQ(BackgroundRow(12).find("second"), std::string::npos);
}

// The id goes in as the preselection and comes out as the choice. The return value is true only if
// it differs, so choosing Alpha again gives false just as Esc does, and Esc leaves the id alone.
TEST_F(QuestionTest, SimpleMenuReportsOnlyAChange) {
    const struct {
        std::initializer_list<int> keys;
        bool changed;
        int id;
    } cases[] = {
        {{'b'}, true, 11},
        {{'a'}, false, 10},
        {{KEY_ESC}, false, 10},
        {{KEY_DOWN, KEY_DOWN, KEY_ENTER}, true, 12},
    };
    for (const auto& c : cases) {
        int id = 10;
        con.PushKeys(c.keys);
        EXPECT_EQ(RunSimpleMenu(kMenu, id), c.changed) << *c.keys.begin();
        EXPECT_EQ(id, c.id);
    }
}

// The first two items are the fixed part; the other three are templates for the lines that follow
// it.
const DialogItem kSettingsItems[] = {
    {"&Cache  %s", 0}, {"&Delay  %s", 1}, {"Channel %c", 0}, {"  ID %d", 0}, {"  Term %s", 0},
};
const SettingsListTemplate kSettings{5, 5, 0, 30, -1, 2, 2, " Settings ", " Hint ", kSettingsItems};

TEST(SettingsLineTemplates, LastGroupRepeats) {
    // Three line templates, groups of two: lines 0..2 use their own, then 3 and 4 cycle.
    const int want[] = {2, 3, 4, 3, 4, 3, 4};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(CConSettingsList::LineTemplateIndex(kSettings, i), want[i]) << i;
    EXPECT_EQ(CConSettingsList::LineTemplateIndex(kSettings, -1), -1);
}

class SettingsListTest : public DialogFixture {};

TEST_F(SettingsListTest, BarMovesBetweenTheParts) {
    CConSettingsList list(kSettings, 2 + 5, true);
    ASSERT_TRUE(list.SetLine(0, "on"));
    ASSERT_TRUE(list.SetLine(2, 'A'));
    ASSERT_TRUE(list.SetLine(5, 4));
    EXPECT_FALSE(list.SetLine(7, 1));
    EXPECT_EQ(list.Text(0), "&Cache  on");
    EXPECT_EQ(list.Text(5), "  ID 4");
    ASSERT_TRUE(list.Open());
    const struct {
        int preselected;
        std::initializer_list<int> keys;
        int value;
    } cases[] = {
        {0, {KEY_UP, KEY_ENTER}, 0},              // Up on the first item is ignored
        {0, {KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2},  // into the lines: fixed count + line 0
        {0, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 3},
        {4, {KEY_UP, KEY_UP, KEY_UP, KEY_ENTER}, 1},  // back up into the fixed items
        {3, {'d'}, DIALOG_GO_ON},                     // hot keys only in the fixed part...
        {0, {'d'}, 1},                                // ...where they choose
        {6, {KEY_ESC}, DIALOG_ESC},
    };
    for (const auto& c : cases) {
        con.PushKeys(c.keys);
        // DIALOG_GO_ON in the table means that the keys choose nothing. Enter is then added to end
        // the run, and the result must be the preselected index, showing that the bar did not
        // move.
        if (c.value == DIALOG_GO_ON) con.PushKey(KEY_ENTER);
        const DialogResult r = list.Run(c.preselected);
        EXPECT_EQ(r.value, c.value == DIALOG_GO_ON ? c.preselected : c.value) << c.preselected;
    }
    const std::array<int, 1> keys = {KEY_F2};
    con.PushKeys({KEY_DOWN, KEY_F2});
    const DialogResult r = list.Run(4, keys);
    EXPECT_EQ(r.key, KEY_F2);
    // Down moved the bar from 4 to 5 before F2, and the value follows the bar and not the
    // preselection.
    EXPECT_EQ(r.value, 5);
}

class ProgressPromptTest : public DialogFixture {};

TEST_F(ProgressPromptTest, ProgressWindowTexts) {
    CConProgress progress(kProgressInformationTemplate);
    ASSERT_TRUE(progress.Open(" Progress Information: Array Build "));
    ASSERT_TRUE(progress.Show());
    // 3725 s is 1 h 2 min 5 s, and 90061 s is 25 h 1 min 1 s: the hours run past 24 and do not
    // turn into days.
    progress.Update(42, 3725, 90061);
    const twin::CTextWindow* w = progress.Window();
    // Reads the window's own cells, so row 0 is the line with the title and column 0 the left
    // edge.
    auto row = [&](int y) {
        std::string s;
        for (int x = 0; x < w->width; ++x) s.push_back(static_cast<char>(w->CellAt(x, y)->ch));
        return s;
    };
    EXPECT_EQ(row(1).substr(52, 7), "|  42 %");
    EXPECT_EQ(row(2).substr(1, 58), "Elapsed Time: 01:02:05    Estimated Time: 25:01:01        ");
    EXPECT_EQ(progress.Bar()->GetValue(), 42);
    EXPECT_NE(row(0).find("Array Build"), std::string::npos);
    EXPECT_NE(row(3).find("Press ESC to quit"), std::string::npos);
    // Negative values mean unknown. They are drawn as blanks of the same width, which also wipes
    // the digits of the update before.
    progress.Update(-1, -1, -1);
    EXPECT_EQ(row(2).substr(1, 50), "Elapsed Time:             Estimated Time:         ");
    EXPECT_EQ(row(1).substr(52, 7), "|      ");
}

TEST_F(ProgressPromptTest, PromptChangesTheTextOnlyOnEnter) {
    const PromptTemplate t{15, 10, 0, "Name/Address: ", 30};
    CConPrompt prompt(t);
    ASSERT_TRUE(prompt.Open(nullptr, " Remote Machine "));
    std::string text = "old";
    con.PushText("new");
    con.PushKey(KEY_ESC);
    // Esc drops what was typed and leaves the caller's string as it was; LastKey tells how the
    // input ended.
    EXPECT_FALSE(prompt.GetText(text));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(prompt.LastKey(), KEY_ESC);
    std::string entered;
    con.PushText("server1");
    con.PushKey(KEY_ENTER);
    EXPECT_TRUE(prompt.GetText(entered));
    // The same prompt is used a second time, and nothing of the abandoned "new" is left in the
    // entry.
    EXPECT_EQ(entered, "server1");
    EXPECT_EQ(prompt.LastKey(), KEY_ENTER);
}

}  // namespace
}  // namespace textconsole
