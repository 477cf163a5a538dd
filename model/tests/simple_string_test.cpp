/*
 * Checks the edge cases of a string class and a line buffer: centring, cutting, padding, filling,
 * copying and resizing. The string widths run from tables of cases, while the buffer tests are
 * sequences in which each step builds on the size and bytes left by the last. Negative widths,
 * counts, sizes and offsets are ordinary input with a defined result.
 */
#include "model/simple_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/report/line_buffer.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

class SimpleStringTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(SimpleStringTest, Centre) {
    struct Case {
        std::string text;
        int width;
        std::string centred;
    };
    // Width 6 leaves 3 blanks for "abc": 1 before and 2 after. A width below the text's length,
    // even a negative one, never cuts it.
    const std::vector<Case> cases = {
        {"ab", 6, "  ab  "},
        {"abc", 6, " abc  "},       // the odd blank goes after
        {"abcdef", 6, "abcdef"},    // as long as the width
        {"abcdefg", 4, "abcdefg"},  // longer: unchanged
        {"", 3, "   "},
        {"x", 0, "x"},
        {"x", -5, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
        const CSimpleString s(c.text);
        const CSimpleString centred = s.Centre(c.width);
        EXPECT_EQ(centred.View(), c.centred);
        EXPECT_EQ(centred.Length(), static_cast<int32_t>(c.centred.size()));
        EXPECT_EQ(s.View(), c.text);  // the source is left alone
    }
}

TEST_F(SimpleStringTest, FixedWidth) {
    struct Case {
        std::string text;
        int count;
        bool pad;
        std::string result;
    };
    // Unlike centring, a short count cuts the text, and zero or less leaves nothing even with
    // padding.
    const std::vector<Case> cases = {
        {"abc", 8, false, "abc"}, {"abc", 8, true, "abc     "}, {"abc", 2, false, "ab"}, {"abc", 2, true, "ab"},
        {"abc", 0, true, ""},     {"abc", -3, true, ""},        {"abc", 3, true, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.count) + (c.pad ? "/pad" : ""));
        EXPECT_EQ(CSimpleString(c.text).FixedWidth(c.count, c.pad).View(), c.result);
    }
}

TEST_F(SimpleStringTest, FillAppendCopy) {
    CSimpleString s;
    EXPECT_TRUE(s.Empty());
    EXPECT_STREQ(s.Text(), "");
    s.Fill('=', 4);
    EXPECT_EQ(s.View(), "====");
    s.Append("ab");
    EXPECT_EQ(s.View(), "====ab");
    EXPECT_EQ(s.Text()[s.Length()], '\0');
    CSimpleString copy;
    copy.CopyFrom(s);
    // Filling replaces the old contents, so a negative count empties s, while the copy keeps its
    // own characters.
    s.Fill('-', -1);
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(copy.View(), "====ab");
}

TEST_F(SimpleStringTest, LineBufferResizeKeepsCommonPrefix) {
    CLineBuffer b;
    EXPECT_EQ(b.Size(), 0);
    b.Resize(5);
    b.Put(0, "abcde");
    b.Resize(3);
    EXPECT_EQ(b.Prefix(10), "abc");
    b.Resize(6);
    // The cut "de" must not come back: growing from 3 to 6 adds zero bytes. The explicit length
    // keeps those in the expected view.
    EXPECT_EQ(b.Prefix(6), std::string_view("abc\0\0\0", 6));
    b.Resize(0);
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.Prefix(3), "");
    b.Resize(-4);
    EXPECT_EQ(b.Size(), 0);
}

TEST_F(SimpleStringTest, LineBufferPutGrowsWithBlanks) {
    CLineBuffer b;
    b.Resize(2);
    b.Clear('.');
    // Writing 2 characters at 5 grows the size from 2 to 7; the gap at 2 to 4 gets blanks, not the
    // earlier fill character.
    b.Put(5, "xy");
    EXPECT_EQ(b.Prefix(b.Size()), "..   xy");
    b.Put(-3, "A");
    EXPECT_EQ(b.Prefix(b.Size()), "A.   xy");
    EXPECT_EQ(b.Prefix(-1), "");
}

}  // namespace
}  // namespace model
