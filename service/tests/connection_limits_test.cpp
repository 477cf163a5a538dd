// The server over loopback against clients that would keep others out: connections that
// never log in, a guesser on many connections, a peer that vanished, a guess storm in the
// event log.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include "access/byte_order.h"
#include "access/remote_packet.h"
#include "platform/registry/registry.h"
#include "platform/service/event_log.h"
#include "service/password_hash.h"
#include "service/user_table.h"
#include "ulo_service_fixture.h"

namespace dolvane::testing {
namespace {

namespace ca = ctrlaccess;
namespace svc = platform::service;
namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr uint32_t Loopback(uint8_t b, uint8_t c, uint8_t d) { return 0x7F000000u | (b << 16) | (c << 8) | d; }

// A connection from `source` that sends nothing; -1 when it could not be made (within
// `patience`, when one is given).
int SilentConnection(uint16_t port, uint32_t source, std::optional<milliseconds> patience = std::nullopt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The port is picked at connect, never one whose last connection the server still remembers.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    if (patience) {
        timeval tv{static_cast<time_t>(patience->count() / 1000),
                   static_cast<suseconds_t>(patience->count() % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Keeps `count` silent connections from `source` open, each reopened as soon as the server
// closes it, until stopped; counts the connections it opened.
class SilentFlood {
public:
    SilentFlood(uint16_t port, uint32_t source, size_t count) {
        thread_ = std::thread([this, port, source, count] {
            std::vector<int> fds(count, -1);
            while (!stop_) {
                for (int& fd : fds)
                    // A connect the full listen queue does not answer is given up soon, and made again.
                    if (fd < 0 && (fd = SilentConnection(port, source, milliseconds(250))) >= 0) ++opened_;
                std::vector<pollfd> polls;
                for (int fd : fds) polls.push_back({fd, POLLIN, 0});
                if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
                for (size_t i = 0; i < fds.size(); ++i) {
                    char b;
                    if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) && ::recv(fds[i], &b, 1, MSG_DONTWAIT) <= 0) {
                        ::close(fds[i]);
                        fds[i] = -1;
                    }
                }
            }
            for (int fd : fds)
                if (fd >= 0) ::close(fd);
        });
    }
    ~SilentFlood() {
        stop_ = true;
        thread_.join();
    }
    int Opened() const { return opened_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

class ConnectionLimitsTest : public UloServiceFixture {
protected:
    ConnectionLimitsTest() { startInSetUp_ = false; }

    // The refused-login entries and summaries of the event log that name `peer`.
    struct Trace {
        size_t entries = 0;
        size_t summaries = 0;
        size_t summedUp = 0;
    };
    // An empty `peer`: every peer.
    static Trace TraceOf(const std::string& peer) {
        Trace t;
        svc::EventLogContents log;
        if (!svc::ReadEventLog(log)) return t;
        const auto named = [&](const std::string& p) { return peer.empty() || p == peer; };
        for (const auto& r : log.records) {
            if (r.eventId == EVMSG_LOGIN_REFUSED && r.strings.size() == 3 && named(r.strings[1])) ++t.entries;
            if (r.eventId == EVMSG_LOGIN_REFUSALS_SUMMED && r.strings.size() == 2 && named(r.strings[1])) {
                ++t.summaries;
                t.summedUp += std::stoul(r.strings[0]);
            }
        }
        return t;
    }
};

// 25 silent connections from one address, each reopened as soon as it is closed, while
// another address logs in again and again: every login gets in.
TEST_F(ConnectionLimitsTest, SilentConnectionsOfOneAddressKeepNoLoginOfAnotherOut) {
    WriteParameters({{"LoginTimeout", 1}});
    StartService();
    SilentFlood flood(Port(), Loopback(0, 9, 1), 25);
    ASSERT_TRUE(WaitFor([&] { return flood.Opened() >= 25; }));
    int in = 0;
    const int logins = 10;
    const auto began = Clock::now();
    for (int n = 0; n < logins; ++n) {
        TestClient c(Port(), seconds(10), Loopback(0, 9, 2));
        in += c.Login("viewer", "Look").has_value() ? 1 : 0;
        // Spread over more than the silent connections' deadline, so that they are reopened meanwhile.
        std::this_thread::sleep_for(milliseconds(250));
    }
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("%d of %d logins got in over %.1f s; the flood opened %d connections\n", in, logins, took,
                flood.Opened());
    EXPECT_EQ(in, logins);
    EXPECT_GT(flood.Opened(), 25) << "the flood's connections were closed and reopened";
    EXPECT_LE(service_->WaitingConnections(), 3) << "at most three of one address wait";
}

// True when the server has closed `fd` (end of stream or reset), looking without waiting.
bool ClosedNow(int fd) {
    pollfd p{fd, POLLIN, 0};
    char b;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

// Connections waiting for their login are bounded in all: at the bound the one that has
// waited longest gives way to the new one (while they are new, up to twice the bound), one
// address past its own bound has its new one closed, and the sessions logged in are left
// alone.
TEST_F(ConnectionLimitsTest, AtTheBoundTheConnectionWaitingLongestGivesWay) {
    WriteParameters({{"MaxUnauthenticated", 4}, {"MaxUnauthenticatedPerAddress", 2}});
    StartService();
    TestClient admin(Port(), seconds(10), Loopback(0, 8, 9));
    auto session = admin.Login("admin", "Secret");
    ASSERT_TRUE(session);
    std::vector<int> fds;
    // Each of the first eight is taken before the next connects: on a loaded machine the
    // kernel can queue two connections of one client out of their order, and the service
    // rightly counts age from its own accept.
    for (uint8_t a = 1; a <= 5; ++a)
        for (int n = 0; n < 2; ++n) {
            fds.push_back(SilentConnection(Port(), Loopback(0, 8, a)));
            const int taken = static_cast<int>(fds.size());
            if (taken > 8) continue;
            ASSERT_TRUE(WaitFor([&] { return service_->SessionsInUse() - 1 >= taken; })) << taken;
        }
    // Ten silent connections, twice the bound reached: at least the first two gave way,
    // those closed are the oldest, and at most eight wait.
    for (int fd : fds) ASSERT_GE(fd, 0) << "connected";
    ASSERT_TRUE(WaitFor([&] { return ClosedNow(fds[0]) && ClosedNow(fds[1]); })) << "the oldest gave way";
    ASSERT_TRUE(WaitFor([&] {
        const int waiting = service_->SessionsInUse() - 1;
        return waiting >= 4 && waiting <= 8;
    })) << service_->SessionsInUse();
    size_t closed = 0;
    while (closed < fds.size() && ClosedNow(fds[closed])) ++closed;
    for (size_t i = closed; i < fds.size(); ++i) EXPECT_FALSE(ClosedNow(fds[i])) << "not the oldest: " << i;
    EXPECT_GE(closed, 2u);
    EXPECT_LE(closed, 6u);
    TestClient third(Port(), seconds(10), Loopback(0, 8, 5));
    EXPECT_TRUE(third.ClosedByServer()) << "a third waiting connection of one address is closed at once";
    TestClient late(Port(), seconds(10), Loopback(0, 8, 6));
    EXPECT_TRUE(late.Login("viewer", "Look")) << "a login from another address finds room";
    auto reply = admin.Exchange(ca::BuildSessionPacket(ca::RF_NODECNT, *session));
    EXPECT_TRUE(reply && ca::GetU16(*reply, 6) == ca::RS_DONE) << "the logged-in session is served";
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

// A login that has come is no silent connection, however long it waits for its address's
// turn: silent connections of other addresses past the bound do not make it give way, and
// its answer comes once its turn does.
TEST_F(ConnectionLimitsTest, ALoginWaitingForItsTurnDoesNotGiveWayToSilentConnections) {
    WriteParameters({{"MaxUnauthenticated", 2}, {"RefusalsBeforeDelay", 1}, {"LoginDelay", 4000}});
    StartService();
    const uint32_t slowed = Loopback(0, 5, 1);
    {
        TestClient guess(Port(), seconds(10), slowed);
        ASSERT_FALSE(guess.Login("viewer", "wrong"));
    }
    ASSERT_TRUE(WaitFor([&] { return service_->SessionsInUse() == 0; }));
    ca::OpenRequest r;
    r.user.assign({'v', 'i', 'e', 'w', 'e', 'r'});
    r.password.assign({'L', 'o', 'o', 'k'});
    r.kind = ca::SCRAMBLE_PLAIN;
    const auto login = ca::BuildOpenPacket(r);
    TestClient waiting(Port(), seconds(20), slowed);
    ASSERT_TRUE(waiting.Send(login));
    // Older than a connection just accepted, its login read and waiting for its turn.
    std::this_thread::sleep_for(milliseconds(1500));
    std::vector<int> fds;
    for (uint8_t a = 2; a <= 3; ++a) {
        fds.push_back(SilentConnection(Port(), Loopback(0, 5, a)));
        ASSERT_GE(fds.back(), 0);
        // Taken, and no connection gave way to it.
        ASSERT_TRUE(WaitFor([&] { return service_->SessionsInUse() == 1 + int(fds.size()); }))
            << "the silent connection from .5." << int(a) << ": " << service_->SessionsInUse() << " in use";
    }
    auto reply = waiting.Receive(login.size());
    EXPECT_TRUE(reply && ca::GetU16(*reply, 6) == ca::RS_DONE) << "the waiting login gave way";
    for (int fd : fds) ::close(fd);
}

// 19 consoles from 19 addresses that connect and log in at the same moment, on an empty
// server, five times: each time all 19 get in, as they would one by one. With 20 logged in,
// a 21st connection is closed at once.
TEST_F(ConnectionLimitsTest, NineteenConsolesLoggingInTogetherAllGetIn) {
    StartService();
    const int consoles = 19;
    for (int round = 0; round < 5; ++round) {
        // An empty server with its checks at hand, as after a quiet while.
        ASSERT_TRUE(WaitFor([&] { return service_->SessionsInUse() == 0; })) << round;
        ASSERT_TRUE(WaitFor([&] { return service_->LoginChecksLeft() >= uint32_t(consoles); })) << round;
        std::vector<std::unique_ptr<TestClient>> clients(consoles);
        std::atomic<int> in{0};
        std::latch ready(consoles);
        std::vector<std::thread> threads;
        for (int i = 0; i < consoles; ++i) {
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                clients[i] = std::make_unique<TestClient>(Port(), seconds(20), Loopback(0, 7, uint8_t(i + 1)));
                in += clients[i]->Login(i % 2 ? "viewer" : "admin", i % 2 ? "Look" : "Secret").has_value() ? 1 : 0;
            });
        }
        for (auto& t : threads) t.join();
        std::printf("round %d: %d of %d got in\n", round + 1, in.load(), consoles);
        EXPECT_EQ(in.load(), consoles) << "round " << round + 1;
        if (round == 4) {
            TestClient twentieth(Port(), seconds(10), Loopback(0, 7, 20));
            EXPECT_TRUE(twentieth.Login("viewer", "Look"));
            TestClient extra(Port(), seconds(10), Loopback(0, 7, 21));
            EXPECT_TRUE(extra.ClosedByServer()) << "the 21st connection is closed at once";
        }
    }
}

// 25 silent connections from each of several addresses, each reopened as soon as it is
// closed, while a fifth address logs in 30 times: the logins get in, however many
// addresses keep connections waiting.
TEST_F(ConnectionLimitsTest, SilentConnectionsOfManyAddressesKeepNoLoginOut) {
    StartService();
    for (uint8_t addresses : {4, 16}) {
        std::vector<std::unique_ptr<SilentFlood>> floods;
        for (uint8_t a = 1; a <= addresses; ++a)
            floods.push_back(std::make_unique<SilentFlood>(Port(), Loopback(1, addresses, a), 25));
        const auto opened = [&] {
            int n = 0;
            for (const auto& f : floods) n += f->Opened();
            return n;
        };
        const auto holding = [&] { return service_->WaitingConnections() >= 10; };
        // The floods hold the waiting connections at their bound.
        ASSERT_TRUE(WaitFor(
            [&] {
                return holding() && std::all_of(floods.begin(), floods.end(), [](auto& f) { return f->Opened() >= 3; });
            },
            seconds(60)))
            << opened();
        int in = 0;
        const int logins = 30;
        const auto began = Clock::now();
        for (int n = 0; n < logins; ++n) {
            TestClient c(Port(), seconds(10), Loopback(0, 6, 200));
            in += c.Login("viewer", "Look").has_value() ? 1 : 0;
        }
        std::printf("%d addresses: %d of %d logins got in in %.1f s; the floods opened %d connections\n", addresses, in,
                    logins, std::chrono::duration<double>(Clock::now() - began).count(), opened());
        EXPECT_GE(in, logins - 1) << addresses << " addresses";
        EXPECT_TRUE(WaitFor(holding)) << "the floods still hold the waiting connections at their bound";
        floods.clear();
        ASSERT_TRUE(WaitFor([&] { return service_->SessionsInUse() == 0; }, seconds(20)));
    }
}

// A guesser on 20 connections that gives up on each guess after 0.2 s, while the
// administrator logs in from elsewhere: the guesser's checked guesses are paced to one per
// 2 s after its first five (the trace of its refusals counts them), and each of the
// administrator's logins gets in.
TEST_F(ConnectionLimitsTest, AGuesserOnTwentyConnectionsIsPacedAndKeepsTheAdministratorOut) {
    StartService();
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> guessers;
    for (int t = 0; t < 20; ++t) {
        guessers.emplace_back([&] {
            while (!stop) {
                TestClient c(Port(), milliseconds(200), Loopback(0, 9, 3));
                if (!c.Connected()) continue;
                ca::OpenRequest r;
                r.user.assign({'a', 'd', 'm', 'i', 'n'});
                r.password.assign({'g', 'u', 'e', 's', 's'});
                r.kind = ca::SCRAMBLE_PLAIN;
                // A reply within 0.2 s tells the guesser whether it was right.
                if (c.Exchange(ca::BuildOpenPacket(r))) ++answered;
                else std::this_thread::sleep_for(milliseconds(5));  // closed at once or gave up
            }
        });
    }
    const auto began = Clock::now();
    int in = 0;
    const int logins = 5;
    for (int n = 0; n < logins; ++n) {
        TestClient c(Port(), seconds(10), Loopback(0, 9, 4));
        in += c.Login("admin", "Secret").has_value() ? 1 : 0;
        std::this_thread::sleep_for(milliseconds(800));
    }
    stop = true;
    for (auto& t : guessers) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    StopService();  // writes what is left to sum up
    // The guesses whose password was checked: every one of them left its trace.
    const Trace trace = TraceOf("127.0.9.3");
    const size_t checked = trace.entries + trace.summedUp;
    std::printf(
        "the guesser had %zu guesses checked in %.1f s (%.2f a second), %d answered within 0.2 s; "
        "%d of %d logins got in\n",
        checked, took, checked / took, answered.load(), in, logins);
    EXPECT_EQ(in, logins);
    // Five free refusals (and two more of the address's three connections checked at the
    // same time), then one per 2 s.
    EXPECT_LE(checked, 5 + 2 + static_cast<size_t>(took / 2) + 1);
    EXPECT_GE(checked, 5u) << "the guesser was at work";
}

// A console that vanished without closing its connection: the keep-alive probes find it
// gone and its session ends; a live idle session stays.
TEST_F(ConnectionLimitsTest, AVanishedPeersSessionIsFreedAndAnIdleOneStays) {
    WriteParameters({{"KeepAliveTime", 1}, {"KeepAliveInterval", 1}, {"KeepAliveProbes", 2}});
    StartService();
    TestClient idle(Port(), seconds(10));
    auto idleSession = idle.Login("viewer", "Look");
    ASSERT_TRUE(idleSession);
    {
        TestClient gone(Port(), seconds(10));
        ASSERT_TRUE(gone.Login("admin", "Secret"));
        ASSERT_EQ(service_->LoggedInSessions(), 2);
        // Repair mode: the socket goes without a word to the server, as with a crashed
        // machine; the probes are then answered with a reset.
        const int on = 1;
        ASSERT_EQ(::setsockopt(gone.Fd(), IPPROTO_TCP, TCP_REPAIR, &on, sizeof on), 0) << std::strerror(errno);
    }
    EXPECT_TRUE(WaitFor([&] { return service_->LoggedInSessions() == 1; }, seconds(15)))
        << "the vanished peer still holds its session";
    std::this_thread::sleep_for(seconds(3));
    auto reply = idle.Exchange(ca::BuildSessionPacket(ca::RF_NODECNT, *idleSession));
    EXPECT_TRUE(reply && ca::GetU16(*reply, 6) == ca::RS_DONE) << "the idle session, probed and alive, is served";
}

// A user whose hash costs one round, so that thousands of checks are quick.
void AddCheapUser() {
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    auto cheap = HashPassword("Cheap", 1);
    ASSERT_TRUE(cheap);
    ASSERT_EQ(key.SetValue("user_2", reg::RegValue::Sz("cheap")), reg::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("passwd_2", reg::RegValue::Sz(*cheap)), reg::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("access_2", reg::RegValue::Dword(1)), reg::ERROR_SUCCESS);
}

// One wrong guess as the cheap user from `source`: true when it was refused (a connection
// closed before its login was answered is none).
bool RefusedGuess(uint16_t port, uint32_t source) {
    ca::OpenRequest r;
    r.user.assign({'c', 'h', 'e', 'a', 'p'});
    r.password.assign({'w', 'r', 'o', 'n', 'g'});
    r.kind = ca::SCRAMBLE_PLAIN;
    TestClient c(port, seconds(10), source);
    auto reply = c.Exchange(ca::BuildOpenPacket(r));
    return reply && ca::GetU16(*reply, 6) == ca::RS_REFUSED;
}

// 2,000 addresses guessing five times each: the server checks no more passwords than its
// pace allows (the rest are refused unchecked), writes its bound of refusals in full for the
// whole server, and sums up the rest, so that the entries and the summaries account for
// every refusal.
TEST_F(ConnectionLimitsTest, AStormFromTwoThousandAddressesIsBoundedForTheWholeServer) {
    AddCheapUser();
    // One summary interval for the whole storm; an unchecked refusal answered at once.
    WriteParameters({{"LoginDelay", 0}, {"RefusalSummaryInterval", 3600}});
    StartService();
    const int addresses = 2000, guesses = 5, threads = 16;
    std::atomic<int> refused{0};
    const auto began = Clock::now();
    const auto deadline = began + seconds(240);
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t) {
        clients.emplace_back([&, t] {
            for (int a = t; a < addresses; a += threads) {
                const uint32_t source = Loopback(uint8_t(10 + a / 250), uint8_t(a % 250), 1);
                for (int g = 0; g < guesses && Clock::now() < deadline;)
                    if (RefusedGuess(Port(), source)) ++g, ++refused;
            }
        });
    }
    for (auto& t : clients) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    const uint64_t checks = service_->LoginChecks();
    StopService();  // writes what is left to sum up
    const Trace trace = TraceOf("");
    std::printf("%d refusals in %.1f s, %llu passwords checked: %zu entries, %zu summaries of %zu\n", refused.load(),
                took, static_cast<unsigned long long>(checks), trace.entries, trace.summaries, trace.summedUp);
    ASSERT_EQ(refused.load(), addresses * guesses);
    EXPECT_EQ(trace.entries, 20u) << "the server's entries in full for one interval";
    EXPECT_GE(trace.summaries, 1u);
    EXPECT_LE(trace.summaries, 20u + 1u);
    EXPECT_EQ(trace.entries + trace.summedUp, size_t(addresses * guesses)) << "every refusal is accounted for";
    // 20 a second and 20 at once, however many addresses ask.
    EXPECT_LE(checks, static_cast<uint64_t>(20 * took) + 20);
    EXPECT_LT(checks, uint64_t(addresses * guesses));
}

// 1,000 refused logins of one address: five entries in full, then summaries once a second
// (the interval set short), which together account for every refusal.
TEST_F(ConnectionLimitsTest, AThousandRefusalsLeaveABoundedTraceThatAccountsForEach) {
    AddCheapUser();
    WriteParameters({{"LoginDelay", 0}, {"RefusalSummaryInterval", 1}});
    StartService();
    std::atomic<int> refused{0};
    const int total = 1000;
    const auto began = Clock::now();
    const auto deadline = began + seconds(60);
    std::vector<std::thread> clients;
    // What the service thread does once a second, done more often: summaries still come
    // once an interval.
    std::atomic<bool> done{false};
    std::thread flusher([&] {
        while (!done) {
            service_->FlushLoginRefusals();
            std::this_thread::sleep_for(milliseconds(100));
        }
    });
    for (int t = 0; t < 3; ++t) {
        clients.emplace_back([&] {
            ca::OpenRequest r;
            r.user.assign({'c', 'h', 'e', 'a', 'p'});
            r.password.assign({'w', 'r', 'o', 'n', 'g'});
            r.kind = ca::SCRAMBLE_PLAIN;
            const auto packet = ca::BuildOpenPacket(r);
            while (Clock::now() < deadline) {
                if (refused.fetch_add(1) >= total) {
                    refused.fetch_sub(1);
                    return;
                }
                // A connection closed at once (the address's last ones not yet gone) is no refusal.
                TestClient c(Port(), seconds(10), Loopback(0, 9, 5));
                auto reply = c.Exchange(packet);
                if (!reply || ca::GetU16(*reply, 6) != ca::RS_REFUSED) refused.fetch_sub(1);
            }
        });
    }
    for (auto& t : clients) t.join();
    done = true;
    flusher.join();
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    StopService();  // writes what is left to sum up
    const Trace trace = TraceOf("127.0.9.5");
    std::printf("%d refusals in %.1f s: %zu entries, %zu summaries of %zu\n", refused.load(), took, trace.entries,
                trace.summaries, trace.summedUp);
    ASSERT_EQ(refused.load(), total);
    EXPECT_EQ(trace.entries, 5u);
    EXPECT_EQ(trace.entries + trace.summedUp, size_t(total)) << "every refusal is accounted for";
    EXPECT_LE(trace.summaries, static_cast<size_t>(took) + 2) << "at most one summary a second";
}

}  // namespace
}  // namespace dolvane::testing
