/*
 * Checks the settings text format through ParseSettings and the file handling around it through
 * LoadSettings. The parser tests work on strings alone and need no file. The file test runs under
 * a temporary machine root and is one sequence: a first load creates the file, and later steps
 * overwrite that same file and load it again. Refusals are recognised by a fragment of the error
 * text, so the rest of the wording may change.
 */
#include "platform/snmp/snmp_settings.h"

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform::snmp {
namespace {

// One text covers the awkward spellings too: a blank line, comments on their own and after a
// value, trailing spaces and a CRLF line end.
TEST(SnmpSettings, ParsesEveryKind) {
    SnmpHostSettings s;
    std::string error;
    ASSERT_TRUE(
        ParseSettings("# comment\n"
                      "\n"
                      "listen 127.0.0.1:16161\n"
                      "agent /opt/agents/lib agent.so  \n"
                      "community public read-only   # trailing comment\n"
                      "community Wr1te! read-write\r\n"
                      "trap-sink 127.0.0.1:1162 v1 public\n"
                      "trap-sink 127.0.0.2:1163 v2c traps\n"
                      "authentication-traps on\n",
                      s, error))
        << error;
    EXPECT_TRUE(s.authenticationTraps);
    EXPECT_EQ(s.listenPort, 16161);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(s.listenAddress, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    // The space inside the path is kept while the two after it are dropped, so the value is the
    // rest of the line, trimmed, and not just its first word.
    EXPECT_EQ(s.agentPath, "/opt/agents/lib agent.so");
    ASSERT_EQ(s.communities.size(), 2u);
    EXPECT_EQ(s.FindCommunity("public")->access, CommunityAccess::ReadOnly);
    EXPECT_EQ(s.FindCommunity("Wr1te!")->access, CommunityAccess::ReadWrite);
    EXPECT_EQ(s.FindCommunity("wr1te!"), nullptr);  // communities are case-sensitive
    ASSERT_EQ(s.trapSinks.size(), 2u);
    // Sinks hold the version number used on the wire, so "v1" becomes 0 and "v2c" becomes 1.
    EXPECT_EQ(s.trapSinks[0].version, 0);
    EXPECT_EQ(s.trapSinks[0].port, 1162);
    EXPECT_EQ(s.trapSinks[1].version, 1);
    EXPECT_EQ(s.trapSinks[1].address, (std::array<uint8_t, 4>{127, 0, 0, 2}));
    EXPECT_EQ(s.trapSinks[1].community, "traps");
}

TEST(SnmpSettings, RefusesBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"listen 127.0.0.1\n", "line 1"},
        {"listen localhost:161\n", "line 1"},
        {"listen 127.0.0.1:65536\n", "line 1"},
        {"listen 127.0.0.1:16a\n", "line 1"},
        {"listen 127.0.0.1:\n", "line 1"},
        {"\ncommunity public\n", "line 2"},
        {"community public read-mostly\n", "line 1"},
        {"community public read-only\ncommunity public read-write\n", "given twice"},
        {"trap-sink 127.0.0.1:0 v1 public\n", "line 1"},
        {"trap-sink 127.0.0.1:162 v3 public\n", "line 1"},
        {"trap-sink 127.0.0.1:162 v1\n", "line 1"},
        {"agent\n", "line 1"},
        {"colour blue\n", "unknown setting"},
        {"authentication-traps\n", "line 1"},
        {"authentication-traps yes\n", "line 1"},
        {"authentication-traps on off\n", "line 1"},
        {"authentication-traps on\nauthentication-traps off\n", "line 2"},
    };
    for (const Case& c : cases) {
        // Fresh settings and error text for each case keep one refusal from passing on the
        // strength of the last.
        SnmpHostSettings s;
        std::string error;
        EXPECT_FALSE(ParseSettings(c.text, s, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
    }
    // The 65 names, c0 to c64, all differ, so it is their number that is refused and not a repeat.
    // The 256-character name after them tests the length limit.
    std::string many;
    for (int i = 0; i < 65; ++i) many += "community c" + std::to_string(i) + " read-only\n";
    SnmpHostSettings s;
    std::string error;
    EXPECT_FALSE(ParseSettings(many, s, error));
    EXPECT_FALSE(ParseSettings("community " + std::string(256, 'x') + " read-only\n", s, error));
}

TEST(SnmpSettings, AMissingFileIsSeededReadOnlyWithMode0600) {
    // Must exist before the first load, because it decides where the settings file is looked for
    // and created.
    platform::machine::ScopedMachineRoot root;
    SnmpHostSettings s;
    std::string error, warning;
    ASSERT_TRUE(LoadSettings(s, error, warning)) << error;
    EXPECT_TRUE(warning.empty());
    ASSERT_EQ(s.communities.size(), 1u);
    EXPECT_EQ(s.communities[0].name, "public");
    EXPECT_EQ(s.communities[0].access, CommunityAccess::ReadOnly);
    EXPECT_TRUE(s.trapSinks.empty());
    EXPECT_FALSE(s.authenticationTraps);
    // Masking with 0777 drops the file type bits that stat also puts in st_mode, leaving just the
    // permissions.
    struct stat st {};
    auto path = root.Path() / SettingsFileName;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Our own file is read as it stands, and an open mode is warned about.
    ASSERT_TRUE(platform::machine::WriteFileAtomic(path, "community mine read-write\n", 0644));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // a replaced file keeps its mode: opened by hand
    // A new object, so the single community found must come from the file. It also shows that the
    // default "public" is not added to an existing file.
    SnmpHostSettings mine;
    ASSERT_TRUE(LoadSettings(mine, error, warning)) << error;
    ASSERT_EQ(mine.communities.size(), 1u);
    EXPECT_EQ(mine.communities[0].access, CommunityAccess::ReadWrite);
    // Wide permissions give a warning but do not stop the load, unlike the syntax error below.
    EXPECT_NE(warning.find("0600"), std::string::npos);

    ASSERT_TRUE(platform::machine::WriteFileAtomic(path, "community mine\n", 0600));
    EXPECT_FALSE(LoadSettings(mine, error, warning));
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace platform::snmp
