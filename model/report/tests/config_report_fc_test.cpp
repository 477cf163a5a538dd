// The configuration report of a Fibre Channel controller: the whole report of the `fc`
// sample against a golden file, the loop channel block decoded from the records the
// simulated firmware answers, and the port lines of the devices on the loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "model/report/tests/report_sim_fixture.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model {
namespace {

using testing::ReadFile;

// The lines of the report from the first that holds `first` up to the next that holds
// `end`, or to the end.
std::vector<std::string> Section(const std::vector<std::string>& lines, std::string_view first, std::string_view end) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : lines) {
        if (!in && l.find(first) != std::string::npos) in = true;
        else if (in && l.find(end) != std::string::npos) break;
        if (in) out.push_back(l);
    }
    return out;
}

// The value of each pair line labelled `label` (column 18 on).
std::vector<std::string> Values(const std::vector<std::string>& lines, std::string_view label) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.starts_with(label) && l.size() >= 18) out.push_back(l.substr(18));
    return out;
}

// "a, b, c" as its items.
std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> out;
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(", ", at), list.size());
        out.push_back(list.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "d.d" with a one-digit fraction, as tenths.
std::optional<int> Tenths(std::string_view s) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos || dot + 2 != s.size() || !Digits(s.substr(0, dot)) || !Digits(s.substr(dot + 1)))
        return std::nullopt;
    return std::stoi(std::string(s.substr(0, dot))) * 10 + (s[dot + 1] - '0');
}

// Sixteen upper-case hex digits and " (hex.)".
bool IsWorldWideName(std::string_view s) {
    return s.size() == 23 && s.substr(16) == " (hex.)" && std::all_of(s.begin(), s.begin() + 16, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// A printable name followed by " Rev. d.d".
bool IsNameWithRevision(std::string_view s) {
    const size_t rev = s.rfind(" Rev. ");
    return rev != std::string_view::npos && rev > 0 && Tenths(s.substr(rev + 6)).has_value() &&
           std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(rev),
                       [](char c) { return c >= ' ' && c <= '~'; });
}

// A columns line from its first value (column 18) on: that value, and the second label
// with its value (column 34 on).
std::pair<std::string, std::string> ColumnValues(const std::string& value) {
    std::string first = value.substr(0, std::min<size_t>(16, value.size()));
    while (!first.empty() && first.back() == ' ') first.pop_back();
    return {first, value.size() > 16 ? value.substr(16) : std::string()};
}

// "low ... high" as its two parts.
std::pair<std::string, std::string> Range(const std::string& v) {
    const size_t dots = v.find(" ... ");
    if (dots == std::string::npos) return {};
    return {v.substr(0, dots), v.substr(dots + 5)};
}

class FcReportTest : public testing::ReportSimFixture {
protected:
    // The sample read and scanned; a nonzero `failing` sub-opcode fails every time the
    // controller asks for it.
    void Open(std::string_view sample, uint32_t failing = 0) {
        auto text = sim::SampleText(sample);
        ASSERT_TRUE(text.has_value());
        Scan(*text, failing);
    }
};

TEST_F(FcReportTest, FcSampleEqualsGoldenFile) {
    Open("fc");
    const std::string report = Joined(Lines());
    const std::filesystem::path golden = std::filesystem::path(REPORT_GOLDEN_DIR) / "config_report_fc.txt";
    if (std::getenv("REPORT_GOLDEN_UPDATE")) std::ofstream(golden, std::ios::binary) << report;
    EXPECT_EQ(report, ReadFile(golden));
}

// Every value of the loop channel block is one the report knows: the simulated firmware
// puts each field where the report reads it, so no lookup falls back to "???" and no
// list runs into neighbouring fields.
TEST_F(FcReportTest, LoopChannelBlockDecodesEveryField) {
    Open("fc");
    const auto block = Section(Lines(), "Channel:", "Clustering:");
    ASSERT_FALSE(block.empty());
    for (const auto& l : block) EXPECT_EQ(l.find("???"), std::string::npos) << l;
    const std::set<std::string> media = {"Shielded Twisted Pair", "Multimode Optical Fiber"};
    auto all = [](const std::string& v, auto ok) {
        const auto items = Items(v);
        return std::all_of(items.begin(), items.end(), ok);
    };
    struct Case {
        const char* label;
        std::function<bool(const std::string&)> ok;
    } cases[] = {
        {"Link Speed[MBaud]:", [&](const std::string& v) { return Items(v).size() <= 8 && all(v, Digits); }},
        {"Media Types:", [&](const std::string& v) { return media.count(v) == 1; }},
        {"GLM Chip:", IsNameWithRevision},
        {"IOP Type:", IsNameWithRevision},
        {"World Wide Name:", IsWorldWideName},
        {"Topologies:",
         [&](const std::string& v) { return all(v, [](const std::string& i) { return i == "FC-AL"; }); }},
        {"Upper Level Prot:",
         [&](const std::string& v) { return all(v, [](const std::string& i) { return i == "SCSI-FCP"; }); }},
        {"Service Classes:",
         [&](const std::string& v) {
             return all(v, [](const std::string& i) { return i.size() == 1 && i[0] >= '1' && i[0] <= '4'; });
         }},
    };
    for (const auto& k : cases) {
        const auto v = Values(block, k.label);
        ASSERT_EQ(v.size(), 1u) << k.label;
        EXPECT_TRUE(k.ok(v[0])) << k.label << " " << v[0];
    }
    // Columns lines: the lowest version and the smallest frame first.
    const auto ansi = Values(block, "ANSI Version:");
    ASSERT_EQ(ansi.size(), 1u);
    const auto [versions, frameColumns] = ColumnValues(ansi[0]);
    const auto [lowest, highest] = Range(versions);
    ASSERT_TRUE(Tenths(lowest) && Tenths(highest)) << versions;
    EXPECT_LE(*Tenths(lowest), *Tenths(highest));
    ASSERT_TRUE(frameColumns.starts_with("Frame size[Byte]: ")) << ansi[0];
    const auto [smallest, largest] = Range(frameColumns.substr(18));
    ASSERT_TRUE(Digits(smallest) && Digits(largest)) << frameColumns;
    EXPECT_LT(std::stoi(smallest), std::stoi(largest));
    // The loop runs at one of the speeds it supports, and is up.
    const auto link = Values(block, "Curr. Link Speed:");
    ASSERT_EQ(link.size(), 1u);
    const auto [speed, state] = ColumnValues(link[0]);
    EXPECT_EQ(state, "Channel Status:   Ready");
    const auto speeds = Items(Values(block, "Link Speed[MBaud]:").at(0));
    EXPECT_NE(std::find(speeds.begin(), speeds.end(), speed), speeds.end()) << speed;
}

// The devices of the loop: each disk's world wide name and frame size, no port lines for
// the controller's own entry, and the frame size within what the loop carries.
TEST_F(FcReportTest, LoopDisksShowTheirPortLines) {
    Open("fc");
    const auto lines = Lines();
    const auto devices = Section(lines, "SCSI Device Information", "Logical Drive Information");
    std::vector<std::vector<std::string>> blocks;
    for (const auto& l : devices) {
        if (l.starts_with("SCSI Drive Name:")) blocks.emplace_back();
        if (!blocks.empty()) blocks.back().push_back(l);
    }
    std::set<std::string> names;
    int disks = 0;
    for (const auto& b : blocks) {
        const bool own = Values(b, "SCSI Drive Name:").at(0) == "FC I/O Processor";
        const auto wwn = Values(b, "World Wide Name:");
        const auto frame = Values(b, "Frame size[Byte]:");
        if (own) {
            EXPECT_TRUE(wwn.empty() && frame.empty()) << "the controller's entry has no port data";
            continue;
        }
        ++disks;
        ASSERT_EQ(wwn.size(), 1u);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_TRUE(IsWorldWideName(wwn[0])) << wwn[0];
        names.insert(wwn[0]);
        const int size = std::stoi(frame[0]);
        EXPECT_GE(size, 256);
        EXPECT_LE(size, 2048);
        // The two pair lines follow the drive and defect line.
        size_t at = 0;
        while (at < b.size() && !b[at].starts_with("Logical Drive:")) ++at;
        ASSERT_LT(at + 2, b.size());
        EXPECT_TRUE(b[at + 1].starts_with("World Wide Name:"));
        EXPECT_TRUE(b[at + 2].starts_with("Frame size[Byte]:"));
    }
    EXPECT_EQ(disks, 4);
    EXPECT_EQ(names.size(), 4u) << "every disk has a name of its own";
}

// A loop record the controller could not read gives "NA" values, never its filler decoded;
// the other record's lines stay as read.
TEST_F(FcReportTest, UnreadLoopRecordSaysNotAvailable) {
    struct Case {
        uint32_t failing;
        std::vector<const char*> na;    // labels whose value is "NA"
        std::vector<const char*> read;  // labels with a read value
    } cases[] = {
        {0x20000080,
         {"Link Speed[MBaud]:", "Media Types:", "GLM Chip:", "IOP Type:", "World Wide Name:", "Topologies:",
          "Upper Level Prot:", "Service Classes:"},
         {"Current Topology:", "Curr. Link Speed:"}},
        {0x20000081, {"Current Topology:", "Curr. Link Speed:"}, {"Link Speed[MBaud]:", "World Wide Name:"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.failing);
        Open("fc", k.failing);
        const auto block = Section(Lines(), "Channel:", "Clustering:");
        for (const char* label : k.na) {
            const auto v = Values(block, label);
            ASSERT_EQ(v.size(), 1u) << label;
            EXPECT_TRUE(v[0].starts_with("NA")) << label << " " << v[0];
        }
        for (const char* label : k.read) {
            const auto v = Values(block, label);
            ASSERT_EQ(v.size(), 1u) << label;
            EXPECT_FALSE(v[0].starts_with("NA")) << label << " " << v[0];
        }
        for (const auto& l : block)
            for (char ch : l) EXPECT_TRUE(ch >= ' ' && ch <= '~') << "unprintable byte in: " << l;
        controller_.reset();
        ctrlaccess::ResetTransportTable();
        ASSERT_TRUE(sim::ClearFaults());
    }
}

TEST_F(FcReportTest, ScsiDevicesHaveNoPortLines) {
    Open("default");
    for (const auto& l : Lines()) {
        EXPECT_FALSE(l.starts_with("World Wide Name:")) << l;
        EXPECT_FALSE(l.starts_with("Frame size[Byte]:")) << l;
    }
}

// A device on a loop whose record says its WWN information is not valid shows "NA" for
// both values; a valid one keeps the leading zeros of each word.
TEST(FcDeviceLines, FollowTheWwnInformationByte) {
    platform::machine::ScopedMachineRoot root;
    struct Case {
        uint8_t wwnValid;
        const char* wwn;
        const char* frame;
    } cases[] = {{1, "World Wide Name:  0000002000000ABC (hex.)", "Frame size[Byte]: 1024"},
                 {0, "World Wide Name:  NA", "Frame size[Byte]: NA"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.wwnValid));
        CController c;  // never read: the message log request fails at once
        c.channelCount = 1;
        c.channels[0].kind = CHANNEL_KIND_FIBRE;
        CDevice& d = c.devices.emplace_back();
        d.channel = 0;
        d.params.SetU8(81, 1);
        d.params.SetU8(85, k.wwnValid);
        d.params.SetU16(86, 1024);
        d.params.SetU32(92, 0x20);
        d.params.SetU32(96, 0xABC);
        std::vector<std::string> lines;
        ASSERT_TRUE(c.WriteReport({}, "Report", [&](std::string_view l) { lines.emplace_back(l); }));
        int found = 0;
        for (const auto& l : lines) found += (l == k.wwn) + (l == k.frame);
        EXPECT_EQ(found, 2);
    }
}

}  // namespace
}  // namespace model
