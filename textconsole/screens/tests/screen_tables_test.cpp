// The rules the screens decide by, case by case: which host drive types a count of disks
// allows and which one the menu starts on, the rate menus of the bus types and the cache
// switch, and the number prompt's parser.

#include <gtest/gtest.h>

#include "textconsole/screens/common/menu_states.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/devices/initialize_disk.h"

namespace textconsole::screens {
namespace {

// Builds a bare controller without opening a machine, and sets just the four ability fields that
// the cases vary.
model::CController Abilities(bool chaining, bool raid0, bool raid1, uint8_t raidFlags) {
    model::CController c;
    c.chaining = chaining;
    c.raid0 = raid0;
    c.raid1 = raid1;
    c.raidFlags = raidFlags;
    return c;
}

struct TypeCase {
    const char* name;
    bool chaining, raid0, raid1;
    uint8_t raidFlags;
    int disks;
    // Kept in ascending order, since the test collects ids by counting upwards and compares
    // vectors, where order matters.
    std::vector<int> enabled;  // type ids 0..10
};

TEST(HostDriveTypeMenu, EnablesTypesByDiskCountAndAbilities) {
    // Types 9 and 10 alternate with the disk count: four and six disks give 9, five disks give 10.
    // Without chaining and RAID 1, three disks lose types 1, 3 and 4 but keep 2, 5 and 7.
    const TypeCase cases[] = {
        {"one disk, everything", true, true, true, 0x33, 1, {0}},
        {"two disks, everything", true, true, true, 0x33, 2, {0, 1, 2, 3}},
        {"three disks", true, true, true, 0x33, 3, {0, 1, 2, 3, 4, 5, 7}},
        {"four disks", true, true, true, 0x33, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"five disks: RAID 10 + HotFix needs an odd count", true, true, true, 0x33, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}},
        {"six disks: RAID 10 needs an even count", true, true, true, 0x33, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"no chaining, no RAID 1", false, true, false, 0x30, 3, {0, 2, 5, 7}},
        {"RAID 0 only through the array flag", false, false, false, 0x01, 2, {0, 2}},
        {"no RAID 4/5, no RAID 10", true, true, true, 0x00, 4, {0, 1, 2, 3, 4}},
        {"nothing but single disks", false, false, false, 0x00, 4, {0}},
    };
    for (const TypeCase& k : cases) {
        const model::CController c = Abilities(k.chaining, k.raid0, k.raid1, k.raidFlags);
        std::vector<int> enabled;
        for (int type = 0; type <= 10; ++type)
            if (HostDriveTypeEnabled(c, type, k.disks)) enabled.push_back(type);
        EXPECT_EQ(enabled, k.enabled) << k.name;
    }
}

TEST(HostDriveTypeMenu, PreselectsByDiskCount) {
    // The starting type is chosen from the disk count alone, with no controller passed in. It
    // stays at 8 from four disks upwards, as the rows for 5 and 9 show.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 3}, {3, 7}, {4, 8}, {5, 8}, {9, 8}};
    for (const auto& [disks, type] : cases) EXPECT_EQ(PreselectedHostDriveType(disks), type) << disks << " disks";
}

struct RateCase {
    uint8_t bus;
    // Item ids in menu order. An id is ten times the figure displayed: 1600 stands beside the text
    // "160.0 ".
    std::vector<int> values;
    bool hint;
    // Set for bus type 10, whose rate list is empty.
    bool onlyCaches;
};

TEST(InitializeDiskRates, MenuOfEachBusType) {
    const RateCase cases[] = {
        {4, {200, 100, 50}, false, false},
        {5, {200, 100, 50}, false, false},
        {6, {400, 200, 100, 50}, false, false},
        {7, {800, 400, 200, 100}, false, false},
        {8, {1600, 800, 400, 200}, true, false},
        {9, {1600, 800, 400, 200}, true, false},
        {10, {}, false, true},
        {1, {100, 80, 50, 40}, false, false},
    };
    for (const RateCase& k : cases) {
        const RateMenu m = RateMenuFor(k.bus);
        std::vector<int> values;
        for (const DialogItem& item : m.items) values.push_back(item.id);
        // The cast makes a failure print the bus type as a number; a uint8_t would be streamed as
        // a character.
        EXPECT_EQ(values, k.values) << "bus type " << int(k.bus);
        EXPECT_EQ(m.hint != nullptr, k.hint) << "bus type " << int(k.bus);
        EXPECT_EQ(m.onlyCaches, k.onlyCaches) << "bus type " << int(k.bus);
    }
    // Compares the characters rather than the pointers, so the spaces around the text count too.
    EXPECT_STREQ(RateMenuFor(8).hint, " F4: Advanced Configuration ");
    EXPECT_STREQ(RateMenuFor(8).items.front().text, "160.0 ");
}

TEST(InitializeDiskRates, WidthByBusType) {
    // In these rows the low half of the width byte is kept and the high half is replaced according
    // to the bus type: 0x31 becomes 0x11 on bus 7 and 0x01 on bus 5, while 0x01 becomes 0x31 on
    // bus 9.
    const std::tuple<uint8_t, uint8_t, uint8_t> cases[] = {
        {4, 0x20, 0x10}, {6, 0x00, 0x10}, {7, 0x31, 0x11}, {5, 0x31, 0x01},
        {8, 0x00, 0x30}, {9, 0x01, 0x31}, {1, 0x30, 0x00},
    };
    for (const auto& [bus, width, expected] : cases) EXPECT_EQ(WidthFor(bus, width), expected) << int(bus);
}

TEST(InitializeDiskCaches, BelowX19OneSwitchForBothCaches) {
    DiskSettings s;
    // The first flag picks the cache, true for the write cache, and the second is the new state.
    // Below 19 the choice makes no difference, so both caches come on.
    SwitchCache(s, true, true, 18);
    EXPECT_TRUE(s.readCache);
    EXPECT_TRUE(s.writeCache);
    EXPECT_EQ(CacheByte(s, 18), 1);
    // Names the read cache, yet the write cache goes off with it.
    SwitchCache(s, false, false, 18);
    EXPECT_FALSE(s.writeCache);
    EXPECT_EQ(CacheByte(s, 18), 0);
}

TEST(InitializeDiskCaches, FromX19TheCachesApartAndAFixedWriteCacheStays) {
    DiskSettings s;
    SwitchCache(s, true, true, 19);
    EXPECT_TRUE(s.writeCache);
    // The read cache was not named, so from 19 on it keeps its initial off state.
    EXPECT_FALSE(s.readCache);
    EXPECT_EQ(CacheByte(s, 19), 4);
    SwitchCache(s, false, true, 19);
    // The write cache contributes 4 and the read cache 16, which makes 20 with both on.
    EXPECT_EQ(CacheByte(s, 19), 20);
    s.flags = 0x02;  // write cache fixed by the disk
    // Asks for the write cache to go off; with the fixed flag set, the request leaves it on.
    SwitchCache(s, true, false, 33);
    EXPECT_TRUE(s.writeCache);
}

TEST(NumberPrompt, AcceptsOnlyDigitsWithinTheBounds) {
    // The value in a refused row is a filler and is not compared. Blanks around a number are
    // accepted, but blanks alone are not.
    const std::tuple<const char*, bool, long> cases[] = {
        {"4", true, 4},  {" 15 ", true, 15}, {"0", true, 0},    {"16", false, 0}, {"-1", false, 0},
        {"x", false, 0}, {"", false, 0},     {"   ", false, 0}, {"1x", false, 0}, {"9999999999", false, 0},
    };
    for (const auto& [text, ok, value] : cases) {
        // Both bounds are inclusive: 0 and 15 pass, while -1 and 16 are refused.
        const auto parsed = ParseBoundedNumber(text, 0, 15);
        EXPECT_EQ(parsed.has_value(), ok) << "'" << text << "'";
        // Testing parsed as well avoids reading an empty result after the expectation above has
        // already failed.
        if (ok && parsed) {
            EXPECT_EQ(*parsed, value) << text;
        }
    }
}

}  // namespace
}  // namespace textconsole::screens

#include "textconsole/screens/enclosures/enclosure_screens.h"

namespace textconsole::screens {
namespace {

TEST(EnclosureStatusRows, EveryValueByItsTable) {
    // Alarm on, door locked, two supplies, two fans, the enclosure temperature, one sensor.
    const std::vector<int32_t> values = {1, 2, 16, 33, 1, 7, 0, 40, 104, 5};
    // The counts tell how to split the flat list: two leading values, two supplies, two fans, one
    // enclosure temperature, then three values for the sensor, ten in total.
    const std::vector<std::string> rows = EnclosureStatusRows(values, 2, 2, 1);
    // The sensor text is split after \xF8 because a hex escape swallows every hex digit that
    // follows, and C and F are hex digits.
    const std::vector<std::string> expected = {
        "Audible Alarm Status ......... (On)",
        "Door Lock Status ............. (Locked)",
        "Power supply  0 status ....... (Malfunctioning and commanded on)",
        "Power supply  1 status ....... (Present)",
        "Fan  0 status ................ (Malfunctioning)",
        "Fan  1 status ................ (Present)",
        "Enclosure temperature ........ (OK)",
        "Temperature sensor  0 ........ (40 \xF8"
        "C / 104 \xF8"
        "F  Out of range)",
    };
    EXPECT_EQ(rows, expected);
}

TEST(EnclosureStatusRows, UnknownAndMissingValues) {
    const std::vector<std::string> rows = EnclosureStatusRows(std::vector<int32_t>{9, 7, 99}, 1, 0, 0);
    // Three values still give four rows, the last for the absent temperature. Stopping here on a
    // wrong size keeps the indexing below within bounds.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Audible Alarm Status ......... (Not available)");
    EXPECT_EQ(rows[1], "Door Lock Status ............. (Not available)");
    EXPECT_EQ(rows[2], "Power supply  0 status ....... (Unknown / Not reportable)");
    // A value the controller did not send reads as out of range, never as OK.
    EXPECT_EQ(rows[3], "Enclosure temperature ........ (Out of range)");
}

}  // namespace
}  // namespace textconsole::screens
