// The system's ANSI code page (1252): its 0x80 to 0x9F block, the bytes it leaves
// undefined, its upper half, as UTF-16 and as UTF-8.

#include "platform/os/ansi_code_page.h"

#include <gtest/gtest.h>

namespace platform::os {
namespace {

TEST(AnsiCodePage, EachKindOfByte) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"ASCII", "Drive 3", u"Drive 3", "Drive 3"},
        {"the euro sign", "\x80", u"\u20AC", "\xE2\x82\xAC"},
        {"the last of the block", "\x9F", u"\u0178", "\xC5\xB8"},
        {"undefined: the C1 control", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"the upper half", "caf\xE9 \xFF", u"caf\u00E9 \u00FF", "caf\xC3\xA9 \xC3\xBF"},
        {"a zero byte stays", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToUtf16(c.bytes), c.utf16) << c.what;
        EXPECT_EQ(AnsiToUtf8(c.bytes), c.utf8) << c.what;
    }
}

}  // namespace
}  // namespace platform::os
