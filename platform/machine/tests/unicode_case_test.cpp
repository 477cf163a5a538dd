// Letter case folded for every letter, and bytes that are no UTF-8 left as they are.
#include <gtest/gtest.h>

#include "platform/machine/unicode_case.h"

namespace {

using platform::machine::FoldCase;
using platform::machine::StartsWithIgnoringCase;

// Only the equality of the two folded forms is checked, not the form itself. The emoji pair
// differs in its last byte alone and must stay two texts.
TEST(UnicodeCaseTest, EveryCaseOfANameFoldsToOne) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"M\xC3\x9CLLER", "m\xC3\xBCller", true},  // MÜLLER, müller
        {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", true},
        {"\xCF\x82", "\xCE\xA3", true},  // final sigma, Sigma
        {"\xD0\x81", "\xD1\x91", true},  // Ё, ё
        {"\xC5\x81", "\xC5\x82", true},  // Ł, ł
        {"ADMIN", "admin", true},
        {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE5\xB1\xB1\xE7\x94\xB0", true},  // no case: as it stands
        {"M\xC3\xBCller", "Muller", false},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same) << c.a << " " << c.b;
    // The literals are split because a hex escape takes every hex digit that follows: "B" and "E"
    // would otherwise be read as part of \x9C.
    EXPECT_TRUE(
        StartsWithIgnoringCase("\xC3\x9C"
                               "BER-1",
                               "\xC3\xBC"
                               "ber"));
    // A prefix longer than the text does not match, even when the text is its beginning.
    EXPECT_FALSE(StartsWithIgnoringCase("\xC3\xBC",
                                        "\xC3\xBC"
                                        "b"));
}

// The cases cover a byte that starts no sequence, a stray continuation, cut-off sequences, an
// overlong form, the surrogate U+D800 and U+110000, past the last code point. The NUL case is
// given its length, since a plain literal would end at the NUL.
TEST(UnicodeCaseTest, BytesThatAreNoUtf8StayAsTheyAre) {
    const std::string cases[] = {
        "\xFF",
        "A\x80"
        "B",
        "\xC3",
        "\xE2\x82",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        std::string("\0A", 2),
    };
    for (const std::string& s : cases) {
        std::string expect;
        // ASCII letters beside the bad bytes must still fold: "A\x80B" becomes "a\x80b".
        for (char c : s) expect += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        EXPECT_EQ(FoldCase(s), expect);
    }
}

}  // namespace
