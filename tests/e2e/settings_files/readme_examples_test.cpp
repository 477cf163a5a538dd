// Every example settings file of the README, taken from the README itself, reads as the text
// around it documents: an example that drifts from its reader fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "access/machine_hosts.h"
#include "platform/mail/mail_config.h"
#include "platform/net/ipx_settings.h"
#include "platform/netbios/adapter.h"
#include "service/network_settings.h"

namespace {

// The fenced block of the README whose first line starts with `firstLine`.
std::string ReadmeExample(const std::string& firstLine) {
    std::ifstream in(README_PATH);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const size_t start = text.find("```\n" + firstLine);
    if (start == std::string::npos) return {};
    const size_t body = start + 4;
    const size_t end = text.find("```", body);
    return end == std::string::npos ? std::string() : text.substr(body, end - body);
}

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
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].address, 0x7F000002u);
    EXPECT_EQ(hosts[0].port, 0);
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

TEST(ReadmeExamples, MailConf) {
    const std::string text = ReadmeExample("# mail.conf");
    ASSERT_FALSE(text.empty());
    platform::mail::MailConfig c;
    std::string error;
    ASSERT_TRUE(platform::mail::ParseMailConfig(text, c, error)) << error;
    EXPECT_EQ(c.smtpHost, "mail.example.org");
    EXPECT_EQ(c.smtpPort, 25);
    EXPECT_EQ(c.timeoutMs, 10000);
    EXPECT_TRUE(c.libraryMissing);
    EXPECT_EQ(c.missingFunctions, (std::set<std::string>{"MAPISendMail"}));
    EXPECT_TRUE(c.logonFails);
    EXPECT_FALSE(c.logonNeedsDialog);
}

}  // namespace
