// The statistics menu and windows on the fake console over the simulated default machine:
// the menu's items, scrolling and markers of the physical window, one console write per
// sample, the sample rate prompt, and the status line put back at the end.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "simulator/io_command.h"
#include "simulator/sim_api.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/statistics/tests/stat_window_fixture.h"
#include "textconsole/statistics/view_statistics.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

using twin::KEY_CTRL_Y;
using twin::KEY_DOWN;
using twin::KEY_ENTER;
using twin::KEY_ESC;
using twin::KEY_LEFT;
using twin::KEY_PGDN;
using twin::KEY_PGUP;
using twin::KEY_RIGHT;

// Screen rows of a drive window on 25 lines: it starts at row 4.
constexpr int kWindowTop = 4;
constexpr int kUpMarkerRow = kWindowTop + 2;
constexpr int kDownMarkerRow = kWindowTop + 16;
constexpr int kStatusRow = 24;
int LabelRow(int slot) { return kWindowTop + 3 + 3 * slot + 2; }

class StatWindowSimTest : public testing::StatWindowFixture {
protected:
    // The labels of the four visible drive rows on screen `i` of the recording.
    std::vector<std::string> Labels(size_t i) const {
        std::vector<std::string> out;
        for (int slot = 0; slot < 4; ++slot)
            out.push_back(rec.screens.at(i).at(static_cast<size_t>(LabelRow(slot))).substr(10));
        return out;
    }
    char At(size_t screenIndex, int row, int col) const {
        return rec.screens.at(screenIndex).at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
    }
    int CountShowing(const std::string& text) const {
        int n = 0;
        for (const auto& s : rec.screens)
            for (const auto& row : s)
                if (row.find(text) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(StatWindowSimTest, MenuHasSixItemsWithoutAdminModeAndSevenWithIt) {
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        AdminMode = admin;
        rec.screens.clear();
        con.PushKey(KEY_ESC);
        ViewStatistics();
        ASSERT_EQ(rec.screens.size(), 1u);
        EXPECT_TRUE(rec.EverShown(" View Statistics "));
        for (const char* item :
             {"Host Drives", "Logical Drives", "Physical Drives", "Cache statistics", "Sample rate", "Logging On/Off"})
            EXPECT_TRUE(rec.EverShown(item)) << item;
        EXPECT_EQ(rec.EverShown("Driver statistics"), admin);
    }
}

TEST_F(StatWindowSimTest, DriveItemsAreDisabledOnAMachineWithoutDrives) {
    Connect("empty");
    // Host and logical drives cannot be chosen: their hot keys open nothing.
    con.PushKeys({'h', 'l', KEY_ESC});
    ViewStatistics();
    EXPECT_FALSE(rec.EverShown("Host Drive Statistics"));
    EXPECT_FALSE(rec.EverShown("Logical Drive Statistics"));
    EXPECT_EQ(con.KeysLeft(), 0u);
}

TEST_F(StatWindowSimTest, PhysicalWindowScrollsWithMarkers) {
    // Nine disks, four rows visible. Each 'x' (no command) records the screen after a PgDn.
    con.PushKey('p');
    const uint64_t times[] = {300, 500, 700, 900, 1100, 1300};
    const int keys[] = {KEY_PGDN, 'x', KEY_PGDN, 'x', KEY_PGDN, 'x'};
    for (size_t i = 0; i < 6; ++i) con.PushKey(keys[i], times[i]);
    con.PushKey(KEY_PGUP, 1500);
    con.PushKey('x', 1700);
    con.PushKey(KEY_ESC, 1900);
    con.PushKey(KEY_ESC, 1950);  // the menu's
    ViewStatistics();
    // Screens: 0 the menu, 1 before the first PgDn, then one per key read.
    ASSERT_EQ(rec.screens.size(), 11u);
    ASSERT_TRUE(rec.EverShown("Physical Drive Statistics"));
    const auto first = Labels(1), afterFour = Labels(2), afterOne = Labels(4), afterNone = Labels(6);
    for (const std::string& label : first) EXPECT_NE(label.find(" ID:"), std::string::npos) << label;
    EXPECT_EQ(At(1, kDownMarkerRow, 1), '\x19');
    EXPECT_EQ(At(1, kUpMarkerRow, 1), ' ');
    // PgDn moves four rows: none of the first four is still shown.
    for (const std::string& label : afterFour)
        for (const std::string& old : first) EXPECT_NE(label, old);
    EXPECT_EQ(At(2, kUpMarkerRow, 1), '\x18');
    EXPECT_EQ(At(2, kDownMarkerRow, 1), '\x19');
    // Then one row, the last one coming in at the bottom.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(afterOne[static_cast<size_t>(slot)], afterFour[static_cast<size_t>(slot) + 1]);
    EXPECT_EQ(At(4, kDownMarkerRow, 1), ' ');
    // Then none.
    EXPECT_EQ(afterNone, afterOne);
    // Nine rows in all, one per disk: the machine's enclosure processor gets none.
    std::set<std::string> all(first.begin(), first.end());
    all.insert(afterFour.begin(), afterFour.end());
    all.insert(afterOne.begin(), afterOne.end());
    EXPECT_EQ(all.size(), 9u);
    // PgUp: four rows back, the second disk on top.
    EXPECT_EQ(Labels(8)[0], first[1]);
    EXPECT_EQ(At(8, kUpMarkerRow, 1), '\x18');
}

TEST_F(StatWindowSimTest, EachSampleIsOneConsoleWriteAndTheStatusLineComesBack) {
    const std::string before = con.RowText(kStatusRow);
    std::vector<std::pair<uint64_t, int>> counts;  // (time, console writes) at each 100 ms step
    rec.afterSleep = [&] { counts.emplace_back(con.NowMs(), con.WriteCount()); };
    con.PushKey('h');
    con.PushKey(KEY_ESC, 6050);
    con.PushKey(KEY_ESC, 6150);  // the menu's
    ViewStatistics();
    ASSERT_GE(counts.size(), 60u);
    for (size_t i = 0; i + 1 < counts.size(); ++i) {
        const int writes = counts[i + 1].second - counts[i].second;
        EXPECT_EQ(writes, counts[i].first % 2000 == 0 ? 1 : 0) << "after " << counts[i].first << " ms";
    }
    EXPECT_TRUE(
        rec.EverShown("Ctr: RS6120 on Local_Sys; Samples: 3, Log: Off, \x18\x19\x1B\x1A: Scroll/Scale", kStatusRow));
    EXPECT_EQ(con.RowText(kStatusRow), before);
}

TEST_F(StatWindowSimTest, ScaleKeysStopAtTheEndsOfTheTable) {
    RateScaleIndex = 0;
    con.PushKey('h');
    con.PushKey(KEY_LEFT, 100);  // at 0: nothing
    con.PushKey('x', 200);
    for (int i = 0; i < 12; ++i) con.PushKey(KEY_RIGHT, 300);  // up to 11, then nothing
    con.PushKey('x', 400);
    con.PushKey(KEY_ESC, 500);
    con.PushKey(KEY_ESC, 550);  // the menu's
    ViewStatistics();
    const std::string& rulerAt0 = rec.screens.at(2).at(kWindowTop + 1);
    EXPECT_NE(rulerAt0.find("20   40   60"), std::string::npos) << rulerAt0;
    const int at11 = rec.FirstReadShowing("GB/s");
    ASSERT_GE(at11, 0);
    // Eleven presses reach index 11; the twelfth changes nothing.
    EXPECT_EQ(at11, 14);
    EXPECT_EQ(rec.screens.at(15).at(kWindowTop + 1), rec.screens.at(14).at(kWindowTop + 1));
    const std::string& rulerAt11 = rec.screens.at(static_cast<size_t>(at11)).at(kWindowTop + 1);
    EXPECT_NE(rulerAt11.find(" 0.1  0.2"), std::string::npos) << rulerAt11;
    EXPECT_NE(rulerAt11.find("GB/s"), std::string::npos);
    EXPECT_EQ(RateScaleIndex, kMaxScaleIndex);
}

TEST_F(StatWindowSimTest, SampleRatePromptRefusesBadInput) {
    // "0", "11", "abc" and an empty text are refused, each with M5057; "5" is taken.
    con.PushKey('s');
    for (const char* text : {"0", "11", "abc", ""}) {
        con.PushKey(KEY_CTRL_Y);
        con.PushText(text);
        con.PushKeys({KEY_ENTER, ' '});
    }
    con.PushKey(KEY_CTRL_Y);
    con.PushText("5");
    con.PushKey(KEY_ENTER);
    // The host window then samples every 5 seconds.
    con.PushKey('h');
    con.PushKey('x', 4950);
    con.PushKey('x', 5050);
    con.PushKey(KEY_ESC, 5100);
    con.PushKey(KEY_ESC, 5150);  // the menu's
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("New Sample Rate (in sec.): "));
    EXPECT_EQ(CountShowing("Sample rate must be between 1 and 10 !"), 4);
    EXPECT_EQ(SamplePeriod, 50);
    const int atFive = rec.FirstReadShowing("Samples: 1,");
    ASSERT_GE(atFive, 0);
    EXPECT_NE(rec.screens.at(static_cast<size_t>(atFive) - 1).at(kStatusRow).find("Samples: 0,"), std::string::npos);
    EXPECT_EQ(con.KeysLeft(), 0u);
}

TEST_F(StatWindowSimTest, SampleRatePromptInTenthsInAdminMode) {
    AdminMode = true;
    con.PushKey('s');
    con.PushKeys({KEY_CTRL_Y, '1', '0', '1', KEY_ENTER, ' ', KEY_CTRL_Y, '1', '0', '0', KEY_ENTER});
    con.PushKeys({'s', KEY_ESC});  // Esc keeps the period
    con.PushKey(KEY_ESC);
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("New Sample Rate (in 1/10s): "));
    EXPECT_EQ(CountShowing("Sample rate must be between 1 and 100 !"), 1);
    EXPECT_EQ(SamplePeriod, 100);
}

TEST_F(StatWindowSimTest, EveryDriveWindowFollowsTheLoadOnAHostDrive) {
    // 100 reads of 2048 blocks in each 2 s interval reach the host drive, the logical drives
    // below it and their disks: 204800 blocks of 512 bytes, 52428 KB/s, over any background.
    struct Case {
        int key;
        const char* title;
        const char* label;
    } cases[] = {{'h', "Host Drive Statistics", "Host Drive:"},
                 {'l', "Logical Drive Statistics", "Log. Drive:"},
                 {'p', "Physical Drive Statistics", " ID:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        rec.screens.clear();
        const uint64_t start = con.NowMs();
        con.PushKey(c.key);
        con.PushKey('x', start + 2050);
        con.PushKey(KEY_ESC, start + 2100);
        con.PushKey(KEY_ESC, start + 2150);  // the menu's
        EverySample(2000, [] {
            ASSERT_TRUE(sim::AdvanceClock(2));
            ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 2048, 100));
        });
        ViewStatistics();
        rec.afterSleep = nullptr;
        ASSERT_GE(rec.screens.size(), 3u);
        const auto& shown = rec.screens[1];  // at the 'x', after the first sample
        EXPECT_NE(shown.at(kWindowTop).find(c.title), std::string::npos);
        EXPECT_NE(shown.at(static_cast<size_t>(LabelRow(0))).find(c.label), std::string::npos);
        const std::string totalRead = shown.at(kWindowTop + 17);
        ASSERT_EQ(totalRead.substr(0, 5), "Read:") << totalRead;
        const unsigned long rate = std::stoul(totalRead.substr(5, 9));
        EXPECT_GE(rate, 52428u);
        EXPECT_LE(rate, 52800u);
        EXPECT_NE(shown.at(kWindowTop + 19).find("TOTAL"), std::string::npos);
    }
}

TEST(SampleRateText, Bounds) {
    struct Case {
        const char* text;
        int limit;
        int expected;  // 0: refused
    } cases[] = {{"1", 10, 1},
                 {"10", 10, 10},
                 {" 7 ", 10, 7},
                 {"0", 10, 0},
                 {"11", 10, 0},
                 {"abc", 10, 0},
                 {"", 10, 0},
                 {"  ", 10, 0},
                 {"5x", 10, 0},
                 {"-5", 10, 0},
                 {"100", 100, 100},
                 {"101", 100, 0},
                 {"99999999999999999999", 100, 0},
                 {"007", 10, 7}};
    for (const Case& c : cases) {
        const auto v = ParseSampleRate(c.text, c.limit);
        EXPECT_EQ(v.value_or(0), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(StatWindowSimTest, CacheWindowShowsTheControllerCache) {
    con.PushKey('c');
    con.PushKey('x', 2100);
    con.PushKey(KEY_ESC, 2200);
    con.PushKey(KEY_ESC, 2250);  // the menu's
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("Cache statistics", kWindowTop));
    EXPECT_TRUE(rec.EverShown("Cache:  on"));
    EXPECT_TRUE(rec.EverShown("Read  Hits:"));
    EXPECT_TRUE(rec.EverShown("Write Hits: (average)"));
    EXPECT_TRUE(rec.EverShown("Dirty Buffers:"));
    EXPECT_TRUE(rec.EverShown("Replacements:"));
    EXPECT_TRUE(rec.EverShown(" Ctr: RS6120 on Local_Sys,  Samples: 1,  Log: OFF", kStatusRow));
}

TEST_F(StatWindowSimTest, ExpertCacheWindowShowsBothCaches) {
    AdminMode = true;
    con.PushKey('c');
    con.PushKey(KEY_ESC, 200);
    con.PushKey(KEY_ESC, 250);  // the menu's
    ViewStatistics();
    for (const char* text : {"Data", "Parity", "Cache Buffers: Used:", "Delayed Write:"})
        EXPECT_TRUE(rec.EverShown(text)) << text;
    EXPECT_FALSE(rec.EverShown("(average)"));  // one line a row
}

}  // namespace
}  // namespace textconsole
