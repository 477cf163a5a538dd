// Sessions opening controller access for the process, and the local system through them,
// against the simulated controllers.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/transport_table.h"
#include "model/abs_codes.h"
#include "model/session.h"
#include "model/testing/scripted_controller.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"
#include "simulator/sim_codes.h"

namespace model {
namespace {

// The member root_ is built before SetUp and goes after TearDown, so seeding and the files a test
// writes fall within its lifetime. The transport table outlives a single test, so TearDown puts it
// back even after a failed assertion; a scripted entry left behind would show up in the next
// test's list.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { Seed("default"); }
    void TearDown() override { testing::ScriptedTransport::Uninstall(); }

    // A failed assertion here returns from Seed only. Called through SetUp it also keeps the test
    // body from running; called from a body, the test goes on with the failure recorded.
    void Seed(std::string_view sample) {
        std::string error;
        ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
    }
    void WriteOsFile(std::string_view text) {
        std::string error;
        ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("os"), text, 0600, &error))
            << error;
    }
    // An unreadable journal fails the test but yields an empty list, so callers need no check of
    // their own.
    static std::vector<sim::JournalEntry> Journal() {
        auto j = sim::ReadJournal();
        EXPECT_TRUE(j.has_value());
        return j.value_or(std::vector<sim::JournalEntry>{});
    }
    static size_t CountOf(sim::EntryKind kind) {
        const auto j = Journal();
        return static_cast<size_t>(std::count_if(j.begin(), j.end(), [&](const auto& e) { return e.kind == kind; }));
    }

    platform::machine::ScopedMachineRoot root_;
};

// The count follows open sessions, not calls: 0, 1, 2, still 2 after a repeated Open, then 1 and 0
// as the scopes end.
TEST_F(SessionTest, TwoSessionsOpenAccessOnceAndCloseItOnce) {
    ASSERT_EQ(SessionOpenCount(), 0);
    {
        CSession first;
        EXPECT_EQ(first.openMode, SESSION_NOT_OPEN);
        ASSERT_TRUE(first.Open(0));
        EXPECT_EQ(first.openMode, 0);
        EXPECT_EQ(SessionOpenCount(), 1);
        const size_t opened = CountOf(sim::EntryKind::Open);
        ASSERT_GT(opened, 0u) << "access opened the local system";
        // Taken while one session is open. The length must be the same once the second has come
        // and gone, which rules out new entries of every kind.
        const size_t entries = Journal().size();
        {
            CSession second;
            ASSERT_TRUE(second.Open(0));
            EXPECT_EQ(SessionOpenCount(), 2);
            EXPECT_TRUE(second.Open(0)) << "opening again changes nothing";
            EXPECT_EQ(SessionOpenCount(), 2);
            // Destroyed first, with the count at 2. Were it to give back a count it never took,
            // the count would be 0 below instead of 1.
            CSession neverOpened;
        }
        EXPECT_EQ(SessionOpenCount(), 1);
        EXPECT_EQ(Journal().size(), entries) << "the second session neither opened nor closed anything";
    }
    EXPECT_EQ(SessionOpenCount(), 0);
    EXPECT_GT(CountOf(sim::EntryKind::Close), 0u) << "the last close ended access";

    // A later session of the process starts access again.
    ASSERT_TRUE(sim::ClearJournal());
    CSession again;
    ASSERT_TRUE(again.Open(0));
    EXPECT_GT(CountOf(sim::EntryKind::Open), 0u);
}

TEST_F(SessionTest, FailedOpenDoesNotCount) {
    // Replaces the seeded os file with one under which access cannot start.
    WriteOsFile("platform = win32s\n");
    {
        CSession failed;
        EXPECT_FALSE(failed.Open(0));
        EXPECT_EQ(failed.status, AbsResult(ABS_INIT_FAILED));
        EXPECT_EQ(failed.openMode, SESSION_NOT_OPEN);
        EXPECT_EQ(SessionOpenCount(), 0);
        EXPECT_FALSE(failed.ListTransports());
        EXPECT_EQ(failed.status, AbsResult(ABS_NOT_SUPPORTED));

        // Seeding again puts back an os file that access can start with, while the failed session
        // is still alive.
        Seed("default");
        CSession working;
        ASSERT_TRUE(working.Open(0)) << "the failed session did not count: access starts here";
        EXPECT_EQ(SessionOpenCount(), 1);
        ASSERT_TRUE(sim::ClearJournal());
        {
            CSession failedAgain;
            // With this os file in place again, another start of access would fail as the first
            // did, so the success of other shows that none was tried. failedAgain is never opened:
            // the count goes 1, 2 and back to 1.
            WriteOsFile("platform = win32s\n");
            CSession other;
            EXPECT_TRUE(other.Open(0)) << "access is open already: only counted";
            EXPECT_EQ(SessionOpenCount(), 2);
        }
        EXPECT_EQ(SessionOpenCount(), 1);
        EXPECT_EQ(CountOf(sim::EntryKind::Close), 0u);
    }
    EXPECT_EQ(SessionOpenCount(), 0);
}

TEST_F(SessionTest, ListTransportsNeedsAnOpenSession) {
    CSession session;
    EXPECT_FALSE(session.ListTransports());
    EXPECT_EQ(session.status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_TRUE(session.transports.empty());

    ASSERT_TRUE(session.Open(1));  // asks for the sockets transport as well
    ASSERT_TRUE(session.ListTransports());
    ASSERT_EQ(session.transports.size(), 2u);
    EXPECT_EQ(session.transports[0].Name(), "(Win. 9x/NT/2k)");
    EXPECT_EQ(session.transports[0].index, 0);
    EXPECT_EQ(session.transports[1].Name(), "Sockets");
    EXPECT_EQ(session.transports[1].index, 1);
}

// An address where nothing listens, typed for the sockets transport: the lookup finds it, so
// it is listed as a system that answered (a TCP/IP lookup is the whole of its discovery);
// the login then fails with the connection refused, and the host gets no controllers.
TEST_F(SessionTest, ASocketsAddressWhereNothingListensFailsAtLogin) {
    // A port of this machine held bound for the test, never listening: a connection to it is
    // refused, and no other socket is handed it meanwhile.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(probe, 0);
    // Closes the socket on every way out, including the early returns of failed assertions. It is
    // declared after the descriptor is checked, so it never holds -1.
    struct Held {
        int fd;
        ~Held() { ::close(fd); }
    } const held{probe};
    // The port stays 0, so bind picks a free one and getsockname reads back which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const int port = ntohs(a.sin_port);
    std::string error;
    ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("hosts"),
                                                   "127.0.0.1:" + std::to_string(port) + " closed\n", 0600, &error))
        << error;

    CSession session;
    ASSERT_TRUE(session.Open(1));
    ASSERT_TRUE(session.ListTransports());
    ASSERT_EQ(session.transports.size(), 2u);
    CTransport& sockets = session.transports[1];
    for (const char* typed : {"127.0.0.1", "closed"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(sockets.ListHosts(std::string_view(typed)));
        ASSERT_EQ(sockets.hosts.size(), 1u);
        // Taken anew in each pass, since listing again may replace the element it refers to.
        CHost& host = sockets.hosts[0];
        EXPECT_EQ(host.info.answered, 1);
        EXPECT_EQ(host.info.loginRequired, 1);
        EXPECT_FALSE(host.Login("admin", "Secret"));
        // The status is a sum: 0x40000000 plus the socket error 10061 (0x274D) gives 0x4000274D.
        EXPECT_EQ(host.status, 0x40000000u + 10061u) << "not the connection refused";
        EXPECT_TRUE(host.controllers.empty());
    }
}

TEST_F(SessionTest, TransportsInTableOrder) {
    // Open(0) does not ask for the sockets transport, yet index 1 is listed because Install has
    // filled that table entry. The list of systems can be empty, as only transports are listed.
    testing::ScriptedTransport::Install("Scripted", {});
    CSession session;
    ASSERT_TRUE(session.Open(0));
    ASSERT_TRUE(session.ListTransports());
    ASSERT_EQ(session.transports.size(), 2u);
    EXPECT_EQ(session.transports[0].Name(), "(Win. 9x/NT/2k)");
    EXPECT_EQ(session.transports[1].Name(), "Scripted");
    EXPECT_EQ(session.transports[1].index, 1);
    ASSERT_TRUE(session.ListTransports());
    EXPECT_EQ(session.transports.size(), 2u) << "listing again replaces the list";
}

TEST_F(SessionTest, LocalSystemWithGapsInTheControllerNumbers) {
    Seed("gaps");
    CSession session;
    ASSERT_TRUE(session.Open(0));
    ASSERT_TRUE(session.ListTransports());
    CTransport& local = session.transports[0];
    ASSERT_TRUE(local.ListHosts());
    ASSERT_EQ(local.hosts.size(), 1u);
    CHost& host = local.hosts[0];
    EXPECT_EQ(host.Name(), "Local_Sys");
    EXPECT_EQ(host.info.remoteTransport, 0);
    EXPECT_EQ(host.info.loginRequired, 0);
    EXPECT_EQ(host.info.answered, 1);
    EXPECT_FALSE(host.NeedsLogin());

    // Drops what opening and listing logged, so the description requests gathered below come from
    // connecting alone.
    ASSERT_TRUE(sim::ClearJournal());
    // Kept rather than asserted, because either outcome is accepted; it is checked at the end
    // against the controllers kept.
    const bool connected = host.ConnectNoLogin();
    EXPECT_EQ(host.info.os.osFlags, 4);
    EXPECT_EQ(host.info.os.osMajor, 5);
    EXPECT_EQ(host.info.os.osMinor, 0);
    EXPECT_EQ(host.info.os.osBuild, 2195);
    EXPECT_EQ(host.info.system.memoryKB, 524288u);
    EXPECT_EQ(host.info.system.processorCount, 2);
    EXPECT_EQ(host.info.system.processors[0].architecture, 1);

    // Both controllers (driver numbers 0 and 2) were asked for their description, in order.
    std::vector<int> asked;
    // The whole sequence is compared: a request to number 1, a repeated request or the order 2, 0
    // would each fail.
    for (const sim::JournalEntry& e : Journal()) {
        if (e.kind == sim::EntryKind::Control && e.controlCode == sim::DRV_VERSION) asked.push_back(e.controller);
    }
    EXPECT_EQ(asked, (std::vector<int>{0, 2}));
    // Whatever the simulated firmware answers: kept controllers are whole, none kept is a failure.
    for (const CController& c : host.controllers) {
        EXPECT_EQ(c.status, 0u);
        EXPECT_GE(c.number, 0);
    }
    EXPECT_EQ(connected, !host.controllers.empty());
    if (!connected) {
        EXPECT_NE(host.status, 0u);
    }
}

}  // namespace
}  // namespace model
