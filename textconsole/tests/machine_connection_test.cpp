// The connection screens on a fake session: the interface, protocol, address, machine and
// login steps with each way back.

#include "textconsole/machine_connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine/machine_root.h"

#include "dialog_fixture.h"
#include "fake_model.h"

namespace textconsole {
namespace {

using namespace platform::console;
using testing::FakeHost;
using testing::FakeSession;
using testing::FakeTransport;
using testing::MakeDefaultSession;

// Each test queues the keys for the whole dialogue first and then calls ConnectToMachine, which
// runs through all its screens in one go. The order of the keys is therefore the path taken
// through the menus, and one key too many or too few shifts every later step.
class MachineConnectionTest : public testing::DialogFixture {
protected:
    // The local transport and the sockets transport, whose listing finds `remoteHosts`.
    FakeTransport& AddSockets() {
        // The reference stays valid while more transports are added, since the session keeps them
        // in a deque.
        FakeTransport& sockets = session->transports.emplace_back();
        sockets.name = kSocketsTransportName;
        return sockets;
    }
    // Keys as a person types them.
    void Keys(std::initializer_list<int> keys) {
        // Keys are stamped 200 ms apart, starting 200 ms from now: three keys come at +200, +400
        // and +600.
        uint64_t at = con.NowMs();
        for (int k : keys) con.PushKey(k, at += 200);
    }
    void Type(const std::string& text) {
        uint64_t at = con.NowMs();
        // The cast keeps bytes above 127 from becoming negative key codes where char is signed.
        for (char c : text) con.PushKey(static_cast<unsigned char>(c), at += 50);
        // Enter is part of typing a text, so callers must not add one of their own.
        con.PushKey(KEY_ENTER, at += 50);
    }
    // Counts recorded screens and not rows: a screen that has the text on two rows still counts
    // once, because the search stops at the first.
    int ReadsShowing(const std::string& text) const {
        int n = 0;
        for (size_t i = 0; i < rec.screens.size(); ++i)
            for (const auto& row : rec.screens[i])
                if (row.find(text) != std::string::npos) {
                    ++n;
                    break;
                }
        return n;
    }

    // Starts with the local transport and one local system only; tests that need a choice of
    // interface call AddSockets.
    std::unique_ptr<FakeSession> session = MakeDefaultSession(1);
};

TEST_F(MachineConnectionTest, OneLocalSystemConnectsWithoutAnyDialog) {
    ConsoleHost* host = ConnectToMachine(*session);
    // The host returned is the session's own object and not a copy, so the addresses are compared.
    ASSERT_EQ(host, &session->transports[0].hosts[0]);
    EXPECT_TRUE(rec.screens.empty()) << "no key was asked for";
    EXPECT_EQ(session->transports[0].hosts[0].connects, 1);
}

TEST_F(MachineConnectionTest, TcpIpByNameWithARefusedLoginThenTheRightOne) {
    FakeTransport& sockets = AddSockets();
    FakeHost& remote = sockets.hosts.emplace_back();
    remote.name = "server1.example";
    remote.loginRequired = true;
    Keys({KEY_DOWN, KEY_ENTER, KEY_ENTER});  // Sockets, TCP/IP
    Type("server1.example");
    // The refused login asks for user and password again after the yes, so both are typed twice.
    Type("admin");
    Type("wrong");
    Keys({'y'});  // M3101: retry
    Type("admin");
    Type("secret");

    ASSERT_EQ(ConnectToMachine(*session), &sockets.hosts[0]);
    // One listing for two logins: a retry after a refused password goes back to the login and does
    // not look the machine up again.
    ASSERT_EQ(sockets.namesAsked.size(), 1u);
    EXPECT_EQ(sockets.namesAsked[0], "server1.example");
    ASSERT_EQ(remote.logins.size(), 2u);
    EXPECT_EQ(remote.logins[0], (std::pair<std::string, std::string>{"admin", "wrong"}));
    EXPECT_EQ(remote.logins[1], (std::pair<std::string, std::string>{"admin", "secret"}));
    EXPECT_TRUE(rec.EverShown(" Select protocol "));
    EXPECT_TRUE(rec.EverShown(" Remote Machine "));
    EXPECT_TRUE(rec.EverShown("Name/Address: "));
    EXPECT_TRUE(rec.EverShown(" server1 login "));
    EXPECT_TRUE(rec.EverShown("Login failed."));
    // Six stars fit only the second password; the refused one has five letters.
    EXPECT_TRUE(rec.EverShown("Password: ******")) << "the password shows as stars";
    EXPECT_FALSE(rec.EverShown("secret")) << "and never in the clear";
    EXPECT_FALSE(rec.EverShown("wrong"));
    EXPECT_EQ(remote.connects, 0) << "a machine that wants a login is not connected without";
}

TEST_F(MachineConnectionTest, EscInTheProtocolMenuOrTheAddressBoxGoesBackToTheInterfaces) {
    AddSockets();
    Keys({KEY_DOWN, KEY_ENTER, KEY_ESC});               // protocol menu: Esc
    Keys({KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_ESC});    // address box: Esc
    Keys({KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_ENTER});  // address box: empty entry
    Keys({KEY_ESC});                                    // interface menu: Esc ends
    EXPECT_EQ(ConnectToMachine(*session), nullptr);
    EXPECT_EQ(session->transports[1].listings, 0) << "nothing was looked up";
    // The menu stands at the start and again after each of the three ways back, which makes four.
    // Reads are counted, and Down and Enter are separate reads, so the number may be higher.
    EXPECT_GE(ReadsShowing(" Select interface "), 4);
}

TEST_F(MachineConnectionTest, IpxSpxListsEveryServerAndOffersOnlyThoseThatAnswered) {
    FakeTransport& sockets = AddSockets();
    FakeHost& silent = sockets.hosts.emplace_back();
    silent.name = "NW_SILENT";
    silent.answered = false;
    // The second host keeps the default of having answered, which makes it the one that can be
    // chosen.
    sockets.hosts.emplace_back().name = "NW_ULO";
    // Sockets, IPX/SPX; in the machine menu Enter on the first (disabled) item takes none, so
    // Down to the second first.
    Keys({KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER});
    ASSERT_EQ(ConnectToMachine(*session), &sockets.hosts[1]);
    ASSERT_EQ(sockets.namesAsked.size(), 1u);
    EXPECT_EQ(sockets.namesAsked[0], "") << "IPX/SPX discovers: no name";
    EXPECT_TRUE(rec.EverShown(" Select machine "));
    // The silent server is listed all the same; it just cannot be taken.
    EXPECT_TRUE(rec.EverShown("NW_SILENT"));
    EXPECT_EQ(sockets.hosts[1].connects, 1);
}

TEST_F(MachineConnectionTest, RemoteFailuresAskBeforeTryingAgainAndEndWithTheNotice) {
    struct Case {
        const char* what;
        bool hostFound;
        bool loginEsc;
    };
    for (const Case& c : {Case{"no machine found", false, false}, Case{"login abandoned", true, true}}) {
        SCOPED_TRACE(c.what);
        // Each case gets a session of its own, since the two differ in whether the sockets
        // transport has a host. Without one, ListHosts returns false and the search counts as
        // having found nothing.
        FakeSession fresh;
        FakeTransport& local = fresh.transports.emplace_back();
        local.hosts.emplace_back();
        FakeTransport& sockets = fresh.transports.emplace_back();
        sockets.name = kSocketsTransportName;
        if (c.hostFound) {
            FakeHost& h = sockets.hosts.emplace_back();
            h.name = "10.0.0.7";
            h.loginRequired = true;
        }
        rec.screens.clear();
        Keys({KEY_DOWN, KEY_ENTER, KEY_ENTER});
        Type("10.0.0.7");
        // Esc is queued only where a login box will appear; in the other case it would reach the
        // retry question instead.
        if (c.loginEsc) Keys({KEY_ESC});
        Keys({'n', KEY_ENTER});  // no retry, then the closing notice
        EXPECT_EQ(ConnectToMachine(fresh), nullptr);
        EXPECT_TRUE(rec.EverShown(c.hostFound ? "Remote connection failed." : "No machines found!"));
        if (c.hostFound) {
            EXPECT_TRUE(rec.EverShown(" 10.0.0.7 login ")) << "a numeric address is shown whole";
        }
        EXPECT_TRUE(rec.EverShown("Could not connect to remote computer"));
    }
}

TEST_F(MachineConnectionTest, AHostsFileOverItsLimitIsNamedBeforeNoMachinesFound) {
    FakeTransport& sockets = AddSockets();
    // The first line alone would be a good entry for server1. The 5 * 2^20 = 5242880 filler
    // characters put the file far over the limit of 65536 bytes, and then the good line does not
    // count either.
    ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("hosts"),
                                                   "127.0.0.2 server1\n" + std::string(5 << 20, '#')));
    Keys({KEY_DOWN, KEY_ENTER, KEY_ENTER});
    Type("server1");
    Keys({KEY_ENTER, 'n', KEY_ENTER});  // the file's box, no retry, the closing notice
    EXPECT_EQ(ConnectToMachine(*session), nullptr);
    ASSERT_EQ(sockets.namesAsked.size(), 1u);
    EXPECT_TRUE(rec.EverShown("hosts is larger than 65536 bytes and is ignored"));
    EXPECT_TRUE(rec.EverShown("No machines found!"));
    // Without the file there is nothing to explain.
    std::filesystem::remove(platform::machine::MachinePath("hosts"));
    // Clears the first half's screens; the box about the size would still be found in them.
    rec.screens.clear();
    Keys({KEY_DOWN, KEY_ENTER, KEY_ENTER});
    Type("server1");
    Keys({'n', KEY_ENTER});
    EXPECT_EQ(ConnectToMachine(*session), nullptr);
    EXPECT_FALSE(rec.EverShown("is larger than"));
    EXPECT_TRUE(rec.EverShown("No machines found!"));
}

// An ipx file that keeps IPX/SPX down is named, with its line and why, before "No machines
// found!"; a good one, or none, adds nothing.
TEST_F(MachineConnectionTest, ADamagedIpxFileIsNamedBeforeNoMachinesFound) {
    AddSockets();
    const auto path = platform::machine::MachinePath("ipx");
    struct Case {
        const char* what;
        std::string text;  // written to the file; "/" makes it a directory
        // Null means that the file is good: no box is expected and no key is queued for one.
        const char* reason;
    };
    const Case cases[] = {
        {"bad digits", "network = 0000ABCZ\n", "ipx line 1: the network has 8 hex digits"},
        {"not loopback", "node = 00007f000502\naddress = 10.0.0.1\n", "ipx line 2: the address must be a loopback"},
        {"too large", std::string(5000, '#'), "ipx is larger than 4096 bytes"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\n\x90",
                     12),
         "ipx line 1: expected key = value"},
        {"a directory", "/", "ipx is a directory"},
        {"good", "address = 127.0.5.2\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a directory; remove_all takes away either and
        // accepts that nothing is there.
        std::filesystem::remove_all(path);
        if (c.text == "/") std::filesystem::create_directory(path);
        else ASSERT_TRUE(platform::machine::WriteFileAtomic(path, c.text));
        rec.screens.clear();
        Keys({KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER});  // the sockets interface, IPX/SPX
        if (c.reason) Keys({KEY_ENTER});                   // the file's box
        Keys({'n', KEY_ENTER});                            // no retry, the closing notice
        EXPECT_EQ(ConnectToMachine(*session), nullptr);
        EXPECT_TRUE(rec.EverShown("No machines found!"));
        // Only the first 40 characters of the path are looked for, so a row that holds just the
        // beginning of a long path is enough.
        EXPECT_EQ(rec.EverShown(path.string().substr(0, 40)), c.reason != nullptr) << "the file is named";
        if (c.reason) {
            EXPECT_TRUE(rec.EverShown(c.reason));
            // The reason has to be on the screen at an earlier key read than the general notice,
            // so that it is seen before the retry question.
            EXPECT_LT(rec.FirstReadShowing(c.reason), rec.FirstReadShowing("No machines found!"));
        }
    }
}

// The name is cut at its first dot unless it is a numeric address, where the cut would leave just
// the first number. Null gives the bare title, whereas an empty name keeps the blank in front of
// it and so yields two.
TEST(LoginTitle, NamesLoseTheirDomainAddressesStayWhole) {
    EXPECT_EQ(LoginTitle(nullptr), " login ");
    EXPECT_EQ(LoginTitle("server1.example"), " server1 login ");
    EXPECT_EQ(LoginTitle("SERVER2"), " SERVER2 login ");
    EXPECT_EQ(LoginTitle("192.168.1.20"), " 192.168.1.20 login ");
    EXPECT_EQ(LoginTitle(""), "  login ");
}

}  // namespace
}  // namespace textconsole
