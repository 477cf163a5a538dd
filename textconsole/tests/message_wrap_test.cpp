// The lines a message box's text is broken into for its room.
#include <gtest/gtest.h>

#include "textconsole/message_wrap.h"

namespace textconsole {
namespace {

TEST(MessageWrapTest, LongLinesBreakAtTheLastBlankThatFits) {
    struct Case {
        const char* what;
        const char* text;
        size_t columns;
        const char* lines;
    };
    // With 9 columns "one two three" breaks at the blank at index 7, the last one inside the room;
    // with 7 columns that same blank is the first character past the room and still serves. The
    // blank broken at is dropped, and a newline in the text starts the count afresh.
    const Case cases[] = {
        {"fits", "one two\nthree", 7, "one two\nthree"},
        {"at the last blank", "one two three", 9, "one two\nthree"},
        {"a blank just past the room", "one two three", 7, "one two\nthree"},
        {"several breaks, lines kept", "a b c d e\nfg", 3, "a b\nc d\ne\nfg"},
        {"a word longer than the room", "abcdefgh ij", 3, "abc\ndef\ngh\nij"},
        {"a leading blank is no place to break", " abcdef", 3, " ab\ncde\nf"},
        {"empty lines stay", "a\n\nb", 1, "a\n\nb"},
        {"no room: as it stands", "abc def", 0, "abc def"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapMessageLines(c.text, c.columns), c.lines) << c.what;
}

}  // namespace
}  // namespace textconsole
