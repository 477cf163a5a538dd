// The statistics logs on the fake console over the simulated default machine: the golden
// host drive log of three samples with a known load, the question before an existing log is
// replaced, a log that cannot be written, and the logs of the cache and driver windows.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/file_size_limit.h"
#include "simulator/io_command.h"
#include "simulator/sim_api.h"
#include "textconsole/statistics/stat_log.h"
#include "textconsole/statistics/tests/stat_window_fixture.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

using twin::KEY_CTRL_Y;
using twin::KEY_DOWN;
using twin::KEY_ENTER;
using twin::KEY_ESC;

constexpr int kStatusRow = 24;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::time_t FixedTime() { return 1797327000; }  // Tue Dec 15 09:30:00 2026 UTC

class StatLogSimTest : public testing::StatWindowFixture {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        SetLogClock(FixedTime);
        StatWindowFixture::SetUp();
    }
    void TearDown() override {
        StatWindowFixture::TearDown();
        SetLogClock(nullptr);
        if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Logging on from the menu.
    void LoggingOn() { con.PushKeys({'o', KEY_DOWN, KEY_ENTER}); }
    // Two seconds of machine time and 100 reads of 2048 blocks on host drive 0 before each
    // sample.
    void LoadBetweenSamples() {
        EverySample(2000, [] {
            ASSERT_TRUE(sim::AdvanceClock(2));
            ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 2048, 100));
        });
    }

    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(StatLogSimTest, GoldenHostDriveLog) {
    LoggingOn();
    con.PushKeys({'h', KEY_ENTER});  // the default name at the "Logfile: " prompt
    con.PushKey(KEY_ESC, 6050);
    con.PushKey(KEY_ESC, 6150);
    LoadBetweenSamples();
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("Logfile: "));
    EXPECT_TRUE(rec.EverShown("Samples: 3, Log: On", kStatusRow));
    const std::string log = ReadFile(root.Path() / "hoststat.log");
    const std::string golden = ReadFile(std::filesystem::path(STAT_GOLDEN_DIR) / "hoststat.log");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(log, golden);
    // The first time value is the time since the reset at the window's start.
    const std::vector<std::string> lines = Lines(log);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[13].substr(0, 10), "      2000");
    EXPECT_EQ(lines[12].size(), 10u + 8 * 10);
}

TEST_F(StatLogSimTest, ExistingLogIsReplacedOnlyWhenTheUserAgrees) {
    const auto path = root.Path() / "hoststat.log";
    { std::ofstream(path) << "kept\n"; }
    // No: back at the prompt; Esc there runs the window without a log.
    LoggingOn();
    con.PushKeys({'h', KEY_ENTER, 'n', KEY_ESC});
    con.PushKey(KEY_ESC, 2050);
    con.PushKey(KEY_ESC, 2150);
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("The file already exists."));
    EXPECT_EQ(
        rec.FirstReadShowing("Logfile: ", static_cast<size_t>(rec.FirstReadShowing("The file already exists."))) >= 0,
        true);
    EXPECT_TRUE(rec.EverShown("Samples: 1, Log: Off", kStatusRow));
    EXPECT_EQ(ReadFile(path), "kept\n");

    // Yes: replaced.
    rec.screens.clear();
    con.PushKeys({'h', KEY_ENTER, 'y'});
    con.PushKey(KEY_ESC, 4050);
    con.PushKey(KEY_ESC, 4150);
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("The file already exists."));
    EXPECT_EQ(ReadFile(path).rfind("Host Drive Statistics\n\n", 0), 0u);
}

// A log that cannot start anew (a full disk) leaves the old one byte for byte, with its mode,
// and the one message names the file and the reason.
TEST_F(StatLogSimTest, ALogThatCannotStartAnewKeepsTheOldOne) {
    const auto path = root.Path() / "hoststat.log";
    const std::string old(3000, 'h');
    { std::ofstream(path, std::ios::binary) << old; }
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    LoggingOn();
    con.PushKeys({'h', KEY_ENTER, 'y', ' '});  // replace it: yes; the error message: any key
    con.PushKey(KEY_ESC, 2050);
    con.PushKey(KEY_ESC, 2150);
    {
        platform::machine::ScopedFileSizeLimit full(64);
        ASSERT_TRUE(full.Active());
        ViewStatistics();
    }
    EXPECT_TRUE(rec.EverShown("Error: Unable to read/write from/to file !"));
    EXPECT_TRUE(rec.EverShown("hoststat.log"));
    EXPECT_TRUE(rec.EverShown(std::strerror(EFBIG)));
    EXPECT_TRUE(rec.EverShown("Log: Off", kStatusRow));
    EXPECT_EQ(ReadFile(path), old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(StatLogSimTest, EmptyNameRunsWithoutALog) {
    LoggingOn();
    con.PushKeys({'h', KEY_CTRL_Y, KEY_ENTER});
    con.PushKey(KEY_ESC, 2050);
    con.PushKey(KEY_ESC, 2150);
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("Samples: 1, Log: Off", kStatusRow));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "hoststat.log"));
}

TEST_F(StatLogSimTest, AFileThatCannotBeOpenedRunsWithoutALog) {
    std::filesystem::create_directory(root.Path() / "adir");
    LoggingOn();
    con.PushKeys({'h', KEY_CTRL_Y});
    con.PushText("adir");
    con.PushKeys({KEY_ENTER, 'y'});
    con.PushKey(KEY_ESC, 2050);
    con.PushKey(KEY_ESC, 2150);
    ViewStatistics();
    EXPECT_TRUE(rec.EverShown("Samples: 1, Log: Off", kStatusRow));
    EXPECT_FALSE(rec.EverShown("Error: Unable to read/write from/to file !"));
}

TEST_F(StatLogSimTest, WriteErrorsSwitchTheLogOffWithOneMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    LoggingOn();
    con.PushKeys({'h', KEY_CTRL_Y});
    con.PushText("/dev/full");
    con.PushKeys({KEY_ENTER, 'y', ' '});  // replace it: yes; the error message: any key
    con.PushKey(KEY_ESC, 4050);
    con.PushKey(KEY_ESC, 4150);
    ViewStatistics();
    int messages = 0;
    for (const auto& s : rec.screens) {
        bool shown = false;
        for (const auto& row : s)
            shown = shown || row.find("Error: Unable to read/write from/to file !") != std::string::npos;
        messages += shown ? 1 : 0;
    }
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(rec.EverShown("Log: Off", kStatusRow));
    EXPECT_TRUE(rec.EverShown("Samples: 2, Log: Off", kStatusRow));
    EXPECT_EQ(con.KeysLeft(), 0u);
}

TEST_F(StatLogSimTest, CacheLogHasAColumnPerRow) {
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        AdminMode = admin;
        std::filesystem::remove(root.Path() / "cachstat.log");
        StatisticsLogging = false;
        LoggingOn();
        con.PushKeys({'c', KEY_ENTER});
        const uint64_t start = con.NowMs();  // a multiple of 100 ms
        con.PushKey(KEY_ESC, start + 4050);
        con.PushKey(KEY_ESC, start + 4150);
        EverySample(2000, [] { ASSERT_TRUE(sim::AdvanceClock(2)); });
        ViewStatistics();
        const std::vector<std::string> lines = Lines(ReadFile(root.Path() / "cachstat.log"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Cache statistics");
        const size_t columns = admin ? 6 : 3;
        std::string header = " Time [ms]";
        for (const char* c : {"Rd Hit", "Wrt Hit", "Drty Buf", "PRd Hit", "PWrt Hit", "PDrtyBuf"})
            if (header.size() < 10 + 10 * columns) header += std::string(10 - std::string(c).size(), ' ') + c;
        header += "      Repl  Flush Wr  Cache Wr";
        const size_t at = lines.size() - 3;
        EXPECT_EQ(lines[at], header);
        // Every title after the time stands apart: two blanks open each ten-character column.
        ASSERT_EQ(lines[at].size(), 10 * (1 + columns + 3));
        for (size_t column = 10; column < lines[at].size(); column += 10)
            EXPECT_EQ(lines[at].substr(column, 2), "  ") << lines[at].substr(column, 10);
        EXPECT_EQ(lines[at - 1], "");
        EXPECT_EQ(lines[at - 2] == "P...     = the same for the parity cache", admin);
        // Two samples, each ten characters a column; 2 seconds of machine time each; every
        // percentage a share of at most the whole.
        for (size_t i = at + 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), 10 * (1 + columns + 3)) << lines[i];
            EXPECT_EQ(lines[i].substr(0, 10), "      2000");
            for (size_t column = 1; column <= columns && lines[i].size() >= 10 * (column + 1); ++column)
                EXPECT_LE(std::stoul(lines[i].substr(10 * column, 10)), 100u) << lines[i];
        }
        EXPECT_EQ(lines.size() - at - 1, 2u);
    }
}

// The expert cache window over the simulated controller: every percentage at most 100,
// buffers used at most the buffers there are, a buffer size of whole blocks, and each line
// whole inside the 80 columns.
TEST_F(StatLogSimTest, CacheWindowFiguresThatCanBe) {
    AdminMode = true;
    con.PushKeys({'c', KEY_ENTER});
    const uint64_t start = con.NowMs();
    con.PushKey(KEY_ESC, start + 6050);
    con.PushKey(KEY_ESC, start + 6150);
    EverySample(2000, [] {
        ASSERT_TRUE(sim::AdvanceClock(2));
        ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 2048, 100));
    });
    ViewStatistics();
    const std::regex percent("([0-9]+)%"), buffers("Used: +([0-9]+) +Max: +([0-9]+) +Buffer Size: +([0-9]+) Bytes");
    int percents = 0, bufferLines = 0;
    for (const auto& recorded : rec.screens) {
        for (const std::string& row : recorded) {
            for (auto m = std::sregex_iterator(row.begin(), row.end(), percent); m != std::sregex_iterator(); ++m) {
                EXPECT_LE(std::stoul((*m)[1]), 100u) << row;
                ++percents;
            }
            if (row.find("Cache Buffers:") == std::string::npos) continue;
            std::smatch b;
            ASSERT_TRUE(std::regex_search(row, b, buffers)) << "the line cut short: " << row;
            ++bufferLines;
            EXPECT_LE(std::stoul(b[1]), std::stoul(b[2])) << row;
            EXPECT_GT(std::stoul(b[2]), 0u) << row;
            EXPECT_EQ(std::stoul(b[3]) % 512, 0u) << row;
        }
    }
    EXPECT_GT(percents, 0);
    EXPECT_GT(bufferLines, 0);
}

TEST_F(StatLogSimTest, DriverWindowShowsTheQueueCountersAndLogsEachSample) {
    AdminMode = true;
    LoggingOn();
    con.PushKeys({'d', KEY_ENTER});
    con.PushKey(KEY_ESC, 6050);
    con.PushKey(KEY_ESC, 6150);
    // 100 reads before each sample: 32 taken by the controller, 68 waiting.
    EverySample(2000, [] { ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 2048, 100)); });
    ViewStatistics();
    for (const char* line : {"Current io count:               100", "Current requests in queue:       68",
                             "Current cmd indexes busy:        32", "Current scatter/gather count: 25600"})
        EXPECT_TRUE(rec.EverShown(line)) << line;
    EXPECT_TRUE(rec.EverShown("Maximal io count:"));
    EXPECT_TRUE(rec.EverShown(" Ctr: RS6120 on Local_Sys,  Samples: 3,  Log: ON", kStatusRow));
    const std::vector<std::string> lines = Lines(ReadFile(root.Path() / "drvrstat.log"));
    ASSERT_EQ(lines.size(), 11u + 3);
    EXPECT_EQ(lines[0], "Driver statistics");
    EXPECT_EQ(lines[10], " Time [ms]    IO cur    IO max   Req Cur   Req max   Cmd cur   Cmd max   SCG cur   SCG max");
    // A line a sample, the time since the line before by the console clock. The first
    // sample also counts the sector reads of the configuration scan before the window.
    const std::string first = lines[11];
    ASSERT_EQ(first.size(), 90u);
    EXPECT_EQ(first.substr(0, 10), "      2000");
    EXPECT_GE(std::stoi(first.substr(10, 10)), 100);
    // Later samples: the maxima of the first stay.
    for (size_t i = 12; i < 14; ++i) {
        EXPECT_EQ(lines[i], "      2000       100" + first.substr(20, 10) + "        68" + first.substr(40, 10) +
                                "        32        32     25600" + first.substr(80, 10));
    }
}

}  // namespace
}  // namespace textconsole
