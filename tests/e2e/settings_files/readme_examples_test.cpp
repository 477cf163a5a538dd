// Every example settings file of the README, taken from the README itself, reads as the text
// around it documents: an example that drifts from its reader fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "access/machine_hosts.h"
#include "platform/machine/machine_root.h"
#include "platform/mail/mail_config.h"
#include "platform/msgbox/message_box.h"
#include "platform/net/ipx_settings.h"
#include "platform/netbios/adapter.h"
#include "platform/os/os_info.h"
#include "platform/registry/accounts.h"
#include "platform/snmp/snmp_settings.h"
#include "service/network_settings.h"
#include "tests/e2e/ipx/bindery_file.h"

namespace {

// The fenced block of the README whose first line starts with `firstLine`.
std::string ReadmeExample(const std::string& firstLine) {
    // If the file cannot be opened the text stays empty, the search fails, and the caller's check
    // for an empty example reports it.
    std::ifstream in(README_PATH);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    // The line break right after the backticks means that a fence with a language tag does not
    // match. The first match wins, so firstLine must be distinctive within the README.
    const size_t start = text.find("```\n" + firstLine);
    if (start == std::string::npos) return {};
    // Skips the three backticks and the line break, so the example begins with firstLine itself.
    const size_t body = start + 4;
    const size_t end = text.find("```", body);
    // An example without a closing fence counts as missing. Otherwise the text keeps its last line
    // break, as a real settings file would have.
    return end == std::string::npos ? std::string() : text.substr(body, end - body);
}

// The empty check comes first, so a reworded heading in the README is reported as a missing
// example and not as a parse error. The address is in host order: 0x7F000002 is 127.0.0.2.
TEST(ReadmeExamples, NetworkFile) {
    const std::string text = ReadmeExample("# dolvane's network settings");
    ASSERT_FALSE(text.empty());
    std::string error;
    const auto s = dolvane::ParseNetworkSettings(text, error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->address, 0x7F000002u);
    EXPECT_EQ(s->port, 11798);
}

TEST(ReadmeExamples, HostsFile) {
    const std::string text = ReadmeExample("# machines on this computer");
    ASSERT_FALSE(text.empty());
    const auto hosts = ctrlaccess::ParseMachineHosts(text);
    // The size is asserted before the entries are indexed, so a lost line ends the test instead of
    // reading past the vector.
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].address, 0x7F000002u);
    EXPECT_EQ(hosts[0].port, 0);
    // Compares the whole list, so an extra alias or a changed order fails too.
    EXPECT_EQ(hosts[0].names, (std::vector<std::string>{"server1", "server1.example"}));
    EXPECT_EQ(hosts[1].address, 0x7F000003u);
    EXPECT_EQ(hosts[1].port, 11800);
    EXPECT_EQ(hosts[1].names, (std::vector<std::string>{"server2"}));
}

TEST(ReadmeExamples, IpxFile) {
    const std::string text = ReadmeExample("network = 00000001");
    ASSERT_FALSE(text.empty());
    std::string error;
    const auto s = platform::net::ParseIpxSettings(text, error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->network, (platform::net::IpxNetwork{0, 0, 0, 1}));
    EXPECT_EQ(s->node, (platform::net::IpxNode{0, 0, 0x7F, 0, 0x05, 0x02}));
    EXPECT_EQ(s->segment, "/tmp/ipxlan1");
    EXPECT_EQ(s->address, 0x7F000002u);
}

// Covers the three values an adapter takes from the file: the shared segment directory, the
// address in host order and the computer name.
TEST(ReadmeExamples, NetbiosFile) {
    const std::string text = ReadmeExample("segment = /tmp/lan1");
    ASSERT_FALSE(text.empty());
    std::string error;
    const auto s = platform::netbios::ParseAdapterSettings(text, error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->segment, "/tmp/lan1");
    EXPECT_EQ(s->address, 0x7F000002u);
    EXPECT_EQ(s->computer, "SERVER1");
}

// The os file, put in the machine directory, is what the queries answer.
TEST(ReadmeExamples, OsFile) {
    const std::string text = ReadmeExample("# os:");
    ASSERT_FALSE(text.empty());
    // Goes through the machine directory because the queries below take no text; they find the
    // file there by its name.
    ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("os"), text, 0600));
    std::string error;
    // Checked before the queries, so a file that cannot be read gives its error text here and not
    // just a false from one of them.
    ASSERT_TRUE(platform::os::CheckMachineDirectory(error)) << error;
    platform::os::OsVersion v;
    ASSERT_TRUE(platform::os::GetOsVersion(v));
    EXPECT_EQ(v.platform, platform::os::Platform::WindowsNT);
    EXPECT_EQ(v.major, 4u);
    EXPECT_EQ(v.minor, 0u);
    EXPECT_EQ(v.build, 1381u);
    platform::os::MemoryStatus m;
    ASSERT_TRUE(platform::os::GetMemoryStatus(m));
    // 65536 units of 1024 bytes, which is 67108864 bytes or 64 MiB.
    EXPECT_EQ(m.totalPhysicalBytes, 65536u * 1024);
    platform::os::ProcessorInfo p;
    ASSERT_TRUE(platform::os::GetProcessorInfo(p));
    EXPECT_EQ(p.processorCount, 2u);
    EXPECT_EQ(platform::os::GetComputerName(), "SERVER1");
}

// Besides the host, port and timeout, this checks that the switches which simulate a missing
// library, missing functions or a failing logon stay off, so that someone who copies the example
// gets working mail.
TEST(ReadmeExamples, MailConfIsARealSettingWithoutTestSwitches) {
    const std::string text = ReadmeExample("# mail.conf");
    ASSERT_FALSE(text.empty());
    platform::mail::MailConfig c;
    std::string error;
    ASSERT_TRUE(platform::mail::ParseMailConfig(text, c, error)) << error;
    EXPECT_EQ(c.smtpHost, "mail.example.org");
    EXPECT_EQ(c.smtpPort, 25);
    EXPECT_EQ(c.timeoutMs, 10000);
    EXPECT_FALSE(c.libraryMissing);
    EXPECT_TRUE(c.missingFunctions.empty());
    EXPECT_FALSE(c.logonFails);
    EXPECT_FALSE(c.logonNeedsDialog);
}

TEST(ReadmeExamples, SnmphostConf) {
    const std::string text = ReadmeExample("# snmphost.conf");
    ASSERT_FALSE(text.empty());
    platform::snmp::SnmpHostSettings s;
    std::string error;
    ASSERT_TRUE(platform::snmp::ParseSettings(text, s, error)) << error;
    // The address is held as four bytes in written order, unlike the 32-bit host-order addresses
    // of the other files.
    EXPECT_EQ(s.listenAddress, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(s.listenPort, 1161);
    // Both communities are checked with their access, since mixing up the two would give write
    // access to the name meant for reading.
    ASSERT_EQ(s.communities.size(), 2u);
    EXPECT_EQ(s.communities[0].name, "public");
    EXPECT_EQ(s.communities[0].access, platform::snmp::CommunityAccess::ReadOnly);
    EXPECT_EQ(s.communities[1].name, "private");
    EXPECT_EQ(s.communities[1].access, platform::snmp::CommunityAccess::ReadWrite);
    ASSERT_EQ(s.trapSinks.size(), 1u);
    EXPECT_EQ(s.trapSinks[0].port, 1162);
    EXPECT_EQ(s.trapSinks[0].version, 1);
    EXPECT_EQ(s.trapSinks[0].community, "public");
    // The example sets no agent path, and the reader must leave it empty instead of filling in one
    // of its own.
    EXPECT_TRUE(s.agentPath.empty());
}

TEST(ReadmeExamples, AccountsFile) {
    const std::string text = ReadmeExample("# accounts");
    ASSERT_FALSE(text.empty());
    platform::registry::Administrators a;
    std::string error;
    ASSERT_TRUE(platform::registry::ParseAccounts(text, a, error)) << error;
    // User and group IDs go into separate lists. Comparing whole vectors means that an additional
    // administrator in the example fails as well.
    EXPECT_EQ(a.users, (std::vector<uint32_t>{1000}));
    EXPECT_EQ(a.groups, (std::vector<uint32_t>{27}));
}

// Uses the same parser as the test file server, so the README example can be given to
// ipx_responder as it stands. Its two objects cover both forms of the line, with an address and
// without.
TEST(ReadmeExamples, BinderyFile) {
    const std::string text = ReadmeExample("server FS1");
    ASSERT_FALSE(text.empty());
    std::string error;
    const auto b = ipx_test::ParseBindery(text, error);
    ASSERT_TRUE(b.has_value()) << error;
    EXPECT_EQ(b->server, "FS1");
    ASSERT_EQ(b->objects.size(), 2u);
    EXPECT_EQ(b->objects[0].name, "RAID1");
    EXPECT_TRUE(b->objects[0].hasAddress);
    EXPECT_EQ(b->objects[0].network, (platform::net::IpxNetwork{0, 0, 0, 1}));
    // The twelve digits 00007f000502 of the example, two for each byte.
    EXPECT_EQ(b->objects[0].node, (platform::net::IpxNode{0, 0, 0x7F, 0, 0x05, 0x02}));
    EXPECT_EQ(b->objects[1].name, "NOPROPS");
    EXPECT_FALSE(b->objects[1].hasAddress);
}

// Each box without a terminal takes the file's first line: OK, then Cancel.
TEST(ReadmeExamples, MsgboxAnswers) {
    // The line break in the search text demands that the first line is exactly OK, not just a line
    // that begins with it.
    const std::string text = ReadmeExample("OK\n");
    ASSERT_FALSE(text.empty());
    const auto path = platform::machine::MachinePath("msgbox.answers");
    ASSERT_TRUE(platform::machine::WriteFileAtomic(path, text, 0600));
    namespace mb = platform::msgbox;
    // The order of these two calls matters: the first uses up the OK line, which leaves Cancel as
    // the first line for the second. The same buttons are offered both times, so the results
    // differ through the file alone.
    EXPECT_EQ(mb::MessageBoxOn(-1, -1, "first", "README", mb::MB_OKCANCEL), mb::IDOK);
    EXPECT_EQ(mb::MessageBoxOn(-1, -1, "second", "README", mb::MB_OKCANCEL), mb::IDCANCEL);
}

}  // namespace
