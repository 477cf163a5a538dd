/*
 * Drives the one-line editor and the prompt box built around it with scripted keys, then checks
 * the returned text, the screen cells and the cursor. Keys are queued first, because an edit reads
 * them until Enter or Esc ends it. The field changes the caller's string directly, even when Esc
 * ends the edit, while the prompt box hands its text back only on Enter. Insert mode is shared by
 * all fields and outlives each of them.
 */
#include "textconsole/twin/input_line.h"

#include <string>

#include "fake_screen.h"
#include "textconsole/twin/prompt_box.h"

namespace twin {
namespace {

using testing::FakeScreen;

class InputLineTest : public FakeScreen {
protected:
    void SetUp() override {
        // The base has to install the console before the window can be drawn on it.
        FakeScreen::SetUp();
        window.Show();
    }
    // Edits `text` in a field of `length` at column 2 of row 1 with the keys given.
    std::pair<bool, std::string> Edit(std::string text, std::initializer_list<int> keys, int start = 0, int length = 10,
                                      uint8_t echo = 0) {
        // Each script must end with Enter or Esc; otherwise the edit would ask for more keys than
        // were queued.
        con.PushKeys(keys);
        CInputLine field(CTextPoint(2, 1), InputLineStyle{0x1F, '_', length}, &window);
        field.SetEchoChar(echo);
        const bool enter = field.Edit(text, start);
        // The text was passed by value, so the edited copy is returned together with how the edit
        // ended.
        return {enter, text};
    }
    // With its origin at (5, 5), a field at (2, 1) lands on screen column 7, row 6.
    CTextWindow window{CTextRect(5, 5, 30, 3), WindowStyle{0, 0x07, 0x17, 0x17, ' '}};
};

// Fields are ten columns wide, and trailing blanks are trimmed from the result. Typing 'X' and 'Y'
// from position 9 therefore replaces the last letter and drops the 'Y'. Ctrl-T deletes from the
// cursor to the start of the next word: at position 1 of "one two" it takes "ne " and leaves
// "otwo". On the last word it deletes to the end, and the blank left behind is trimmed.
TEST_F(InputLineTest, EditingKeys) {
    const struct {
        const char* name;
        const char* text;
        int start;
        std::initializer_list<int> keys;
        bool enter;
        const char* result;
    } cases[] = {
        {"enter at once trims", "abc  ", 0, {KEY_ENTER}, true, "abc"},
        {"ctrl-y clears", "abc", 0, {KEY_CTRL_Y, KEY_ENTER}, true, ""},
        {"overwrite", "abc", 1, {'X', KEY_ENTER}, true, "aXc"},
        {"typing past the end", "abcdefghij", 9, {'X', 'Y', KEY_ENTER}, true, "abcdefghiX"},
        {"backspace overwrite", "abc", 3, {KEY_BACKSPACE, KEY_ENTER}, true, "ab"},
        {"backspace at start", "abc", 0, {KEY_BACKSPACE, KEY_ENTER}, true, "abc"},
        {"del shifts left", "abcd", 1, {KEY_DEL, KEY_ENTER}, true, "acd"},
        {"home then type", "abc", 2, {KEY_HOME, 'Z', KEY_ENTER}, true, "Zbc"},
        {"end then type", "ab", 0, {KEY_END, 'c', KEY_ENTER}, true, "abc"},
        {"left right", "abc", 0, {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, 'Q', KEY_ENTER}, true, "aQc"},
        {"ctrl-t deletes to next word", "one two", 0, {KEY_CTRL_T, KEY_ENTER}, true, "two"},
        {"ctrl-t on last word", "one two", 4, {KEY_CTRL_T, KEY_ENTER}, true, "one"},
        {"ctrl-t in a word", "one two", 1, {KEY_CTRL_T, KEY_ENTER}, true, "otwo"},
        {"ctrl-left", "one two", 6, {KEY_CTRL_LEFT, 'X', KEY_ENTER}, true, "one Xwo"},
        {"ctrl-left over blanks", "one two", 4, {KEY_CTRL_LEFT, 'X', KEY_ENTER}, true, "Xne two"},
        {"ctrl-right", "one two", 0, {KEY_CTRL_RIGHT, 'X', KEY_ENTER}, true, "one Xwo"},
        {"ctrl-right at last word", "one two", 5, {KEY_CTRL_RIGHT, 'X', KEY_ENTER}, true, "one tXo"},
        {"esc returns false", "abc", 0, {'Z', KEY_ESC}, false, "Zbc"},
        {"extended keys are not typed", "ab", 2, {KEY_F1, KEY_PGUP, KEY_ENTER}, true, "ab"},
        {"long text cut to the field", "abcdefghijklmn", 0, {KEY_ENTER}, true, "abcdefghij"},
        {"start beyond the field", "ab", 99, {KEY_BACKSPACE, KEY_ENTER}, true, "ab"},
    };
    for (const auto& c : cases) {
        // The expected results hold for overwrite mode.
        InsertMode = false;
        const auto [enter, text] = Edit(c.text, c.keys, c.start);
        EXPECT_EQ(enter, c.enter) << c.name;
        EXPECT_EQ(text, c.result) << c.name;
    }
}

TEST_F(InputLineTest, InsertMode) {
    auto r = Edit("abc", {KEY_INS, 'X', KEY_ENTER}, 1);
    EXPECT_EQ(r.second, "aXbc");
    EXPECT_TRUE(InsertMode);             // kept for the next field
    EXPECT_EQ(con.GetCursorSize(), 25);  // the size from before the edit is back
    // Insert mode is still on from the edit before; no key switches it here.
    r = Edit("abc", {KEY_BACKSPACE, KEY_ENTER}, 2);
    EXPECT_EQ(r.second, "ac");
    r = Edit("abcdefghij", {'X', 'Y', KEY_ENTER}, 0);  // full: refused
    EXPECT_EQ(r.second, "abcdefghij");
    // Nine letters leave one place, which 'X' takes; 'Y' is then refused.
    r = Edit("abcdefghi", {'X', 'Y', KEY_ENTER}, 0);  // one free place
    EXPECT_EQ(r.second, "Xabcdefghi");
}

TEST_F(InputLineTest, FieldShowsTextAndPaddingOrEchoCharacters) {
    con.PushKeys({KEY_ENTER});
    std::string pw = "abc";
    CInputLine field(CTextPoint(2, 1), InputLineStyle{0x1F, '_', 6}, &window);
    field.SetEchoChar('*');
    EXPECT_TRUE(field.Edit(pw, 3));
    // Only the three typed positions are masked; the padding keeps its own character, so the
    // length can be seen.
    EXPECT_EQ(Row(6, 7, 6), "***___");
    EXPECT_EQ(Attr(7, 6), 0x1F);
    // Echo characters affect the drawing alone, never the string.
    EXPECT_EQ(pw, "abc");
    con.PushKeys({'d', KEY_ENTER});
    // Drawn over the masked field at the same place, so the stars must be replaced by the real
    // letters.
    CInputLine plain(CTextPoint(2, 1), InputLineStyle{0x1F, '_', 6}, &window);
    EXPECT_TRUE(plain.Edit(pw, 3));
    EXPECT_EQ(Row(6, 7, 6), "abcd__");
    EXPECT_EQ(con.GetCursor(), (Point{0, 0}));  // cursor put back where it was
}

TEST_F(InputLineTest, CursorFollowsTheEditAndIsHiddenAgain) {
    HideConsoleCursor();
    con.PushKeys({KEY_RIGHT});
    con.PushKeys({KEY_ENTER});
    std::string text = "abc";
    CInputLine field(CTextPoint(2, 1), InputLineStyle{0x1F, '_', 6}, &window);
    field.Edit(text, 0);
    EXPECT_FALSE(con.IsCursorShown());
    EXPECT_EQ(con.CursorShowChanges(), 3);  // hidden, shown for the edit, hidden again
}

TEST_F(InputLineTest, PromptBoxCopiesBackOnlyOnEnter) {
    CPromptBox box(CTextPoint(10, 10), PromptBoxStyle{5, 0x1E, 0x17, 0x1F, ' ', 0x1B, true}, nullptr);
    ASSERT_TRUE(box.Create(8, "Name: "));
    std::string name = "old";
    con.PushKeys({KEY_CTRL_Y, 'n', 'e', 'w', KEY_ESC});
    // The keys changed a working copy, which Esc discards.
    EXPECT_FALSE(box.Edit(name, 0, " Rename "));
    EXPECT_EQ(name, "old");
    // Prompt, field, and two further columns on each side: the box starts at column 10 and its
    // prompt at 12.
    EXPECT_EQ(box.Window()->width, 6 + 8 + 4);
    EXPECT_EQ(Row(11, 12, 6), "Name: ");
    EXPECT_EQ(Attr(12, 11), 0x1B);
    EXPECT_NE(Row(10, 10, 18).find(" Rename "), std::string::npos);
    con.PushKeys({KEY_CTRL_Y, 'n', 'e', 'w', KEY_ENTER});
    // The box is still on the screen after Esc, and the same one is used again.
    EXPECT_TRUE(box.Edit(name, 0, " Rename "));
    EXPECT_EQ(name, "new");
    box.Hide();
    // Covers the 18 columns of the box and one of shadow.
    EXPECT_EQ(Row(11, 10, 19), std::string(19, '.'));  // shadow gone too
}

TEST_F(InputLineTest, PasswordPromptNeverShowsTheInitialText) {
    CPromptBox box(CTextPoint(0, 0), PromptBoxStyle{4, 0x1E, 0x17, 0x1F, ' ', 0x1B, false}, nullptr);
    ASSERT_TRUE(box.Create(8, "Password: "));
    // Has to be set before Show, which already draws the initial text.
    box.SetEchoChar('*');
    ASSERT_TRUE(box.Show("secret", ""));
    // The field starts after two border columns and the ten-character prompt. Six stars stand for
    // "secret" and two blanks fill the eight places.
    EXPECT_EQ(Row(1, 12, 8), "******  ");
}

}  // namespace
}  // namespace twin
