// The one reading of settings lines: comments, blanks, key = value and the line count.

#include "platform/machine/settings_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::machine;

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
        {"text = \"a # b\"", Quotes::None, "text = \""},
        {"text = \"a # b\"  # the comment", Quotes::Double, "text = \"a # b\""},
        {"text = \"a \\\" # b\" # c", Quotes::Double, "text = \"a \\\" # b\""},
        {"text = \"a \\\\\" # c", Quotes::Double, "text = \"a \\\\\""},
        {"text = \"never closed # b", Quotes::Double, "text = \"never closed # b"},
        {"\r# CR before the comment", Quotes::None, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingText(c.line, c.quotes), c.setting) << c.line;
}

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
        if (!kv) continue;
        EXPECT_EQ(kv->key, c.key) << c.setting;
        EXPECT_EQ(kv->value, c.value) << c.setting;
    }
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
    EXPECT_EQ(raws, (std::vector<std::string>{"# head\r", "", "key = 1 # one\r", "  last = 2"}));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(lines.Where(), "line 4: ");
    std::string_view none;
    EXPECT_FALSE(SettingsLines("").Next(none));
}

TEST(SettingsLine, AKeyGivenTwiceIsNamedWithItsFirstLine) {
    KeysSeen seen;
    EXPECT_FALSE(seen.Repeated("address", 2).has_value());
    EXPECT_FALSE(seen.Repeated("port", 3).has_value());
    EXPECT_FALSE(seen.Repeated("Address", 4).has_value()) << "keys compare exactly, as the readers compare them";
    EXPECT_EQ(seen.Repeated("address", 7), "'address' given twice (first on line 2)");
    EXPECT_EQ(seen.Repeated("address", 9), "'address' given twice (first on line 2)") << "the first line stays the one named";
}
