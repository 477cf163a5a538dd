// The README's tables of settings and options against the keys their readers take: a key a
// reader compares that the README does not list, or a row of the README that no reader takes,
// fails here, and so does a limit whose documented default or range is not the one read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "service/server_limits.h"

namespace {

using Keys = std::set<std::string>;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += row[++i];
        } else if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The rows of the first table below the heading that reads `heading` (any level); empty when
// there is none. The header and its rule are left out.
std::vector<std::vector<std::string>> TableRows(const std::string& readme, const std::string& heading) {
    const std::vector<std::string> lines = Lines(readme);
    size_t i = 0;
    const auto isHeading = [&](const std::string& l) {
        const size_t hashes = l.find_first_not_of('#');
        return hashes > 0 && hashes != std::string::npos && l.compare(hashes, std::string::npos, " " + heading) == 0;
    };
    while (i < lines.size() && !isHeading(lines[i])) ++i;
    while (i < lines.size() && lines[i].rfind('|', 0) != 0) ++i;
    std::vector<std::vector<std::string>> rows;
    for (i += 2; i < lines.size() && lines[i].rfind('|', 0) == 0; ++i) rows.push_back(Cells(lines[i]));
    return rows;
}

// The key each backquoted name of a first cell gives: its sign ('-', '/') dropped and cut at the
// first character a key does not hold (`-SAVEINFO[0-9][:FILE]` gives SAVEINFO, `/m NAME` m,
// `-?` nothing).
Keys ReadmeKeys(const std::string& readme, const std::string& heading) {
    Keys keys;
    for (const auto& row : TableRows(readme, heading)) {
        if (row.empty()) continue;
        const std::string& cell = row[0];
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            std::string name = cell.substr(open + 1, close - open - 1);
            if (!name.empty() && (name[0] == '-' || name[0] == '/')) name.erase(0, 1);
            const auto end = std::find_if(name.begin(), name.end(),
                                          [](unsigned char c) { return !std::isalnum(c) && c != '_' && c != '-'; });
            name.erase(end, name.end());
            if (!name.empty()) keys.insert(name);
            open = close;
        }
    }
    return keys;
}

// A comparison a reader makes with a key, as its source writes it; the key is the first group,
// followed by `suffix` (a numbered key "Device" + n is listed as DeviceN).
struct KeyPattern {
    std::string regex;
    std::string suffix;
};

// The text of the function that begins with `within` (up to its closing brace at the start of
// a line), or the whole text when `within` is empty.
std::string Region(const std::string& text, const std::string& within) {
    if (within.empty()) return text;
    const size_t start = text.find(within);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find("\n}\n", start) - start);
}

Keys SourceKeys(const std::vector<std::string>& files, const std::vector<KeyPattern>& patterns,
                const std::string& within = {}) {
    Keys keys;
    for (const std::string& file : files) {
        const std::string text = Region(ReadText(std::string(SOURCE_ROOT) + "/" + file), within);
        for (const KeyPattern& p : patterns) {
            const std::regex re(p.regex);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
                keys.insert((*it)[1].str() + p.suffix);
        }
    }
    return keys;
}

std::string Joined(const Keys& keys) {
    std::string s;
    for (const std::string& k : keys) s += (s.empty() ? "" : ", ") + k;
    return s;
}

// What the README and the reader do not share; empty when they list the same keys.
std::string Differences(const Keys& readme, const Keys& reader) {
    Keys missing, extra;
    std::set_difference(reader.begin(), reader.end(), readme.begin(), readme.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(readme.begin(), readme.end(), reader.begin(), reader.end(), std::inserter(extra, extra.end()));
    std::string s;
    if (!missing.empty()) s += "taken but not in the README: " + Joined(missing);
    if (!extra.empty())
        s += (s.empty() ? "" : "; ") + std::string("in the README but taken by no reader: ") + Joined(extra);
    return s;
}

struct Reader {
    std::string name;
    std::string heading;
    std::vector<std::string> sources;
    std::vector<KeyPattern> patterns;
    std::string within;  // the reader's function, where its source reads other things too
};

void PrintTo(const Reader& r, std::ostream* out) { *out << r.name; }

const KeyPattern kKeyCompare{R"re(key == "(\w+)")re", ""};

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        {"os", "The `os` file", {"platform/os/os_info.cpp"}, {kKeyCompare}, "ParseOverride("},
        {"network", "The `network` file (dolvane)", {"service/network_settings.cpp"}, {kKeyCompare}, ""},
        {"ipx", "The `ipx` file", {"platform/net/ipx_settings.cpp"}, {kKeyCompare}, ""},
        {"netbios", "The `netbios` file", {"platform/netbios/netbios.cpp"}, {kKeyCompare}, ""},
        {"snmphost.conf",
         "snmphost and kestrin",
         {"platform/snmp/snmp_settings.cpp"},
         {{R"re(w\[0\] == "([\w-]+)")re", ""}},
         ""},
        {"dolvane's limits",
         "dolvane's limits",
         {"service/server_limits.cpp"},
         {{R"re(ReadBounded\(key, "(\w+)")re", ""}},
         ""},
        {"brimlet+.INI",
         "brimlet+'s profile `brimlet+.INI`",
         {"guiconsole/app/reconnect.cpp", "guiconsole/app/main_frame.h", "guiconsole/shared/refresh_settings_dlg.cpp",
          "guiconsole/statistics/stat_doc.cpp"},
         {{R"re((?:GetProfileInt|GetProfileString|GetInt|GetString)\(\w+, "(\w+)")re", ""},
          {R"re(WindowKey\[\] = "(\w+)")re", ""},
          {R"re("(\w+)" \+ std::to_string)re", "N"}},
         ""},
        {"brimlet's options",
         "brimlet's command line",
         {"textconsole/command_line.cpp"},
         {{R"re(option == "(\w+)")re", ""}, {R"re(option\.compare\(0, \d+, "(\w+)"\))re", ""}},
         ""},
        {"brimlet+'s flags",
         "brimlet+'s command line",
         {"guiconsole/app/console_command_line_info.cpp"},
         {{R"re(is\("(\w+)"\))re", ""}},
         ""},
    };
    return readers;
}

class ReadmeSettings : public ::testing::TestWithParam<Reader> {};

TEST_P(ReadmeSettings, ListsEveryKeyItsReaderTakesAndNoOther) {
    const Reader& r = GetParam();
    const Keys readme = ReadmeKeys(ReadText(README_PATH), r.heading);
    const Keys reader = SourceKeys(r.sources, r.patterns, r.within);
    // A table or reader moved or rewritten must not pass by finding nothing on either side.
    ASSERT_FALSE(readme.empty()) << "no table below the README heading \"" << r.heading << "\"";
    ASSERT_FALSE(reader.empty()) << "no key found in the reader's sources";
    EXPECT_EQ(Differences(readme, reader), "") << r.name;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadmeSettings, ::testing::ValuesIn(Readers()),
                         [](const ::testing::TestParamInfo<Reader>& param) {
                             std::string n;
                             for (char c : param.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                             return n;
                         });

// The check itself: a README without one of a reader's rows names that key.
TEST(ReadmeSettingsCheck, NamesAKeyMissingFromTheReadme) {
    std::string readme = ReadText(README_PATH);
    const std::string row = "| `segment` | an absolute directory | `ipx-segment`";
    const size_t at = readme.find(row);
    ASSERT_NE(at, std::string::npos);
    readme.erase(at, readme.find('\n', at) - at + 1);
    const Reader& ipx = Readers()[2];
    EXPECT_EQ(Differences(ReadmeKeys(readme, ipx.heading), SourceKeys(ipx.sources, ipx.patterns)),
              "taken but not in the README: segment");
}

// dolvane's limits as the table gives them, each read alone from a machine of its own: its
// default without a value, both ends of its range taken, one beyond either end the default.
// A limit this list does not read by its field is held to the README by its name only (above).
namespace reg = platform::registry;

using LimitOf = std::function<uint32_t(const dolvane::ServerLimits&)>;

const std::map<std::string, LimitOf>& LimitFields() {
    static const std::map<std::string, LimitOf> fields = {
        {"MaxUnauthenticated", [](const auto& l) { return l.maxUnauthenticated; }},
        {"MaxUnauthenticatedPerAddress", [](const auto& l) { return l.maxUnauthenticatedPerAddress; }},
        {"LoginTimeout", [](const auto& l) { return uint32_t(l.loginTimeout.count()); }},
        {"LoginDelay", [](const auto& l) { return uint32_t(l.loginDelay.count()); }},
        {"RefusalsBeforeDelay", [](const auto& l) { return l.refusalsBeforeDelay; }},
        {"RefusalsLoggedInFull", [](const auto& l) { return l.refusalsLoggedInFull; }},
        {"RefusalSummaryInterval", [](const auto& l) { return uint32_t(l.refusalSummaryInterval.count()); }},
        {"KeepAliveTime", [](const auto& l) { return uint32_t(l.keepAliveTime.count()); }},
        {"KeepAliveInterval", [](const auto& l) { return uint32_t(l.keepAliveInterval.count()); }},
        {"KeepAliveProbes", [](const auto& l) { return l.keepAliveProbes; }},
    };
    return fields;
}

std::optional<uint32_t> Number(const std::string& text) {
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string Unquoted(std::string s) {
    std::erase(s, '`');
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The limit read with `value` alone written.
uint32_t ReadWith(const std::string& name, std::optional<uint32_t> value) {
    platform::machine::ScopedMachineRoot root;
    if (value) {
        reg::RegKey key;
        EXPECT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kParametersKey, reg::KEY_ALL_ACCESS, key),
                  reg::ERROR_SUCCESS);
        EXPECT_EQ(key.SetValue(name, reg::RegValue::Dword(*value)), reg::ERROR_SUCCESS);
    }
    return LimitFields().at(name)(dolvane::ReadServerLimits());
}

TEST(ReadmeSettingsCheck, DolvanesLimitsHaveTheDefaultsAndRangesTheReadmeGives) {
    const auto rows = TableRows(ReadText(README_PATH), "dolvane's limits");
    ASSERT_FALSE(rows.empty());
    std::map<std::string, uint32_t> defaults;
    for (const auto& row : rows)
        if (row.size() >= 4) defaults[Unquoted(row[0])] = Number(Unquoted(row[2])).value_or(0);
    size_t checked = 0;
    for (const auto& row : rows) {
        ASSERT_GE(row.size(), 4u);
        const std::string name = Unquoted(row[0]);
        SCOPED_TRACE(name);
        if (!LimitFields().count(name)) continue;
        ++checked;
        const auto def = Number(Unquoted(row[2]));
        const std::string range = Unquoted(row[3]);
        const size_t to = range.find(" to ");
        ASSERT_TRUE(def && to != std::string::npos) << "default \"" << row[2] << "\", range \"" << row[3] << "\"";
        // A bound may be another limit: its default then.
        const auto bound = [&](const std::string& text) {
            return Number(text) ? Number(text) : defaults.count(text) ? std::optional(defaults[text]) : std::nullopt;
        };
        const auto low = bound(range.substr(0, to)), high = bound(range.substr(to + 4));
        ASSERT_TRUE(low && high) << range;
        EXPECT_EQ(ReadWith(name, std::nullopt), *def) << "the default";
        EXPECT_EQ(ReadWith(name, *low), *low) << "the low end";
        EXPECT_EQ(ReadWith(name, *high), *high) << "the high end";
        EXPECT_EQ(ReadWith(name, *high + 1), *def) << "above the range";
        if (*low > 0) {
            EXPECT_EQ(ReadWith(name, *low - 1), *def) << "below the range";
        }
    }
    EXPECT_EQ(checked, LimitFields().size()) << "a limit read here has no row in the README";
}

}  // namespace
