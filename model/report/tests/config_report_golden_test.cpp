// The configuration report of simulated machines: the whole report of the `default` sample
// against a golden file, the sections it must hold, the message log rounds and the file
// errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/transport_table.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "model/report/tests/report_sim_fixture.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model {
namespace {

using testing::kFixedTime;
using testing::ReadFile;

class ReportFixture : public testing::ReportSimFixture {
protected:
    // The sample with `extra` appended, its controller 0 read and scanned.
    void Open(std::string_view sample, std::string_view extra = {}) {
        auto text = sim::SampleText(sample);
        ASSERT_TRUE(text.has_value());
        *text += extra;
        Scan(*text);
    }
};

TEST_F(ReportFixture, DefaultSampleEqualsGoldenFile) {
    Open("default");
    const std::string report = Joined(Lines());
    const std::filesystem::path golden = std::filesystem::path(REPORT_GOLDEN_DIR) / "config_report_default.txt";
    if (std::getenv("REPORT_GOLDEN_UPDATE")) {
        std::ofstream(golden, std::ios::binary) << report;
    }
    EXPECT_EQ(report, ReadFile(golden));
}

// Empty lines stand only where the layout puts them: one after the title, two after the
// host lines, one after "Controller Information", one before "IO Processor Information",
// one after each channel, two before each later section, one before each partition table.
TEST_F(ReportFixture, EmptyLinesStandOnlyWhereTheLayoutPutsThem) {
    Open("default");
    const auto lines = Lines();
    std::vector<std::pair<size_t, std::string>> runs;  // empty lines, the line after them
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) continue;
        size_t n = 0;
        while (i < lines.size() && lines[i].empty()) ++n, ++i;
        std::string next = i < lines.size() ? lines[i] : "(end)";
        next.erase(0, next.find_first_not_of(' '));
        runs.emplace_back(n, next.substr(0, next.find("  ")));
    }
    const std::vector<std::pair<size_t, std::string>> expected = {
        {1, "Date/Time:"},
        {2, "Controller Information"},
        {1, "Type:"},
        {1, "IO Processor Information"},
        {1, "Channel:"},
        {3, "SCSI Device Information"},  // the last channel's one, then the section's two
        {2, "Logical Drive Information"},
        {2, "Host Drive Information"},
        {1, "Partition Table"},  // each host drive of the sample holds one
        {1, "Partition Table"},
        {1, "Partition Table"},
        {2, "Screen service messages / Async. events"},
    };
    EXPECT_EQ(runs, expected);
}

TEST_F(ReportFixture, FileOutputEqualsLineOutput) {
    Open("default");
    const auto path = root_.Path() / "saveinfo.txt";
    ASSERT_TRUE(controller_->WriteReport(path, "Configuration Report"));
    EXPECT_EQ(ReadFile(path), Joined(Lines()));
}

TEST_F(ReportFixture, EverySectionAppearsInOrder) {
    Open("default");
    const std::string report = Joined(Lines());
    const char* sections[] = {"Configuration Report",
                              "Date/Time:        Tue Dec 15 09:30:00 2026",
                              "Operating system: Windows NT, Version: 4.00, Rev. 1381",
                              "Driver version:",
                              "Processor:        x86 Family 6 Model 5 Stepping 2",
                              "Physical memory:  131072 KB",
                              "Controller Information",
                              "Type:",
                              "Firmware version:",
                              "Features:",
                              "Cache:",
                              "RAM Type:",
                              "Base Flash Size:",
                              "Processor:",
                              "DO_EVENT_HIT:",
                              "MIN_PERCENT_DIRTY:",
                              "IO Processor Information",
                              "Channel:",
                              "SCSI Term.:",
                              "narrow/wide:",
                              "Clustering:",
                              "SCSI Device Information",
                              "SCSI Drive Name:",
                              "Rev.:",
                              "Synchr. Transfer:",
                              "Grown Defects:",
                              "Logical Drive Information",
                              "(Array Drive)",
                              "Array Drive Component #0",
                              "(Mirror Drive)",
                              "Mirror Drive Component #0",
                              "Logical Drive Component #0",
                              "Pool Hot Fix Drives",
                              "Host Drive Information",
                              "Host Drive ",
                              "Cluster Type:",
                              "Partition Table",
                              "Partition 1, active",
                              "Type:             IFS",
                              "No Partition entry",
                              "Screen service messages / Async. events"};
    size_t at = 0;
    for (const char* s : sections) {
        const size_t found = report.find(s, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s;
        at = found;
    }
}

// Entries of the log appended to the sample: 60 of them take two rounds of the 1971 bytes
// a round has room for.
std::string MessageSections(int count, int kind) {
    std::string t;
    for (int i = 0; i < count; ++i)
        t += "\n[message 0]\nkind = " + std::to_string(kind) + "\nsource = \"Screen " + std::to_string(i) +
             "\"\ntext = \"message number " + std::to_string(i) + " of the controller log\"\n";
    return t;
}

TEST_F(ReportFixture, MessageLogTakesEveryRound) {
    struct Case {
        int count;
        int kind;
    } cases[] = {{1, 0}, {60, 0}, {60, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Open("default", MessageSections(c.count, c.kind));
        const auto lines = Lines();
        size_t at = 0;
        while (at < lines.size() && lines[at].find("Screen service messages") == std::string::npos) ++at;
        ASSERT_LT(at, lines.size());
        std::vector<std::string> log;
        // After the heading and its underline, the sample's own entries, then those added.
        for (size_t i = at + 2; i < lines.size(); ++i)
            if (lines[i].starts_with("Screen ")) log.push_back(lines[i]);
        ASSERT_EQ(log.size(), static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(log[static_cast<size_t>(i)], "Screen " + std::to_string(i) + ": message number " +
                                                       std::to_string(i) + " of the controller log");
        controller_.reset();
        ctrlaccess::ResetTransportTable();
    }
}

TEST_F(ReportFixture, FailingLogReadEndsOnlyThatSection) {
    Open("default", MessageSections(3, 0));
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x7F, 0xFFFA, 0));
    const auto lines = Lines();
    size_t last = lines.size();
    while (last > 0 && lines[last - 1].empty()) --last;
    ASSERT_GT(last, 0u);
    EXPECT_NE(lines[last - 1].find("==="), std::string::npos);  // the heading's underline, nothing after
    EXPECT_NE(Joined(lines).find("Host Drive Information"), std::string::npos);
}

TEST_F(ReportFixture, FileThatCannotBeCreatedWritesNothing) {
    Open("default");
    EXPECT_FALSE(controller_->WriteReport(root_.Path() / "no-such-folder" / "saveinfo.txt", "Report"));
    EXPECT_EQ(controller_->status, AbsResult(ABS_FILE_OPEN));
}

}  // namespace
}  // namespace model
