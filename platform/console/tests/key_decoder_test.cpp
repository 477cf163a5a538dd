#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/key_codes.h"

namespace platform::console {
namespace {

std::vector<int> Decode(std::string_view bytes, bool expireAtEnd = true) {
    KeyDecoder d;
    d.Feed(bytes);
    if (expireAtEnd && d.Pending()) d.Expire();
    std::vector<int> keys;
    while (d.HasKey()) keys.push_back(d.PopKey());
    return keys;
}

struct KeyCase {
    const char* terminal;
    std::string bytes;
    int key;
};

// What xterm, tmux (TERM=screen / tmux-256color) and the Linux console send for each key.
const KeyCase kCases[] = {
    // F1..F10
    {"xterm", "\x1bOP", KEY_F1},
    {"xterm", "\x1bOQ", KEY_F2},
    {"xterm", "\x1bOR", KEY_F3},
    {"xterm", "\x1bOS", KEY_F4},
    {"xterm", "\x1b[15~", KEY_F5},
    {"xterm", "\x1b[17~", KEY_F6},
    {"xterm", "\x1b[18~", KEY_F7},
    {"xterm", "\x1b[19~", KEY_F8},
    {"xterm", "\x1b[20~", KEY_F9},
    {"xterm", "\x1b[21~", KEY_F10},
    {"linux", "\x1b[[A", KEY_F1},
    {"linux", "\x1b[[B", KEY_F2},
    {"linux", "\x1b[[C", KEY_F3},
    {"linux", "\x1b[[D", KEY_F4},
    {"linux", "\x1b[[E", KEY_F5},
    {"linux", "\x1b[17~", KEY_F6},
    {"linux", "\x1b[21~", KEY_F10},
    {"rxvt", "\x1b[11~", KEY_F1},
    {"rxvt", "\x1b[14~", KEY_F4},
    // Ctrl-F2 and Ctrl-F4
    {"xterm", "\x1b[1;5Q", KEY_CTRL_F2},
    {"xterm", "\x1b[1;5S", KEY_CTRL_F4},
    {"tmux", "\x1b[1;5Q", KEY_CTRL_F2},
    {"tmux", "\x1b[1;5S", KEY_CTRL_F4},
    {"old xterm", "\x1bO5Q", KEY_CTRL_F2},
    {"old xterm", "\x1bO5S", KEY_CTRL_F4},
    {"rxvt", "\x1b[12^", KEY_CTRL_F2},
    {"rxvt", "\x1b[14^", KEY_CTRL_F4},
    {"xterm", "\x1b[19;5~", KEY_CTRL_F1 + 7},
    // Cursor keys, normal and application mode
    {"xterm", "\x1b[A", KEY_UP},
    {"xterm", "\x1b[B", KEY_DOWN},
    {"xterm", "\x1b[C", KEY_RIGHT},
    {"xterm", "\x1b[D", KEY_LEFT},
    {"xterm app", "\x1bOA", KEY_UP},
    {"xterm app", "\x1bOD", KEY_LEFT},
    // Home, End, Insert, Delete, page keys
    {"xterm", "\x1b[H", KEY_HOME},
    {"xterm", "\x1b[F", KEY_END},
    {"xterm app", "\x1bOH", KEY_HOME},
    {"xterm app", "\x1bOF", KEY_END},
    {"tmux", "\x1b[1~", KEY_HOME},
    {"tmux", "\x1b[4~", KEY_END},
    {"linux", "\x1b[1~", KEY_HOME},
    {"linux", "\x1b[4~", KEY_END},
    {"rxvt", "\x1b[7~", KEY_HOME},
    {"rxvt", "\x1b[8~", KEY_END},
    {"xterm", "\x1b[2~", KEY_INS},
    {"xterm", "\x1b[3~", KEY_DEL},
    {"xterm", "\x1b[5~", KEY_PGUP},
    {"xterm", "\x1b[6~", KEY_PGDN},
    // Their Ctrl forms
    {"xterm", "\x1b[1;5D", KEY_CTRL_LEFT},
    {"xterm", "\x1b[1;5C", KEY_CTRL_RIGHT},
    {"xterm", "\x1b[1;5H", KEY_CTRL_HOME},
    {"xterm", "\x1b[1;5F", KEY_CTRL_END},
    {"xterm", "\x1b[5;5~", KEY_CTRL_PGUP},
    {"xterm", "\x1b[6;5~", KEY_CTRL_PGDN},
    {"tmux", "\x1b[1;5D", KEY_CTRL_LEFT},
    {"tmux", "\x1b[1;5C", KEY_CTRL_RIGHT},
    {"tmux", "\x1b[1;5H", KEY_CTRL_HOME},
    {"tmux", "\x1b[1;5F", KEY_CTRL_END},
    {"tmux", "\x1b[1;5~", KEY_CTRL_HOME},
    {"tmux", "\x1b[4;5~", KEY_CTRL_END},
    {"rxvt", "\x1bOd", KEY_CTRL_LEFT},
    {"rxvt", "\x1bOc", KEY_CTRL_RIGHT},
    {"rxvt", "\x1b[5^", KEY_CTRL_PGUP},
    {"rxvt", "\x1b[6^", KEY_CTRL_PGDN},
    {"xterm", "\x1b[1;5A", KEY_CTRL_UP},
    {"xterm", "\x1b[3;5~", KEY_CTRL_DEL},
    // Shift and Alt forms map to the PC codes too
    {"xterm", "\x1b[1;2P", KEY_SHIFT_F1},
    {"xterm", "\x1b[1;3P", KEY_ALT_F1},
    {"xterm", "\x1b[1;2A", KEY_UP},
    {"xterm", "\x1b[Z", KEY_SHIFT_TAB},
    // Plain control keys
    {"any", "\x10", KEY_CTRL_P},
    {"any", "\x14", KEY_CTRL_T},
    {"any", "\x19", KEY_CTRL_Y},
    {"any", "\r", KEY_ENTER},
    {"any", "\t", KEY_TAB},
    {"any", "\x7f", KEY_BACKSPACE},
    {"any", "\x08", KEY_BACKSPACE},
    {"any", "a", 'a'},
    {"any", "~", '~'},
    // Keypad in application mode
    {"xterm app", "\x1bOM", KEY_ENTER},
    {"xterm app", "\x1bOq", '1'},
};

TEST(KeyDecoder, EveryKeyOfEveryTerminal) {
    for (const KeyCase& c : kCases) {
        const std::vector<int> keys = Decode(c.bytes);
        if (c.key < 0) {
            EXPECT_TRUE(keys.empty()) << c.terminal << " " << testing::PrintToString(c.bytes);
        } else {
            EXPECT_EQ(keys, std::vector<int>{c.key}) << c.terminal << " " << testing::PrintToString(c.bytes);
        }
    }
}

TEST(KeyDecoder, SequencesSplitAtEveryByteGiveTheSameKey) {
    for (const KeyCase& c : kCases) {
        if (c.key < 0 || c.bytes.size() < 2) continue;
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            KeyDecoder d;
            d.Feed(std::string_view(c.bytes).substr(0, cut));
            EXPECT_FALSE(d.HasKey()) << testing::PrintToString(c.bytes) << " cut " << cut;
            EXPECT_TRUE(d.Pending());
            d.Feed(std::string_view(c.bytes).substr(cut));
            ASSERT_TRUE(d.HasKey()) << testing::PrintToString(c.bytes) << " cut " << cut;
            EXPECT_EQ(d.PopKey(), c.key);
            EXPECT_FALSE(d.HasKey());
            EXPECT_FALSE(d.Pending());
        }
    }
}

TEST(KeyDecoder, LoneEscOnlyAfterTheWait) {
    KeyDecoder d;
    d.Feed(std::string_view("\x1b"));
    EXPECT_FALSE(d.HasKey());
    EXPECT_TRUE(d.Pending());
    d.Expire();
    ASSERT_TRUE(d.HasKey());
    EXPECT_EQ(d.PopKey(), KEY_ESC);
    EXPECT_FALSE(d.Pending());

    // Esc twice, then a key typed right after an Esc.
    EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<int>{KEY_ESC, KEY_ESC}));
    EXPECT_EQ(Decode("\x1bx"), (std::vector<int>{KEY_ESC, 'x'}));
    // Esc, then F1 in the same read.
    EXPECT_EQ(Decode("\x1b\x1bOP"), (std::vector<int>{KEY_ESC, KEY_F1}));
}

TEST(KeyDecoder, UnknownAndBrokenSequencesAreDroppedWhole) {
    const struct {
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\x1b[99~a", {'a'}},                             // unknown number
        {"\x1b[<0;10;5Ma", {'a'}},                        // mouse report
        {"\x1b[Ia", {'a'}},                               // focus in
        {"\x1b[?1;2cb", {'b'}},                           // device attributes answer
        {"\x1b[1;5Xb", {'b'}},                            // unknown final
        {"\x1bOzq", {'q'}},                               // unknown SS3
        {"\x1b[" + std::string(200, '1') + "~c", {'c'}},  // overlong: discarded to its final
        {"\x1b[1;5", {}},                                 // cut off and never finished
        {"\x1b[1;5\x1bOP", {KEY_F1}},                     // a new sequence aborts the unfinished one
        {"\x1b[[Z", {}},                                  // Linux form with an unknown letter
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, Utf8TextBecomesCodePage437) {
    const struct {
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\xc3\xa4", {0x84}},                // a umlaut
        {"\xc3\xbc\xc3\x9c", {0x81, 0x9A}},  // u umlaut, U umlaut
        {"\xc2\xb0", {248}},                 // degree sign
        {"\xe2\x94\x80", {196}},             // box drawing horizontal
        {"\xe2\x96\x91", {176}},             // light shade
        {"\xe2\x82\xac", {}},                // euro: not in the code page
        {"\xf0\x9f\x98\x80x", {'x'}},        // emoji dropped, next key kept
        {"\x80x", {'x'}},                    // stray continuation byte
        {"\xc3x", {'x'}},                    // truncated character
        {"\xc0\xafx", {'x'}},                // overlong slash
        {"\xe2\x86\x91", {}},                // up-arrow glyph: never a control key
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);

    // Split inside a character.
    KeyDecoder d;
    d.Feed(std::string_view("\xe2\x95"));
    EXPECT_FALSE(d.HasKey());
    d.Feed(std::string_view("\x90"));
    ASSERT_TRUE(d.HasKey());
    EXPECT_EQ(d.PopKey(), 205);
}

}  // namespace
}  // namespace platform::console
