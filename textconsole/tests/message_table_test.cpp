/*
 * Checks the message catalogue from two sides: MessageTable is walked by index for the shape and
 * order of its entries, and GetMessageText is asked by key for the lookup. An entry is one string
 * made of a five-character key, a comma and the text. The last test runs texts through
 * twin::FormatString, which ties the conversions in a text to the argument types given here.
 */
#include "textconsole/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine/test_root.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

TEST(MessageTable, EveryKeyInOrderWithAText) {
    platform::machine::ScopedMachineRoot root;
    // Empty sorts before any key, so the first entry passes the order check as well.
    std::string previous;
    for (size_t i = 0; i < kMessageCount; ++i) {
        const std::string entry = MessageTable[i];
        // Five characters of key, the comma and at least one of text make 7; a shorter entry ends
        // the test before the fixed positions below are read.
        ASSERT_GE(entry.size(), 7u) << i;
        const std::string key = entry.substr(0, 5);
        EXPECT_EQ(entry[5], ',') << key;
        EXPECT_EQ(key[0], 'M');
        // Strictly less, so a key that appears twice fails here too.
        EXPECT_LT(previous, key) << "entries out of order at " << key;
        previous = key;
        const char* text = GetMessageText(key);
        if (key != "M1099") {  // M1099's own text is the unknown mark
            EXPECT_STRNE(text, "???") << key;
        }
        // Compares pointers, not characters: the lookup must return the place 5 + 1 = 6 characters
        // into this very entry, not a copy.
        EXPECT_EQ(text, MessageTable[i] + 6) << key;
        if (key[1] == '3') {
            EXPECT_NE(std::string(text).find("(Y/N)"), std::string::npos) << key << " is a question";
        }
    }
    // One empty entry stands behind the counted ones.
    EXPECT_STREQ(MessageTable[kMessageCount], "");
}

TEST(MessageTable, LookupComparesTheWholeKey) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"M0006", "No Controller found.\n"},
        {"M100", "???"},  // a prefix of M1000 finds nothing
        {"", "???"},      // nor does an empty key
        {"M", "???"},
        {"5042", "???"},    // without the leading M
        {"M0004", "???"},   // a gap in the keys
        {"M00060", "???"},  // longer than a key
        {"M0006,", "???"},
        {"M1099", "???"},  // the catalogue's own "???" text
        {"M3000", "Do you really want to quit ? (Y/N)"},
        {"M4003", "Error: Return code = 0x%08lX !"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetMessageText(c.key), c.text) << c.key;
}

TEST(MessageTable, QuotedTextsByteForByte) {
    // The literal is split after each \xF8 because C and F are hex digits and would be read as
    // part of the escape.
    EXPECT_STREQ(GetMessageText("M1035"),
                 "Temperature sensor %2d ........ (%d \xF8"
                 "C / %d \xF8"
                 "F  %s)");
    EXPECT_STREQ(GetMessageText("M0008"), " *** no events since last boot up / last event clearing *** ");
    EXPECT_STREQ(GetMessageText("M1000"), "%s  --  Version %d.%02d%s- %s");
    EXPECT_STREQ(GetMessageText("M4031"),
                 "Disk not found !\nCheck Channel/ID of new disk and/or DO NOT\nplug in the disk BEFORE you are "
                 "prompted.\nPress any key.");
    EXPECT_STREQ(GetMessageText("M1071"), "Varno(R) Zarvex");
    // Mended texts: no doubled words, and no promise that the program ends.
    EXPECT_STREQ(GetMessageText("M3102"), "Remote connection failed.\nDo you want to retry? (Y/N)");
    EXPECT_EQ(std::string(GetMessageText("M5050")).find("terminate"), std::string::npos);
}

TEST(MessageTable, TextsFormatWithTheirCallersArguments) {
    EXPECT_EQ(twin::FormatString(GetMessageText("M4003"), 0x04000019u), "Error: Return code = 0x04000019 !");
    EXPECT_EQ(twin::FormatString(GetMessageText("M4004"), 0xFFFFu, "UNKNOWN NODE"),
              "Error: Controller returned error code\n0xffff (UNKNOWN NODE) !");
    // %2d pads sensor 0 to two places, hence the second blank in front of it.
    EXPECT_EQ(twin::FormatString(GetMessageText("M1035"), 0, 40, 104, "OK"),
              "Temperature sensor  0 ........ (40 \xF8"
              "C / 104 \xF8"
              "F  OK)");
    EXPECT_EQ(twin::FormatString(GetMessageText("M2026"), "ACME DISK ", 3, "A"),
              "You plugged in the disk ACME DISK , ID 3 at channel A.\nDo you want to use this disk? (Y/N)");
}

}  // namespace
}  // namespace textconsole
