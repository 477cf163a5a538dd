/*
 * Pins down the text formatter and its helpers: conversions and padding, output limits, number
 * parsing and tab expansion. Most cases compare returned strings with no screen involved; the last
 * test sends formatted text through the console to check that tabs count from the cursor. Several
 * expected values differ from what printf gives, so the formatter cannot simply be replaced by it.
 */
#include "textconsole/twin/format_output.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "fake_screen.h"

namespace twin {
namespace {

// Left-aligned numbers are filled with zeros on the right when the zero flag is given, so 1234 in
// eight places becomes 12340000. A precision of zero means no limit on a string. An unknown
// conversion letter yields the letter itself, and a missing argument counts as zero or a null
// string.
TEST(FormatString, ConversionsAndPadding) {
    const char* kNull = nullptr;
    const struct {
        std::string got;
        const char* want;
    } cases[] = {
        {FormatString("%5d", -42), "  -42"},
        {FormatString("%05d", -42), "-0042"},
        {FormatString("%-5d|", -42), "-42  |"},
        {FormatString("%-8lX|", 0x1234u), "1234    |"},
        {FormatString("%-08lX", 0x1234u), "12340000"},
        {FormatString("%08lX", 0xDEADBEEFu), "DEADBEEF"},
        {FormatString("0x%08lX", -1), "0xFFFFFFFF"},  // a 32-bit value stays 32 bits
        {FormatString("%lX", uint64_t{0x123456789A}), "123456789A"},
        {FormatString("%d", INT_MIN), "-2147483648"},
        {FormatString("%u", 4000000000u), "4000000000"},
        {FormatString("%d", 4000000000u), "-294967296"},  // as the same bits read signed
        {FormatString("%d", uint8_t{200}), "200"},        // narrow types promote like a call
        {FormatString("%o %x %X", 8, 255, 255), "10 ff FF"},
        {FormatString("%04x", 0xAB), "00ab"},
        {FormatString("%.3s", "abcdef"), "abc"},
        {FormatString("%.0s", "abcdef"), "abcdef"},
        {FormatString("%-6s|", "ab"), "ab    |"},
        {FormatString("%06s", "ab"), "    ab"},  // pad forced to blanks
        {FormatString("%s", kNull), "(null)"},
        {FormatString("%c%c", 'o', 'k'), "ok"},
        {FormatString("%3c", 'x'), "  x"},
        {FormatString("%f|%d", 7), "?|7"},  // %f takes no argument
        {FormatString("%e%g", 1), "??"},
        {FormatString("100%%"), "100%"},
        {FormatString("%q"), "q"},
        {FormatString("%*d", 6, 42), "    42"},
        {FormatString("%1*d", 2, 42), "          42"},  // 1 * 10 + 2
        {FormatString("%.*s", 2, "abcdef"), "ab"},
        {FormatString("end %l"), "end l"},
        {FormatString("end %"), "end "},
        {FormatString("%02d:%02d", 7, 5), "07:05"},
        {FormatString("%d %d"), "0 0"},  // missing arguments
        {FormatString("%s"), "(null)"},
        {FormatString("%d", "text"), "?"},  // wrong kinds never reinterpret
        {FormatString("%s", 12), "?"},
        {FormatString("%s at %s", std::string("disk"), std::string_view("chan")), "disk at chan"},
        {FormatString("%70000d", 1), "1"},  // pad counted in 16 bits
        {FormatString("%s  --  Version %d.%02d%s- %s", "brimlet", 4, 5, " ", "x"), "brimlet  --  Version 4.05 - x"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatString, OutputIsBounded) {
    // 998 blanks and one digit fit in full, while the wider field below is cut at kFormatLimit.
    EXPECT_EQ(FormatString("%999d", 1).size(), 999u);
    EXPECT_EQ(FormatString("%9999d", 1).size(), kFormatLimit);
    const std::string huge(10000, 'a');
    EXPECT_EQ(FormatString("%s%s", huge, huge).size(), kFormatLimit);
    std::array<char, 8> buf{};
    // The full text, abcdef-12345, has 12 characters. Seven fit beside the terminator, and the
    // result is the count stored, not the count wanted as with snprintf.
    EXPECT_EQ(FormatStringTo(buf, "%s-%d", "abcdef", 12345), 7u);
    EXPECT_STREQ(buf.data(), "abcdef-");
    // There is room for the terminator alone; starting from 'x' shows that it really is written.
    std::array<char, 1> one{{'x'}};
    EXPECT_EQ(FormatStringTo(one, "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST(FormatString, NumberHelpers) {
    EXPECT_EQ(UnsignedToText(0), "0");
    EXPECT_EQ(UnsignedToText(4294967295u), "4294967295");
    EXPECT_EQ(IntToText(1234), "1234");
    // -1 marks refused text. It cannot be confused with a parsed value because signs are refused
    // too. Blanks, trailing letters and anything above 2147483647 are refused as a whole, not
    // parsed in part.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"", -1},
                 {"0", 0},
                 {"007", 7},
                 {"12a", -1},
                 {"-5", -1},
                 {" 5", -1},
                 {"2147483647", 2147483647},
                 {"2147483648", -1},
                 {"99999999999999999999", -1}};
    for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << c.text;
}

TEST(FormatString, TabsExpandToEightColumns) {
    // The letter ends at column 1, so seven blanks reach column 8.
    EXPECT_EQ(ExpandTabs("a\tb", 0), "a       b");
    EXPECT_EQ(ExpandTabs("\t", 0), "        ");
    EXPECT_EQ(ExpandTabs("\tx", 7), " x");  // at least one blank
    // The newline sets the column back to 0: "cd" ends at column 2 and six blanks follow.
    EXPECT_EQ(ExpandTabs("ab\ncd\te", 0), "ab\ncd      e");
}

class PrintConsoleTest : public testing::FakeScreen {};

TEST_F(PrintConsoleTest, WritesToTheConsoleWithTabsFromTheCursorColumn) {
    // The first call leaves the cursor at column 9. If the second counted from 0, its tab would
    // give eight blanks instead of seven.
    PrintConsole("%c\t%c", 'a', 'b');
    EXPECT_EQ(con.Teletype(), "a       b");
    PrintConsole("\t%s\n", "c");  // cursor at column 9: blanks to column 16
    EXPECT_EQ(con.Teletype(), "a       b       c\n");
}

}  // namespace
}  // namespace twin
