/*
 * Checks how command-line arguments become switches, a machine and a protocol, and how these are
 * then merged with the stored connection. The first test stops at the parsed values; the second
 * passes them to ReconnectRequestFrom with a profile on disk. Both run tables of cases through the
 * same Parse helper.
 */
#include "guiconsole/app/console_command_line_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiconsole/app/reconnect.h"
#include "platform/machine/test_root.h"

namespace guiconsole {
namespace {

// Adds the program name as argument 0, so the cases list only real arguments. A plain CWinApp does
// the parsing, so no window or session is needed.
CConsoleCommandLineInfo Parse(std::vector<std::string> args) {
    CWinApp app;
    args.insert(args.begin(), "brimlet+");
    app.SetArguments(args);
    CConsoleCommandLineInfo info;
    app.ParseCommandLine(info);
    return info;
}

TEST(CommandLineTest, FlagsAndValues) {
    struct Case {
        std::vector<std::string> args;
        int admin, advanced, debug, lock;
        std::string machine, protocol;
    };
    // Names match in any case and after either prefix, while values keep their spelling. Only the
    // argument that fills a pending m or prot is taken: in "-m host a.evt" the last one is
    // dropped, and "-adminx" is not "-admin".
    const Case cases[] = {
        {{"/admin", "-ADVANCED", "/UloDebug", "-lock"}, 1, 1, 1, 1, "", ""},
        {{"-prot", "Sockets", "-m", "10.1.1.5"}, 0, 0, 0, 0, "10.1.1.5", "Sockets"},
        {{"-M", "x"}, 0, 0, 0, 0, "x", ""},
        {{"/PROT", "(Win. 9x/NT/2k)"}, 0, 0, 0, 0, "", "(Win. 9x/NT/2k)"},
        {{"-m", "host", "a.evt"}, 0, 0, 0, 0, "host", ""},
        // A later m or prot replaces the pending one; a flag is never a value.
        {{"-m", "-prot", "Sockets"}, 0, 0, 0, 0, "", "Sockets"},
        {{"-m", "-admin", "server1"}, 1, 0, 0, 0, "server1", ""},
        {{"-m"}, 0, 0, 0, 0, "", ""},
        {{"plain", "-unknown", "-adminx", "-", "/"}, 0, 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        const CConsoleCommandLineInfo info = Parse(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(info.admin, c.admin);
        EXPECT_EQ(info.advanced, c.advanced);
        EXPECT_EQ(info.debug, c.debug);
        EXPECT_EQ(info.lock, c.lock);
        EXPECT_EQ(info.machine, c.machine);
        EXPECT_EQ(info.protocol, c.protocol);
    }
}

TEST(CommandLineTest, ProtocolAndMachineBeforeTheProfile) {
    platform::machine::ScopedMachineRoot root;
    ProfileFile profile(root.Path() / "brimlet+.INI");
    ASSERT_TRUE(profile.Write("Controller", "Protocol", "(Win. 9x/NT/2k)"));
    ASSERT_TRUE(profile.Write("Controller", "Address", "Local_Sys"));
    ASSERT_TRUE(profile.Write("Controller", "UserName", "admin"));
    // A value other than 0 and 1, so the expected 1 shows that the flag is normalised and not
    // copied.
    ASSERT_TRUE(profile.Write("Controller", "MnameFlag", "7"));
    ASSERT_TRUE(profile.Write("Controller", "CtrNo", "2"));
    struct Case {
        std::vector<std::string> args;
        std::string protocol, address;
        int mnameFlag;
    };
    const Case cases[] = {
        {{"-prot", "Sockets", "-m", "10.1.1.5"}, "Sockets", "10.1.1.5", 1},
        {{"-prot", "Sockets", "-m", "server1"}, "Sockets", "server1", 0},
        {{"-prot", "Sockets"}, "Sockets", "Local_Sys", 0},
        {{"-m", "10.1.1.5"}, "(Win. 9x/NT/2k)", "10.1.1.5", 1},  // a nonzero profile flag reads as 1
        {{}, "(Win. 9x/NT/2k)", "Local_Sys", 1},
        {{"-prot", "sockets", "-m", "10.1.1.5"}, "sockets", "10.1.1.5", 1},  // only "Sockets" decides here
    };
    for (const Case& c : cases) {
        const ReconnectRequest r = ReconnectRequestFrom(Parse(c.args), profile);
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
        EXPECT_EQ(r.protocol, c.protocol);
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.mnameFlag, c.mnameFlag);
        // No switch sets the user name or controller number, so both come from the profile even
        // for another machine.
        EXPECT_EQ(r.userName, "admin");
        EXPECT_EQ(r.ctrNo, 2);
    }
    // This file was never written, so the defaults show through, with -1 for no controller.
    ProfileFile empty(root.Path() / "none.INI");
    const ReconnectRequest first = ReconnectRequestFrom(Parse({}), empty);
    EXPECT_EQ(first.protocol, "");
    EXPECT_EQ(first.mnameFlag, 0);
    EXPECT_EQ(first.ctrNo, -1);
}

}  // namespace
}  // namespace guiconsole
