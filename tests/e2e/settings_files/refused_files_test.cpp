// Each settings file of the machine directory, read through the call its program makes: a key
// given twice, a line that is wrong or a file over its limit is refused, and the reason names
// the file, the line and why.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "access/machine_hosts.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/mail/mail_config.h"
#include "platform/mail/mapi.h"
#include "platform/messenger/messenger_library.h"
#include "platform/net/ipx_settings.h"
#include "platform/netbios/adapter.h"
#include "platform/os/os_info.h"
#include "platform/snmp/snmp_settings.h"
#include "service/network_settings.h"

namespace {

namespace machine = platform::machine;

// The reason the program's own load gives for the machine directory's file; "" when it took it.
using Load = std::function<std::string()>;

// Returns an empty string whenever the load succeeds, so text left in the error by a successful
// load would not show.
std::string NetworkReason() {
    std::string error;
    return dolvane::LoadNetworkSettings(error) ? std::string() : error;
}
std::string IpxReason() {
    std::string error;
    return platform::net::LoadIpxSettings(error) ? std::string() : error;
}
std::string NetbiosReason() {
    std::string error;
    return platform::netbios::LoadAdapterSettings(error) ? std::string() : error;
}
// The computer name itself is thrown away. The call has to come first, since the error asked for
// next is the one that read leaves behind.
std::string OsReason() {
    (void)platform::os::GetComputerName();  // reads the file
    return platform::os::OverrideFileError();
}
std::string MailReason() {
    (void)platform::mail::LoadMailConfig();
    return platform::mail::MailConfigError();
}
// The library is released at once, so the reason has to outlast it. Whether the load gave a
// library is not looked at; only the recorded reason counts.
std::string MessengerReason() {
    platform::messenger::FreeMessengerLibrary(platform::messenger::LoadMessengerLibrary("NetApi32.Dll"));
    return platform::messenger::MessengerConfError();
}
// The warning is dropped: a file that loads with a warning counts as taken.
std::string SnmpReason() {
    platform::snmp::SnmpHostSettings s;
    std::string error, warning;
    return platform::snmp::LoadSettings(s, error, warning) ? std::string() : error;
}

// The file name does double duty: it is the path written below the machine directory and a text
// the reason must contain.
struct Case {
    const char* file;
    std::string text;
    Load load;
    std::string reason;  // "" : taken
};

class RefusedFiles : public ::testing::Test {
protected:
    // Writes the file, runs the load and searches the reason for the file name and the expected
    // fragment. An empty expectation is stricter: the reason must then be exactly empty. A failed
    // write leaves only this call, so the caller's loop goes on to the next case.
    void Check(const Case& c) {
        // Cut to 60 characters because some cases hold tens of thousands of filler bytes.
        SCOPED_TRACE(std::string(c.file) + ": " + c.text.substr(0, 60));
        // The new text replaces what an earlier case left under the same name. Cases on one file
        // follow each other in one process, so each load has to see the rewritten file and drop
        // the previous reason.
        ASSERT_TRUE(machine::WriteFileAtomic(machine::MachinePath(c.file), c.text, 0600));
        const std::string reason = c.load();
        if (c.reason.empty()) {
            EXPECT_EQ(reason, "");
            return;
        }
        EXPECT_NE(reason.find(c.file), std::string::npos) << "the file is named: " << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // The test framework builds a new fixture for each test, so files pass from case to case
    // within a test but not between tests.
    machine::ScopedMachineRoot root_;
};

TEST_F(RefusedFiles, AKeyGivenTwiceIsRefusedWithItsLine) {
    const Case cases[] = {
        {"network", "address = 127.0.0.2\nport = 1\naddress = 127.0.0.3\n", NetworkReason,
         "line 3: 'address' given twice (first on line 1)"},
        {"network", "port = 1 # once\n", NetworkReason, ""},
        {"ipx", "node = 00007f000502\n\nnode = 00007f000503\n", IpxReason,
         "line 3: 'node' given twice (first on line 1)"},
        {"netbios", "computer = A\ncomputer = B\n", NetbiosReason, "line 2: 'computer' given twice (first on line 1)"},
        {"os", "major = 4\n# minor = 1\nmajor = 5\n", OsReason, "line 3: 'major' given twice (first on line 1)"},
        {"mail.conf", "timeout 100\ntimeout 200\n", MailReason, "line 2: 'timeout' given twice (first on line 1)"},
        {"mail.conf", "missing MAPILogon\nmissing MAPILogoff\n", MailReason, ""},
        {"mail.conf", "missing MAPILogon\nmissing  MAPILogon\n", MailReason,
         "line 2: 'missing MAPILogon' given twice (first on line 1)"},
        {"messenger.conf", "unknown ws1\nunknown WS2\n", MessengerReason, ""},
        {"messenger.conf", "unknown ws1\nmissing function\nunknown WS1\n", MessengerReason,
         "line 3: 'unknown ws1' given twice (first on line 1)"},
        {"snmphost.conf", "listen 127.0.0.1:1161\nlisten 127.0.0.1:1162\n", SnmpReason,
         "line 2: 'listen' given twice (first on line 1)"},
        {"snmphost.conf", "community a read-only\ncommunity b read-write\n", SnmpReason, ""},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(RefusedFiles, AWrongLineOrAFileOverItsLimitSaysWhich) {
    // The filler for the size cases is one long run of '#', so the size has to be reported, not
    // the content. 64 * 1024 + 1 is 65537, a single byte past the 65536 allowed.
    const Case cases[] = {
        {"messenger.conf", "missing library\nmissing everything\n", MessengerReason, "line 2: expected"},
        {"messenger.conf", std::string(64 * 1024 + 1, '#'), MessengerReason, "larger than 65536 bytes"},
        {"messenger.conf", "missing library   # the library cannot be loaded\n", MessengerReason, ""},
        {"network", std::string(5000, '#'), NetworkReason, "larger than 4096 bytes"},
        {"mail.conf", "smtp 127.0.0.1:2525 # loopback\n" + std::string(300, 'x') + "\n", MailReason,
         "line 2: line too long"},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(RefusedFiles, AHostsFileOverItsLimitIsNamedAndItsNamesStayFirstWins) {
    const auto path = machine::MachinePath(ctrlaccess::MACHINE_HOSTS_FILE);
    EXPECT_EQ(ctrlaccess::MachineHostsProblem(), "") << "no file: nothing to say";
    ASSERT_TRUE(machine::WriteFileAtomic(path, "127.0.0.2 server1\n127.0.0.3 server1 # shadowed\n"));
    EXPECT_EQ(ctrlaccess::MachineHostsProblem(), "");
    ASSERT_EQ(ctrlaccess::FindMachineHostByName("server1")->address, 0x7F000002u) << "a repeated name is no fault";
    // Two shapes of oversized file: 5 MiB of comment, and one line with a name of 1 MiB.
    for (const std::string& big : {std::string(5 << 20, '#'), "127.0.0.2 " + std::string(1 << 20, 'a') + "\n"}) {
        // The good server1 line stands at the very front, within the limit. The failed lookup
        // below therefore shows that the whole file is ignored, not just the part past the limit.
        ASSERT_TRUE(machine::WriteFileAtomic(path, "127.0.0.2 server1\n" + big));
        EXPECT_EQ(ctrlaccess::MachineHostsProblem(),
                  path.string() + "\nhosts is larger than 65536 bytes and is ignored");
        EXPECT_FALSE(ctrlaccess::FindMachineHostByName("server1").has_value());
    }
}

}  // namespace
