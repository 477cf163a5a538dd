/*
 * Answers the discovery and connect pings on one thread, accepts SPX connections on a second, and
 * gives each connection a relay thread that copies bytes to and from a TCP target. The connect
 * answer tells the client which SPX socket to use, so the listener must be open before pings are
 * served. All threads watch one stop flag between bounded waits; Stop joins the acceptor before
 * the relays, so that no relay can be added while they are collected.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/e2e/ipx/responders.h"

namespace ipx_test {

namespace pn = platform::net;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kPingSocket = 0x68B2;
constexpr std::array<uint8_t, 10> kDiscover = {'Z', 'O', 'Z', 'U', 'V', 'I', 'g', 'n', 'i', 'P'};
constexpr std::array<uint8_t, 10> kConnect = {'Z', 'O', 'Z', 'U', 'V', 'I', 0, 0, 0, 0};
// A stream that carries nothing for this long is dropped.
constexpr auto kIdleLimit = 120s;

// Takes host order and returns a descriptor the caller must close, or -1. On Linux the send
// timeout also bounds connect, so an unreachable target holds up a relay, and with it Stop, for
// about 10 seconds at most.
int ConnectTarget(uint32_t address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Moves what is readable on `from` to `to`; false when the stream ended.
bool Pass(int from, int to) {
    uint8_t buffer[4096];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero means that the peer closed. With MSG_DONTWAIT an empty socket gives EAGAIN, which is no
    // end of the stream.
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    for (ssize_t at = 0; at < n;) {
        // A send may take part of the data, so the loop goes on from `at`. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t sent = ::send(to, buffer + at, static_cast<size_t>(n - at), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += sent;
    }
    return true;
}

}  // namespace

RemoteAccessResponder::RemoteAccessResponder(pn::IpxSettings settings, RemoteAccessOptions options)
    : options_(options), ping_(settings), listener_(settings) {}

int RemoteAccessResponder::Start() {
    if (const int e = ping_.Bind(kPingSocket); e != 0) return e;
    if (const int e = listener_.Listen(options_.spxSocket); e != 0) return e;
    ping_.SetPacketType(4);
    pingThread_ = std::thread([this] { PingLoop(); });
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return 0;
}

void RemoteAccessResponder::Stop() {
    stop_ = true;
    if (pingThread_.joinable()) pingThread_.join();
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> relays;
    {
        // The list is taken out under the lock and joined outside it, so the mutex is not held
        // while relays finish.
        std::lock_guard lock(mutex_);
        relays.swap(relays_);
    }
    for (std::thread& t : relays) t.join();
}

// The two byte orders differ: status 3 is sent as 03 00, low byte first, but socket 0x4001 as 40
// 01, high byte first.
std::vector<uint8_t> RemoteAccessResponder::AnswerPing(std::span<const uint8_t> ping) const {
    if (ping.size() != 10) return {};
    if (std::equal(kDiscover.begin(), kDiscover.end(), ping.begin()))
        return {options_.discoverAnswer.begin(), options_.discoverAnswer.end()};
    if (!std::equal(kConnect.begin(), kConnect.end(), ping.begin())) return {};
    const uint16_t socket = SpxSocket();
    return {'H',
            'U',
            'U',
            'Z',
            'W',
            'I',
            static_cast<uint8_t>(options_.status),
            static_cast<uint8_t>(options_.status >> 8),
            static_cast<uint8_t>(socket >> 8),
            static_cast<uint8_t>(socket)};
}

void RemoteAccessResponder::PingLoop() {
    std::vector<uint8_t> buffer(pn::IPX_MAX_DATA);
    while (!stop_) {
        const pn::IpxReceived got = ping_.ReceiveFrom(buffer, 50ms);
        if (got.error != 0) continue;
        const std::vector<uint8_t> answer = AnswerPing({buffer.data(), got.bytes});
        if (!answer.empty()) ping_.SendTo(got.from, answer);
    }
}

void RemoteAccessResponder::AcceptLoop() {
    while (!stop_) {
        pn::IpxAddress peer;
        int error = 0;
        const int spx = listener_.Accept(50ms, peer, error);
        if (spx < 0) continue;
        std::lock_guard lock(mutex_);
        // The relay thread now owns spx and closes it. Threads that have finished stay in the list
        // until Stop joins them.
        relays_.emplace_back([this, spx] { Relay(spx); });
    }
}

void RemoteAccessResponder::Relay(int spx) {
    const int tcp = ConnectTarget(options_.targetAddress, options_.targetPort);
    auto idleSince = std::chrono::steady_clock::now();
    // A failed connect skips the loop, and the SPX stream is closed straight away.
    while (tcp >= 0 && !stop_ && std::chrono::steady_clock::now() - idleSince < kIdleLimit) {
        pollfd p[2] = {{spx, POLLIN, 0}, {tcp, POLLIN, 0}};
        const int n = ::poll(p, 2, 50);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        idleSince = std::chrono::steady_clock::now();
        // Hang-ups and errors also lead to a read, which lets Pass see the end; ignored, they
        // would make poll return at once again and again. When either side ends, both are closed.
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Pass(spx, tcp)) break;
        if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) && !Pass(tcp, spx)) break;
    }
    if (tcp >= 0) ::close(tcp);
    ::close(spx);
}

}  // namespace ipx_test
