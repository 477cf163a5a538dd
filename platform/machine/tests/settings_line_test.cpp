// The one reading of settings lines: comments, blanks, key = value and the line count.

#include "platform/machine/settings_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::machine;

// The rule is checked both ways: the text before the comment comes back trimmed, and '#' needs no
// blank before it, as "timeout 10000# no blank before it" shows. With Quotes::None a '#' inside
// quotes still cuts, leaving `text = "a`. With Quotes::Double it is kept there: an escaped quote
// does not close the text, a quote after an escaped backslash does, and an unclosed text runs to
// the end of the line.
TEST(SettingsLine, CommentsAndBlanksAreOneRuleForEveryFile) {
    struct Case {
        std::string line;
        Quotes quotes;
        std::string setting;
    } cases[] = {
        {"", Quotes::None, ""},
        {" \t\r", Quotes::None, ""},
        {"# a whole comment", Quotes::None, ""},
        {"   # an indented comment", Quotes::None, ""},
        {"key = value", Quotes::None, "key = value"},
        {"\t key = value \t\r", Quotes::None, "key = value"},
        {"smtp 127.0.0.1:2525        # also deliver over SMTP", Quotes::None, "smtp 127.0.0.1:2525"},
        {"timeout 10000# no blank before it", Quotes::None, "timeout 10000"},
        {"text = \"a # b\"", Quotes::None, "text = \"a"},
        {"text = \"a # b\"  # the comment", Quotes::Double, "text = \"a # b\""},
        {"text = \"a \\\" # b\" # c", Quotes::Double, "text = \"a \\\" # b\""},
        {"text = \"a \\\\\" # c", Quotes::Double, "text = \"a \\\\\""},
        {"text = \"never closed # b", Quotes::Double, "text = \"never closed # b"},
        {"\r# CR before the comment", Quotes::None, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingText(c.line, c.quotes), c.setting) << c.line;
}

// The split is at the first '=', so "a = b = c" gives the value "b = c". An empty key or value
// still makes a pair; only a missing '=' gives none, so refusing an empty key is left to the
// caller.
TEST(SettingsLine, KeyValueAndFirstWordSplitTrimmed) {
    struct Case {
        std::string setting;
        bool hasEquals;
        std::string key, value;
    } cases[] = {
        {"address = 127.0.0.2", true, "address", "127.0.0.2"},
        {"node\t=\t00007f000502", true, "node", "00007f000502"},
        {"empty =", true, "empty", ""},
        {"= value", true, "", "value"},
        {"a = b = c", true, "a", "b = c"},
        {"no equals here", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto kv = SplitKeyValue(c.setting);
        ASSERT_EQ(kv.has_value(), c.hasEquals) << c.setting;
        // A setting without '=' has no pair to compare, and reading kv would be undefined.
        if (!kv) continue;
        EXPECT_EQ(kv->key, c.key) << c.setting;
        EXPECT_EQ(kv->value, c.value) << c.setting;
    }
    // The first run of blanks ends the key and later blanks belong to the value: "needs dialog"
    // stays whole. A lone word is no error, it has an empty value.
    struct Word {
        std::string setting, key, value;
    } words[] = {
        {"smtp 127.0.0.1:2525", "smtp", "127.0.0.1:2525"},
        {"logon\t needs dialog", "logon", "needs dialog"},
        {"alone", "alone", ""},
    };
    for (const Word& w : words) {
        const KeyValue kv = SplitFirstWord(w.setting);
        EXPECT_EQ(kv.key, w.key) << w.setting;
        EXPECT_EQ(kv.value, w.value) << w.setting;
    }
    // A carriage return counts as a blank, so a CRLF file leaves no stray "\r" word.
    EXPECT_EQ(SplitWords(" a\tb  c\r"), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(SplitWords(" \t ").empty());
}

TEST(SettingsLine, LinesAreCountedWithTheirRawText) {
    SettingsLines lines("# head\r\n\nkey = 1 # one\r\n  last = 2");
    std::vector<std::string> settings, raws;
    std::vector<int> numbers;
    for (std::string_view s; lines.Next(s);) {
        settings.emplace_back(s);
        raws.emplace_back(lines.Raw());
        numbers.push_back(lines.Line());
    }
    EXPECT_EQ(settings, (std::vector<std::string>{"", "", "key = 1", "last = 2"}));
    // Only the newline is taken off the raw text; the carriage return, the comment and the indent
    // stay.
    EXPECT_EQ(raws, (std::vector<std::string>{"# head\r", "", "key = 1 # one\r", "  last = 2"}));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    // The call of Next that found no more lines did not advance the count.
    EXPECT_EQ(lines.Where(), "line 4: ");
    std::string_view none;
    // An empty text has no line at all, unlike the empty line between two newlines above.
    EXPECT_FALSE(SettingsLines("").Next(none));
}

TEST(SettingsLine, AKeyGivenTwiceIsNamedWithItsFirstLine) {
    KeysSeen seen;
    EXPECT_FALSE(seen.Repeated("address", 2).has_value());
    EXPECT_FALSE(seen.Repeated("port", 3).has_value());
    EXPECT_FALSE(seen.Repeated("Address", 4).has_value()) << "keys compare exactly, as the readers compare them";
    EXPECT_EQ(seen.Repeated("address", 7), "'address' given twice (first on line 2)");
    EXPECT_EQ(seen.Repeated("address", 9), "'address' given twice (first on line 2)")
        << "the first line stays the one named";
}

TEST(SettingsLine, KeyValueFilesStopAtTheFirstWrongLineAndSayWhy) {
    // The taker accepts keys a and b, and refuses any value "bad".
    struct Case {
        std::string text;
        size_t maxLine;
        std::string error;  // "" : read whole
        std::vector<std::string> taken;
    } cases[] = {
        {"a = 1\n# b = 2\nb = 3 # three\n", 0, "", {"a=1", "b=3"}},
        {"\r\n  \na=1\r\n", 0, "", {"a=1"}},
        {"a = 1\nb 2\n", 0, "line 2: expected key = value", {"a=1"}},
        {"a = 1\nb = 2\na = 3\n", 0, "line 3: 'a' given twice (first on line 1)", {"a=1", "b=2"}},
        {"a = bad\nb = 2\n", 0, "line 1: refused", {}},
        {"c = 1\n", 0, "line 1: unknown", {}},
        {"a = 1\n# " + std::string(20, 'x') + "\n", 10, "line 2: line too long", {"a=1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> taken;
        std::string error;
        const bool ok = ReadKeyValues(
            c.text,
            [&](std::string_view key, std::string_view value, std::string& why) {
                // The comma operator sets the reason first and then returns false; ReadKeyValues
                // puts the line number before that reason.
                if (key != "a" && key != "b") return why = "unknown", false;
                if (value == "bad") return why = "refused", false;
                taken.push_back(std::string(key) + "=" + std::string(value));
                return true;
            },
            error, c.maxLine);
        // Success and an empty error must go together, so a caller may test either.
        EXPECT_EQ(ok, c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(taken, c.taken) << c.text;
    }
}

TEST(SettingsLine, OnlyLoopbackAddressesAreTaken) {
    struct Case {
        std::string text;
        std::optional<uint32_t> address;
    } cases[] = {
        {"127.0.0.2", 0x7F000002u}, {"127.255.255.254", 0x7FFFFFFEu}, {"128.0.0.1", std::nullopt},
        {"10.0.0.1", std::nullopt}, {"127.0.0", std::nullopt},        {"127.0.0.256", std::nullopt},
        {"", std::nullopt},         {"127.0.0.1 ", std::nullopt},     {std::string(64, '1'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LoopbackAddress(c.text), c.address) << c.text;
}
