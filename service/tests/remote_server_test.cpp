// The server over loopback on the simulated controllers, in this process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/remote_packet.h"
#include "access/transport_table.h"
#include "platform/service/event_log.h"
#include "platform/service/service_types.h"
#include "ulo_service_fixture.h"

namespace dolvane::testing {
namespace {

namespace ca = ctrlaccess;
namespace svc = platform::service;

class RemoteServerTest : public UloServiceFixture {
protected:
    // The answer of a firmware read through the local transport of this process.
    std::vector<uint8_t> LocalControllerInfo() {
        // The tests and the service share one process and its simulated controllers, so this local
        // read gives the bytes that a remote read must return.
        std::vector<uint8_t> block(84);
        EXPECT_EQ(ca::ReadControllerInfo(0, block), ca::RESULT_OK);
        return block;
    }
};

TEST_F(RemoteServerTest, LoginCountReadAndClose) {
    TestClient c(Port());
    ASSERT_TRUE(c.Connected());
    auto session = c.Login("ADMIN", "secret");
    ASSERT_TRUE(session);
    auto count = c.Exchange(ca::BuildSessionPacket(ca::RF_NODECNT, *session));
    ASSERT_TRUE(count);
    uint16_t local = 0;
    ASSERT_EQ(ca::GetControllerCount(local), ca::RESULT_OK);
    // Byte 14 of the reply is compared with the local count, not with a fixed number, so the test
    // holds for whatever the simulation offers.
    EXPECT_EQ((*count)[14], local);
    auto info = c.Exchange(FirmwareRead(*session, 0x28, 84));
    ASSERT_TRUE(info);
    EXPECT_EQ(ca::GetU16(*info, 6), ca::RS_DONE);
    // The status at 6 says that the service ran the request; the word at 8 is the result of the
    // request itself.
    EXPECT_EQ(ca::GetU32(*info, 8), ca::RESULT_OK);
    // The 84-byte block follows the 56-byte header and the 64-byte body, so it lies at 120 to 204.
    EXPECT_EQ(std::vector<uint8_t>(info->begin() + 120, info->begin() + 204), LocalControllerInfo());
    auto close = c.Exchange(ca::BuildSessionPacket(ca::RF_CLOSE, *session));
    ASSERT_TRUE(close);
    EXPECT_EQ(ca::GetU16(*close, 6), ca::RS_DONE);
    // The close is answered first and only then does the server end the connection.
    EXPECT_TRUE(c.ClosedByServer());
}

TEST_F(RemoteServerTest, ARefusedLoginIsLoggedAsAWarningWithTheNameMadePrintable) {
    {
        TestClient c(Port());
        // The name holds a line feed, an escape sequence and a backslash, each of which could make
        // the log line misleading or unreadable.
        EXPECT_FALSE(c.Login("evil\nname\x1B[31m\\", "not-the-password", ca::SCRAMBLE_PLAIN));
        EXPECT_TRUE(c.ClosedByServer());
    }
    svc::EventLogRecord entry;
    // The entry is written by the service's side, possibly after the client has seen the close, so
    // the log is read again until it appears. A failed read counts as not there yet.
    ASSERT_TRUE(WaitFor([&] {
        svc::EventLogContents log;
        if (!svc::ReadEventLog(log)) return false;
        for (const auto& r : log.records)
            if (r.eventId == EVMSG_LOGIN_REFUSED) entry = r;
        return entry.eventId == EVMSG_LOGIN_REFUSED;
    }));
    EXPECT_EQ(entry.source, "Ombrix");
    EXPECT_EQ(entry.type, svc::EVENTLOG_WARNING_TYPE);
    // The backslash is escaped as well. Otherwise a name with the typed characters \x0A would look
    // the same in the log as one with a real line feed.
    const std::vector<std::string> strings = {"evil\\x0Aname\\x1B[31m\\x5C", "127.0.0.1", "unknown user"};
    EXPECT_EQ(entry.strings, strings);
    EXPECT_TRUE(entry.data.empty());
    EXPECT_EQ(svc::FormatMessageText(ServiceMessageTable().at(EVMSG_LOGIN_REFUSED), entry.strings),
              "A login as \"evil\\x0Aname\\x1B[31m\\x5C\" from 127.0.0.1 was refused: unknown user.\r\n");
}

TEST_F(RemoteServerTest, FramingOnTheStream) {
    TestClient c(Port());
    auto session = c.Login("admin", "Secret");
    ASSERT_TRUE(session);
    // A header in three pieces.
    auto count = ca::BuildSessionPacket(ca::RF_NODECNT, *session);
    // The pieces end at bytes 10 and 40, both inside the 56-byte header, so the server has to
    // collect the header over several reads. The pauses make it likely that they arrive apart.
    ASSERT_TRUE(c.SendRaw(count.data(), 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(c.SendRaw(count.data() + 10, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(c.SendRaw(count.data() + 40, count.size() - 40));
    auto reply = c.Receive(count.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(ca::GetU16(*reply, 6), ca::RS_DONE);
    // Two packets in one send: the bytes after the first are the second.
    std::vector<uint8_t> two = count;
    auto server = ca::BuildSessionPacket(ca::RF_SERVER, *session);
    two.insert(two.end(), server.begin(), server.end());
    // If the server dropped what it had read beyond the first packet, the second reply would never
    // come.
    ASSERT_TRUE(c.Send(two));
    // Replies come in the order of the requests, so they can be taken apart by their known sizes.
    auto first = c.Receive(count.size());
    auto second = c.Receive(server.size());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(ca::GetU16(*first, 4), ca::RF_NODECNT);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second->data() + 16)), "dolvane");
    // 0x4001 bytes are a packet like any other now (a request with a long data block).
    std::vector<uint8_t> big(0x4001, 0);
    ca::PutU16(big, 0, 0x4001);
    ca::PutU16(big, 2, ca::REMOTE_MAGIC);
    ca::PutU16(big, 4, ca::RF_REQUEST);
    ca::PutU16(big, 12, *session);
    ca::PutU16(big, 32, ca::REQ_DRIVER_VERSION);
    // The data fills the packet: 56 header bytes, 16328 of data and the trailing byte make 16385,
    // which is 0x4001.
    ca::PutU16(big, 44, 0x4001 - 57);
    auto bigReply = c.Exchange(big);
    ASSERT_TRUE(bigReply);
    EXPECT_EQ(ca::GetU16(*bigReply, 6), ca::RS_DONE);
    EXPECT_EQ(ca::GetU32(*bigReply, 8), ca::RESULT_OK);
}

TEST_F(RemoteServerTest, LengthsThatEndTheConnection) {
    struct Case {
        const char* what;
        uint16_t length;
    } cases[] = {
        {"0xFC01 bytes", 0xFC01}, {"0xFFFF bytes", 0xFFFF}, {"length 10", 10}, {"length 0", 0}, {"length 56", 56}};
    for (const auto& k : cases) {
        TestClient c(Port(), std::chrono::seconds(10));
        ASSERT_TRUE(c.Login("admin", "Secret")) << k.what;
        // 57 bytes are sent in each case and only the length word differs. For the large lengths
        // the server must close on the word alone, since the rest will never arrive.
        std::vector<uint8_t> p(57, 0);
        ca::PutU16(p, 0, k.length);
        ca::PutU16(p, 2, ca::REMOTE_MAGIC);
        ASSERT_TRUE(c.Send(p));
        EXPECT_TRUE(c.ClosedByServer()) << k.what;
    }
    // A client that closes in the middle of a packet ends its session.
    {
        TestClient c(Port());
        auto s = c.Login("admin", "Secret");
        ASSERT_TRUE(s);
        auto p = ca::BuildSessionPacket(ca::RF_NODECNT, *s);
        // The client goes away after 30 bytes, while the server is still waiting for the rest of
        // the packet.
        ASSERT_TRUE(c.SendRaw(p.data(), 30));
    }
    // The sessions of all the cases above must have given back their entries as well, or the count
    // would not reach zero.
    EXPECT_TRUE(WaitFor([&] { return service_->SessionsInUse() == 0; })) << service_->SessionsInUse();
}

TEST_F(RemoteServerTest, TheTwentyFirstConnectionIsClosedAtOnce) {
    std::vector<std::unique_ptr<TestClient>> clients;
    // Each client logs in and stays connected, so every session entry is taken when the loop ends.
    for (int i = 0; i < kSessionEntries; ++i) {
        clients.push_back(std::make_unique<TestClient>(Port()));
        ASSERT_TRUE(clients.back()->Login("viewer", "look")) << i;
    }
    TestClient extra(Port(), std::chrono::seconds(10));
    // The connection itself succeeds; the server turns the client away by closing it without
    // waiting for a packet.
    ASSERT_TRUE(extra.Connected());
    EXPECT_TRUE(extra.ClosedByServer());
    // The others still work, and a slot freed is taken again.
    auto s = clients[3]->Exchange(ca::BuildSessionPacket(ca::RF_CLOSE, 0));
    ASSERT_TRUE(s);
    // That close carried session word 0 and not the client's own, which is enough: a close ends
    // the session even with a wrong word.
    clients[3].reset();
    // The entry is freed a moment after the client is gone. Without this wait the next client
    // could still find the table full and be turned away.
    ASSERT_TRUE(WaitFor([&] { return service_->SessionsInUse() == kSessionEntries - 1; }));
    TestClient again(Port());
    EXPECT_TRUE(again.Login("viewer", "LOOK"));
}

TEST_F(RemoteServerTest, TwentySessionsOfAThousandRequestsEach) {
    // All twenty log in at once from this one address.
    StopService();
    // Without these limits some of the simultaneous logins could be turned away. The service is
    // stopped and started around the change so that it runs with the new values.
    WriteParameters({{"MaxUnauthenticated", 20}, {"MaxUnauthenticatedPerAddress", 20}});
    StartService();
    const std::vector<uint8_t> expected = LocalControllerInfo();
    std::atomic<int> wrong{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSessionEntries; ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the rest is
        // shared and is either atomic or only read.
        threads.emplace_back([&, t] {
            TestClient c(Port());
            // The remainders of 2 and 3 mix both users with the three scramble kinds, so each pair
            // occurs among the twenty threads.
            auto s = c.Login(t % 2 ? "viewer" : "admin", t % 2 ? "look" : "secret", static_cast<uint8_t>(t % 3));
            // A failed login shows twice, as one wrong answer and as a thousand requests missing
            // from `done`.
            if (!s) {
                ++wrong;
                return;
            }
            for (int i = 0; i < 1000; ++i) {
                if (i % 2 == 0) {
                    auto r = c.Exchange(FirmwareRead(*s, 0x28, 84));
                    if (!r || ca::GetU16(*r, 6) != 0 || ca::GetU32(*r, 8) != 0 ||
                        std::vector<uint8_t>(r->begin() + 120, r->begin() + 204) != expected)
                        ++wrong;
                } else {
                    auto r = c.Exchange(ca::BuildSessionPacket(ca::RF_NODECNT, *s));
                    if (!r || ca::GetU16(*r, 6) != 0 || (*r)[14] != 1) ++wrong;
                }
                // Counts wrong answers too: this number shows that no thread gave up early,
                // `wrong` that the answers were right.
                ++done;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(done.load(), kSessionEntries * 1000);
}

TEST_F(RemoteServerTest, PauseWithRequestsInFlightThenContinue) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, answered{0};
    std::thread worker([&] {
        // The long timeout covers the time a request is held during a pause, which would otherwise
        // count as a lost reply.
        TestClient c(Port(), std::chrono::seconds(30));
        auto s = c.Login("admin", "Secret");
        if (!s) {
            ++bad;
            return;
        }
        while (!stop) {
            auto r = c.Exchange(FirmwareRead(*s, 0x28, 84));
            // Done, or refused cleanly by a closed transport; never a broken reply.
            const uint32_t rc = r ? ca::GetU32(*r, 8) : 1;
            // A missing reply is counted here before its packet is looked at; the 1 given to `rc`
            // for that case only avoids reading a reply that is not there.
            if (!r || ca::GetU16(*r, 6) != 0 || (rc != 0 && rc != ca::RC_TRANSPORT_BAD_HANDLE)) ++bad;
            ++answered;
        }
    });
    // Waits until requests are flowing, so that the first pause meets a working session.
    ASSERT_TRUE(WaitFor([&] { return answered > 20; }));
    for (int round = 0; round < 3; ++round) {
        service_->Handler(svc::SERVICE_CONTROL_PAUSE);
        EXPECT_EQ(service_->Status().currentState, svc::SERVICE_PAUSED);
        EXPECT_EQ(service_->ListenPort(), 0);
        const int held = answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // One more answer is allowed, because a request under way when the pause came may be
        // counted after `held` was read.
        EXPECT_LE(answered - held, 1) << "requests are held while paused";
        service_->Handler(svc::SERVICE_CONTROL_CONTINUE);
        EXPECT_EQ(service_->Status().currentState, svc::SERVICE_RUNNING);
        // The socket exists once RUNNING is reported.
        ASSERT_NE(service_->ListenPort(), 0);
        // The port is asked of the service again, since it was 0 during the pause.
        TestClient fresh(service_->ListenPort());
        EXPECT_TRUE(fresh.Login("viewer", "look"));
        const int resumed = answered;
        // The worker still uses the connection it opened before the first pause, so this shows
        // that a pause holds sessions and does not end them.
        EXPECT_TRUE(WaitFor([&] { return answered > resumed + 5; }));
    }
    stop = true;
    // Joined before `bad` is read, so the worker's last answer is included.
    worker.join();
    EXPECT_EQ(bad.load(), 0);
}

// The clients send nothing after the login, so the server's side is waiting for input when the
// stop comes and has to be woken to end.
TEST_F(RemoteServerTest, StopEndsIdleSessionsAndTheListener) {
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<TestClient>(Port()));
        ASSERT_TRUE(idle.back()->Login("admin", "Secret"));
    }
    const auto started = std::chrono::steady_clock::now();
    StopService();
    const auto took = std::chrono::steady_clock::now() - started;
    for (auto& c : idle) EXPECT_TRUE(c->ClosedByServer());
    // The time is only printed and has no limit, so a slow machine does not fail the test.
    std::cout << "stop with 5 idle clients took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms\n";
}

// A port another program holds: the service says where and why it cannot listen, and does
// not start; once the port is free again it starts.
class ListenFailureTest : public UloServiceFixture {
protected:
    // Set in the constructor because gtest runs it before SetUp, where the flag has to be known
    // already.
    ListenFailureTest() { startInSetUp_ = false; }
};

TEST_F(ListenFailureTest, APortInUseStopsTheStartWithTheAddressAndTheReason) {
    // The address starts out all zero, so the bind asks for port 0 and the system picks a free
    // one. getsockname then tells which, and no fixed port can clash with another program.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const uint16_t port = ntohs(a.sin_port);

    CUloService::Options options;
    options.network = NetworkSettings{INADDR_LOOPBACK, port};
    {
        // The inner block destroys the failed service before the log is read and before a second
        // one is made.
        CUloService service(options);
        EXPECT_FALSE(service.Initialize());
        EXPECT_EQ(service.Status().currentState, svc::SERVICE_STOPPED);
        EXPECT_NE(service.Status().win32ExitCode, 0u);
        EXPECT_EQ(service.ListenPort(), 0);
    }
    svc::EventLogContents log;
    ASSERT_TRUE(svc::ReadEventLog(log));
    const std::string why =
        "dolvane cannot listen on 127.0.0.1, TCP port " + std::to_string(port) + ": address already in use";
    std::vector<std::pair<uint32_t, std::string>> errors;
    for (const auto& r : log.records)
        if (r.type == svc::EVENTLOG_ERROR_TYPE) errors.emplace_back(r.eventId, r.strings.empty() ? "" : r.strings[0]);
    // The order matters: the reason with address and port comes first, then the general failure
    // without a text.
    EXPECT_EQ(errors, (std::vector<std::pair<uint32_t, std::string>>{{EVMSG_DEBUG, why}, {EVMSG_FAILEDINIT, ""}}));
    for (const auto& r : log.records) EXPECT_NE(r.eventId, EVMSG_STARTED) << "no start is logged";

    ::close(holder);
    // The same options name the same port, so the start succeeds only if the failed attempt and
    // the closed holder have both let go of it.
    CUloService again(options);
    EXPECT_TRUE(again.Initialize()) << "the port free again, the service starts";
    EXPECT_EQ(again.ListenPort(), port);
    // This service belongs to the test and not to the fixture, so the test stops it itself.
    again.Handler(svc::SERVICE_CONTROL_STOP);
}

}  // namespace
}  // namespace dolvane::testing
