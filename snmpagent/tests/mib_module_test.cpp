// The MIB module against libsmi's own tools: it passes smilint at its most pedantic level
// (but for the two deliberate exceptions), and every column smidump reads from it has the
// type, access and range of the agent's access table; a column of named numbers names only
// numbers within the table's range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/run_program.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/mib_value.h"

using namespace snmpagent;

namespace {

// Must stay ahead of the next two constants, which are built from it: objects at namespace scope
// are initialised in the order of their definitions.
const std::string kMibDir = KESTRIN_MIB_DIR;
const std::string kModule = kMibDir + "/KESTRIN-MIB.txt";
// libsmi's tools take SMIPATH as their module search path, so the modules that KESTRIN-MIB imports
// are looked for in base and then beside it.
const std::map<std::string, std::string> kSmiPath = {{"SMIPATH", kMibDir + "/base:" + kMibDir}};

// What the test compares for one OID. A field whose tag is absent from the XML stays empty, so a
// missing range differs from a range of 0 to 0.
struct ModuleNode {
    std::string kind;  // column, scalar, notification
    std::string type;
    std::string access;
    std::optional<std::pair<int64_t, int64_t>> range;
    std::vector<int64_t> namedNumbers;  // of an enumeration
};

// A textual convention reduced to what a column inherits from it: the base type and, for an
// enumeration, its numbers.
struct ModuleType {
    std::string basetype;
    std::vector<int64_t> namedNumbers;
};

// The text of attribute `name` in the tag that starts at `at`.
std::string Attribute(const std::string& xml, size_t at, const std::string& name) {
    const size_t end = xml.find('>', at);
    // The leading space stops a name from matching the tail of a longer one, as "name" would in
    // "basename".
    const size_t a = xml.find(" " + name + "=\"", at);
    // A match past the tag's closing bracket belongs to a later tag, so it counts as absent.
    if (a == std::string::npos || a > end) return {};
    // The 3 covers the space, the equals sign and the opening quote: for "oid" the value starts 6
    // characters after a.
    const size_t v = a + name.size() + 3;
    return xml.substr(v, xml.find('"', v) - v);
}

// The numbers of the <namednumber> tags in `body`.
std::vector<int64_t> NamedNumbers(const std::string& body) {
    std::vector<int64_t> numbers;
    for (size_t at = body.find("<namednumber "); at != std::string::npos; at = body.find("<namednumber ", at + 1)) {
        // A tag without a number yields an empty text, on which stoll throws instead of adding a
        // false 0.
        numbers.push_back(std::stoll(Attribute(body, at, "number")));
    }
    return numbers;
}

// The module's own textual conventions by name.
std::map<std::string, ModuleType> ReadTypes(const std::string& xml) {
    std::map<std::string, ModuleType> types;
    const size_t section = xml.find("<typedefs>");
    const size_t sectionEnd = xml.find("</typedefs>");
    if (section == std::string::npos || sectionEnd == std::string::npos) return types;
    // The section's end bounds the search because typedef tags also occur inside nodes, where
    // ReadNodes handles them.
    for (size_t at = xml.find("<typedef ", section); at != std::string::npos && at < sectionEnd;
         at = xml.find("<typedef ", at + 1)) {
        // Cut at the closing tag, so that the numbers of the next convention are not counted as
        // this one's.
        const std::string body = xml.substr(at, xml.find("</typedef>", at) - at);
        types[Attribute(xml, at, "name")] = {Attribute(xml, at, "basetype"), NamedNumbers(body)};
    }
    return types;
}

// The nodes of smidump's XML output by OID.
std::map<std::string, ModuleNode> ReadNodes(const std::string& xml) {
    const std::map<std::string, ModuleType> types = ReadTypes(xml);
    std::map<std::string, ModuleNode> nodes;
    for (const char* kind : {"column", "scalar", "notification"}) {
        // The trailing space keeps "<notification " from matching a longer tag name such as
        // "<notifications>".
        const std::string open = std::string("<") + kind + " ";
        const std::string close = std::string("</") + kind + ">";
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t end = xml.find(close, at);
            if (end == std::string::npos) break;
            // The searches below run on this cut, so a node that lacks a tag cannot pick up its
            // neighbour's.
            const std::string body = xml.substr(at, end - at);
            ModuleNode node;
            node.kind = kind;
            const size_t typedefAt = body.find("<typedef ");
            const size_t typeAt = body.find("<type ");
            // A type defined in place comes first: its base type and numbers stand in the node
            // itself. Otherwise the node merely names a type.
            if (typedefAt != std::string::npos) {
                node.type = Attribute(body, typedefAt, "basetype");
                node.namedNumbers = NamedNumbers(body);
            } else if (typeAt != std::string::npos) {
                node.type = Attribute(body, typeAt, "name");
                // A convention of this module is replaced by its base type, since the access table
                // knows base types alone. A type of another module, such as Counter32, keeps its
                // name, even if this module had one of the same name.
                if (const auto own = types.find(node.type);
                    own != types.end() && Attribute(body, typeAt, "module") == "KESTRIN-MIB") {
                    node.type = own->second.basetype;
                    node.namedNumbers = own->second.namedNumbers;
                }
            }
            // Searched in the whole node, so a range is found inside a typedef too. The first one
            // counts.
            if (const size_t r = body.find("<range "); r != std::string::npos) {
                node.range =
                    std::make_pair(std::stoll(Attribute(body, r, "min")), std::stoll(Attribute(body, r, "max")));
            }
            if (const size_t a = body.find("<access>"); a != std::string::npos) {
                // 8 is the length of "<access>".
                node.access = body.substr(a + 8, body.find("</access>", a) - a - 8);
            }
            nodes[Attribute(xml, at, "oid")] = node;
        }
    }
    return nodes;
}

// A program of the PATH (the runner takes no shell and no search).
std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    // With "/a:/b" the entries start at 0 and 3; the next start, 6, is past the size of 5 and ends
    // the loop. The min turns a missing last colon into the end of the text.
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
        if (std::filesystem::exists(candidate)) return candidate.string();
        start = end + 1;
    }
    // Found nowhere: the bare name goes to the runner, and the callers assert that the program
    // started.
    return program;
}

// Spelled as smidump spells them, for direct comparison with a node's type. A type without a case
// becomes "?", which matches no node and so fails the test.
std::string TypeName(uint8_t type) {
    switch (type) {
        case CMibValue::Integer: return "Integer32";
        case CMibValue::Counter32: return "Counter32";
        case CMibValue::Gauge32: return "Gauge32";
        case CMibValue::OctetString: return "OctetString";
        case CMibValue::ObjectIdentifier: return "ObjectIdentifier";
        default: return "?";
    }
}

// Text() begins with a dot and the OIDs in smidump's XML do not, so the dot is dropped; with it,
// no lookup in the node map would succeed.
std::string Dotted(const std::string& suffix) { return MibObjectBase().Text().substr(1) + "." + suffix; }

TEST(MibModule, PassesSmilintAtLevelSixBesideItsTwoExceptions) {
    // Each -i silences one named kind of message. Anything else smilint prints, even a mere
    // warning, fails the checks for empty output.
    const auto r = raidsuite::testing::RunProgram(
        {OnPath("smilint"), "-l", "6", "-i", "index-element-accessible", "-i", "access-counter-illegal", kModule}, {},
        std::chrono::seconds(60), kSmiPath);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Walks the agent's table and looks each column up in the module, then checks the other direction
// by probing the OID just past each group's last column.
TEST(MibModule, EveryColumnHasTheTypeAccessAndRangeOfTheAccessTable) {
    const auto r = raidsuite::testing::RunProgram({OnPath("smidump"), "-f", "xml", kModule}, {},
                                                  std::chrono::seconds(60), kSmiPath);
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, ModuleNode> nodes = ReadNodes(r.out);
    size_t checked = 0;
    size_t enumerated = 0;
    for (uint32_t g = MIB_FIRST_GROUP; g <= MIB_LAST_GROUP; ++g) {
        for (uint32_t c = 1; c <= MibColumnCount(g); ++c) {
            const std::string oid =
                g == MIB_GROUP_POLL_INTERVAL ? Dotted("8") : Dotted(std::to_string(g) + ".1." + std::to_string(c));
            const MibAccessEntry* entry = FindMibAccess(g, c);
            ASSERT_NE(entry, nullptr);
            const auto node = nodes.find(oid);
            ASSERT_NE(node, nodes.end()) << oid;
            EXPECT_EQ(node->second.kind, g == MIB_GROUP_POLL_INTERVAL ? "scalar" : "column") << oid;
            EXPECT_EQ(node->second.access, (entry->access & MIB_WRITABLE) ? "readwrite" : "readonly") << oid;
            // Enumerations are handled apart because the module lists their numbers instead of a
            // range, and the table holds them as plain integers.
            if (node->second.type == "Enumeration") {
                // Named numbers, all within the range the agent checks on SET.
                EXPECT_EQ(TypeName(entry->type), "Integer32") << oid;
                EXPECT_FALSE(node->second.namedNumbers.empty()) << oid;
                for (const int64_t number : node->second.namedNumbers) {
                    // MIB_NO_RANGE in the minimum marks an entry without limits; its maximum is
                    // then not looked at.
                    EXPECT_TRUE(entry->minimum == MIB_NO_RANGE ||
                                (number >= entry->minimum && number <= entry->maximum))
                        << oid << " names " << number;
                }
                ++enumerated;
            } else if (entry->minimum == MIB_NO_RANGE) {
                EXPECT_EQ(node->second.type, TypeName(entry->type)) << oid;
                EXPECT_FALSE(node->second.range) << oid;
            } else {
                EXPECT_EQ(node->second.type, TypeName(entry->type)) << oid;
                // An assertion, not an expectation: the next two lines dereference the range.
                ASSERT_TRUE(node->second.range) << oid;
                EXPECT_EQ(node->second.range->first, entry->minimum) << oid;
                EXPECT_EQ(node->second.range->second, entry->maximum) << oid;
            }
            ++checked;
        }
        // No column beyond the table's, but the index columns the agent never serves.
        const std::string next = Dotted(std::to_string(g) + ".1." + std::to_string(MibColumnCount(g) + 1));
        // In these two tables the column after the last served one is an index, which the module
        // must declare but mark as not accessible.
        if (g == MIB_GROUP_DEVICES || g == MIB_GROUP_HISTORY) {
            ASSERT_TRUE(nodes.count(next)) << next;
            EXPECT_EQ(nodes.at(next).access, "noaccess") << next;
        } else {
            EXPECT_FALSE(nodes.count(next)) << next;
        }
    }
    // The sum, 157, is written out by hand: a column dropped from both the table and the module
    // would agree everywhere above and show up just here.
    EXPECT_EQ(checked, 23u + 10 + 19 + 24 + 23 + 22 + 28 + 1 + 7);
    // Guards against the enumeration branch silently never running, for instance if smidump's name
    // for the type changed.
    EXPECT_GT(enumerated, 0u);
    // Objects that exist merely to be carried by notifications, so they are absent from the access
    // table and checked by OID.
    for (const char* binding : {"10.1", "10.2", "10.3", "10.4"}) {
        ASSERT_TRUE(nodes.count(Dotted(binding))) << binding;
        EXPECT_EQ(nodes.at(Dotted(binding)).access, "notifyonly") << binding;
    }
    EXPECT_EQ(nodes.at(Dotted("10.4")).type, "OctetString");
    for (const char* trap : {"0.1", "0.2", "0.100", "0.101", "0.102"}) {
        ASSERT_TRUE(nodes.count(Dotted(trap))) << trap;
        EXPECT_EQ(nodes.at(Dotted(trap)).kind, "notification") << trap;
    }
}

}  // namespace
