// The machine directory's hosts file: what parses, what is skipped, and lookups by name
// and address from the file of the current machine directory.

#include "access/machine_hosts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"

namespace ctrlaccess {
namespace {

TEST(MachineHostsTest, ParsesLinesAndSkipsMalformedOnes) {
    struct Case {
        const char* text;
        size_t hosts;
        uint32_t address;
        uint16_t port;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"127.0.0.2 server1 server1.example\n", 1, 0x7F000002, 0, {"server1", "server1.example"}},
        {"  127.0.0.3:11800\tserver2   # its dolvane listens elsewhere\r\n", 1, 0x7F000003, 11800, {"server2"}},
        {"# only a comment\n\n   \n", 0, 0, 0, {}},
        {"127.0.0.2\n", 0, 0, 0, {}},          // no name
        {"server1 127.0.0.2\n", 0, 0, 0, {}},  // name first
        {"127.0.0.256 big\n", 0, 0, 0, {}},
        {"127.0.0.2:0 zero\n", 0, 0, 0, {}},
        {"127.0.0.2:65536 high\n", 0, 0, 0, {}},
        {"127.0.0.2:12ab x\n", 0, 0, 0, {}},
        {"127.0.0.2: x\n", 0, 0, 0, {}},
        {"1.2.3.4.5 x\n", 0, 0, 0, {}},
        {"127.0.0.2 bad/name good\n", 1, 0x7F000002, 0, {"good"}},  // names with odd characters are left out
        {"127.0.0.2 bad$ na;me\n", 0, 0, 0, {}},
        {"127.0.0.4 last-line-without-newline", 1, 0x7F000004, 0, {"last-line-without-newline"}},
    };
    for (const Case& c : cases) {
        const auto hosts = ParseMachineHosts(c.text);
        // A wrong count ends the test here, so the checks below don't index a vector that came
        // back empty.
        ASSERT_EQ(hosts.size(), c.hosts) << c.text;
        if (c.hosts == 0) continue;
        EXPECT_EQ(hosts[0].address, c.address) << c.text;
        EXPECT_EQ(hosts[0].port, c.port) << c.text;
        EXPECT_EQ(hosts[0].names, c.names) << c.text;
    }
}

// A name one character over the limit is dropped, and as it is the line's only name, the host goes
// with it.
TEST(MachineHostsTest, BoundedAgainstHugeAndBinaryInput) {
    std::string longName(MACHINE_HOST_NAME_MAX + 1, 'a');
    EXPECT_TRUE(ParseMachineHosts("127.0.0.2 " + longName + "\n").empty());
    std::string binary;
    // 37 is odd, so the 4096 steps run through every byte value 16 times, newlines and zero bytes
    // included.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>(i * 37));
    EXPECT_NO_FATAL_FAILURE(ParseMachineHosts(binary));
    std::string many;
    // The last octet stays within 1 to 250 and the third rises every 250 hosts, so i = 1999 gives
    // 127.0.7.250.
    for (int i = 0; i < 2000; ++i)
        many +=
            "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + " h" + std::to_string(i) + "\n";
    EXPECT_EQ(ParseMachineHosts(many).size(), 2000u);
}

TEST(MachineHostsTest, LooksUpTheCurrentMachineDirectorysFile) {
    platform::machine::ScopedMachineRoot root;
    EXPECT_FALSE(FindMachineHostByName("server1").has_value()) << "no file: nothing";
    ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath(MACHINE_HOSTS_FILE),
                                                   "127.0.0.2 Server1 server1.example\n"
                                                   "127.0.0.9:2000 server1 other\n"
                                                   "127.0.0.2 shadowed\n"));
    // The file spells it "server1.example", so a match here shows that name lookup ignores case.
    auto byName = FindMachineHostByName("SERVER1.example");
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(byName->address, 0x7F000002u);
    EXPECT_EQ(FindMachineHostByName("server1")->address, 0x7F000002u) << "the first line naming it wins";
    EXPECT_EQ(FindMachineHostByName("other")->port, 2000);
    // "server" is only a prefix of the listed names, and a lookup needs the whole name.
    EXPECT_FALSE(FindMachineHostByName("server").has_value());
    EXPECT_EQ(FindMachineHostByAddress(0x7F000009)->port, 2000);
    // Two lines share this address. The earlier one is returned, with the name spelled as in the
    // file.
    EXPECT_EQ(FindMachineHostByAddress(0x7F000002)->names.front(), "Server1");
    EXPECT_FALSE(FindMachineHostByAddress(0x7F000003).has_value());
    // The host line is valid and comes first, so finding nothing shows that an oversized file is
    // refused whole instead of being read up to the limit.
    std::string huge(MACHINE_HOSTS_MAX_BYTES + 1, '#');
    ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath(MACHINE_HOSTS_FILE),
                                                   "127.0.0.2 server1\n" + huge));
    EXPECT_FALSE(FindMachineHostByName("server1").has_value()) << "a file beyond the limit is not read";
}

}  // namespace
}  // namespace ctrlaccess
