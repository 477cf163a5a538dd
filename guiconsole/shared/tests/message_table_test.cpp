/*
 * Checks the form and order of the message catalogue and the exact matching of its look-up. The
 * first test walks the entries and looks each key up again; the second tries chosen keys, found
 * and not found.
 */
#include "guiconsole/shared/message_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace guiconsole {
namespace {

TEST(MessageTableTest, KeysAreAscendingAndTheEmptyEntryEndsThem) {
    std::string previous;
    for (size_t i = 0; i < kMessageCount; ++i) {
        const std::string entry = MessageTable[i];
        // Six characters are the "M", four digits and the comma. A shorter entry stops the test
        // before the fixed offsets below are used.
        ASSERT_GE(entry.size(), 6u) << i;
        const std::string key = entry.substr(0, 5);
        EXPECT_EQ(key[0], 'M') << entry;
        for (size_t d = 1; d < 5; ++d) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[d]))) << entry;
        EXPECT_EQ(entry[5], ',') << entry;
        // The comparison is strict, so a duplicate key fails as well as a misplaced one. The empty
        // starting string sorts before the first key.
        EXPECT_LT(previous, key) << entry;
        previous = key;
        // Every key finds its own entry's text.
        EXPECT_EQ(GetMessageText(key), MessageTable[i] + 6);
    }
    EXPECT_EQ(kMessageCount, 183u);
    // The array has one element more than kMessageCount, so this index is the closing entry.
    EXPECT_STREQ(MessageTable[kMessageCount], "");
    EXPECT_STREQ(MessageTable.front(), "M0000,Initializing. Please wait...\n");
    EXPECT_EQ(std::string(MessageTable[kMessageCount - 1]).substr(0, 5), "M5067");
}

TEST(MessageTableTest, LookUps) {
    // The misses cover keys too short, too long, empty, in lower case and simply absent.
    const std::pair<const char*, const char*> cases[] = {
        {"M9999", "???"},
        {"M400", "???"},  // a prefix finds nothing
        {"M40", "???"},
        {"M", "???"},
        {"", "???"},
        {"M40001", "???"},
        {"m4001", "???"},
        {"M4001", "Error: Drive is write protected!"},
        {"M4056", "Firmware upgrade from TEZ6xxxRP/RD controllers\nto Firmware versions > x.31 not allowed."},
        {"M1032", "No hard disk installed in this slot"},
        {"M3017", "Do you really want to update the firmware with\n%s firmware %2d.%02d.%02d-%c%03X ?"},
        {"M4050", "Error: ' ' is not a valid drive name!"},
        {"M5025", "Sorry: The capacity of the\nselected disk is too low!"},
        {"M5067",
         "The Hot-Plug function is disabled for this array while it is in the Rebuild state.\nPress the OK "
         "button to cancel the hot-plug attempt and to continue the rebuild."},
    };
    for (const auto& [key, text] : cases) EXPECT_STREQ(GetMessageText(key), text) << key;
}

}  // namespace
}  // namespace guiconsole
