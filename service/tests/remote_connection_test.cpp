// The stream framing's deadlines, over a socket pair with short deadlines: silent and
// stalled connections are closed, a logged-in connection idle between packets is not.

#include "service/remote_connection.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "access/byte_order.h"
#include "access/remote_packet.h"
#include "scripted_backend.h"

namespace dolvane {
namespace {

namespace ca = ctrlaccess;
using namespace std::chrono_literals;
using testing::ScriptedBackend;

constexpr uint16_t kWord = 0x11;
constexpr ConnectionDeadlines kShort{300ms, 300ms};
// The bound of every wait of these tests: far beyond the deadlines.
constexpr auto kBound = 10s;

// ServeConnection on one end of a socket pair, on a thread of its own.
class Served {
public:
    explicit Served(ConnectionDeadlines deadlines) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        server_ = fds[0];
        client_ = fds[1];
        backend_.users["admin"] = {"pw", ca::LEVEL_FULL};
        session_.sessionWord = kWord;
        done_ = std::async(std::launch::async, [this, deadlines] {
            ServeConnection(
                server_, session_, backend_, [this] { return stop_.load(); }, deadlines);
            ::shutdown(server_, SHUT_RDWR);
        });
    }
    ~Served() {
        stop_ = true;
        ::shutdown(server_, SHUT_RDWR);
        done_.wait();
        ::close(server_);
        ::close(client_);
    }
    bool Send(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX) {
        to = std::min(to, bytes.size());
        return ::send(client_, bytes.data() + from, to - from, MSG_NOSIGNAL) == static_cast<ssize_t>(to - from);
    }
    // The reply to a packet of `size` bytes, within the bound.
    std::optional<std::vector<uint8_t>> Reply(size_t size) {
        std::vector<uint8_t> out(size);
        size_t got = 0;
        while (got < size) {
            pollfd fd{client_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) != 1) return std::nullopt;
            const ssize_t n = ::recv(client_, out.data() + got, size - got, 0);
            if (n <= 0) return std::nullopt;
            got += static_cast<size_t>(n);
        }
        return out;
    }
    bool Login() {
        ca::OpenRequest r;
        r.user = {'a', 'd', 'm', 'i', 'n'};
        r.password = {'p', 'w'};
        auto p = ca::BuildOpenPacket(r);
        if (!Send(p)) return false;
        auto reply = Reply(p.size());
        return reply && ca::GetU16(*reply, 6) == ca::RS_DONE;
    }
    // Whether the server ended the connection within the bound.
    bool Ended() { return done_.wait_for(kBound) == std::future_status::ready; }
    bool EndedWithin(std::chrono::milliseconds t) { return done_.wait_for(t) == std::future_status::ready; }
    int Client() const { return client_; }

private:
    int server_ = -1, client_ = -1;
    ScriptedBackend backend_;
    RemoteSession session_;
    std::atomic<bool> stop_{false};
    std::future<void> done_;
};

std::vector<uint8_t> CountPacket() { return ca::BuildSessionPacket(ca::RF_NODECNT, kWord); }

TEST(ConnectionDeadlines, StalledConnectionsAreClosed) {
    struct Case {
        const char* what;
        bool login;
        std::function<void(Served&)> act;
    };
    const std::vector<Case> cases = {
        {"silent from the start", false, [](Served&) {}},
        {"half a header before the login", false, [](Served& s) { s.Send(CountPacket(), 0, 30); }},
        {"half a header after the login", true, [](Served& s) { s.Send(CountPacket(), 0, 30); }},
        {"a whole header, the packet's last byte missing", true,
         [](Served& s) {
             auto p = ca::BuildSessionPacket(ca::RF_NODECNT, kWord);
             p.resize(80);
             ca::PutU16(p, 0, 80);
             s.Send(p, 0, 79);
         }},
    };
    for (const auto& c : cases) {
        Served s(kShort);
        if (c.login) {
            ASSERT_TRUE(s.Login()) << c.what;
        }
        c.act(s);
        EXPECT_TRUE(s.Ended()) << c.what;
    }
}

TEST(ConnectionDeadlines, AnsweredPacketsDoNotStretchTheLoginDeadline) {
    Served s(kShort);
    auto p = CountPacket();
    ca::PutU16(p, 4, 4);  // an unknown request: answered with status 1, no login needed
    // Ten times the deadline of packets, one every 25 ms: the server must end it meanwhile.
    bool ended = false;
    for (int i = 0; i < 120 && !ended; ++i) {
        ended = s.EndedWithin(25ms) || !s.Send(p) || !s.Reply(p.size());
    }
    EXPECT_TRUE(ended);
}

TEST(ConnectionDeadlines, AClientThatTakesNoRepliesCannotHoldOffTheLoginDeadline) {
    Served s(kShort);
    // Packets of the largest size, answered with status 1, until the socket pair's buffers are
    // full and the server's send waits; the client reads nothing.
    std::vector<uint8_t> p(ca::REMOTE_MAX_PACKET, 0);
    ca::PutU16(p, 0, static_cast<uint16_t>(p.size()));
    ca::PutU16(p, 2, ca::REMOTE_MAGIC);
    ca::PutU16(p, 4, 4);
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i) {
            pollfd fd{s.Client(), POLLOUT, 0};
            if (::poll(&fd, 1, 2000) != 1 || !s.Send(p)) break;
        }
    });
    EXPECT_TRUE(s.Ended());
    ::shutdown(s.Client(), SHUT_WR);
    sender.join();
}

TEST(ConnectionDeadlines, ALoggedInConnectionMayIdleAndSendSlowly) {
    Served s(kShort);
    ASSERT_TRUE(s.Login());
    // Idle for several times the deadlines, then one packet.
    EXPECT_FALSE(s.EndedWithin(4 * kShort.login));
    auto p = CountPacket();
    ASSERT_TRUE(s.Send(p));
    auto reply = s.Reply(p.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(ca::GetU16(*reply, 6), ca::RS_DONE);
    // A packet in three pieces, all of it well within its deadline.
    ASSERT_TRUE(s.Send(p, 0, 7));
    ASSERT_TRUE(s.Send(p, 7, 40));
    ASSERT_TRUE(s.Send(p, 40));
    reply = s.Reply(p.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(ca::GetU16(*reply, 6), ca::RS_DONE);
    EXPECT_FALSE(s.EndedWithin(50ms));
}

}  // namespace
}  // namespace dolvane
