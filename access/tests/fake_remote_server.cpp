/*
 * Runs a small TCP server on a thread of its own so that client code can be tested over a real
 * socket. The constructor binds and starts Run, which accepts a connection and hands it to
 * ServeConnection; that reads a packet, stores it, asks the handler for an answer and sends it.
 * The test's thread shares the handler and the stored requests through one mutex, and the flags
 * and counter as atomics. The destructor sets the stop flag and joins the thread before it closes
 * the listening socket.
 */
#include "fake_remote_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "access/byte_order.h"
#include "access/remote_packet.h"

namespace ctrlaccess::testing {

namespace {

// Bounds how long a wait can overlook the stop flag, and so how long the destructor may block in
// join.
constexpr int kPollMs = 50;

// Reads exactly `size` bytes unless the peer closes or the server stops: false then.
bool ReadExactly(int fd, uint8_t* data, size_t size, const std::atomic<bool>& stop, bool& closed) {
    size_t got = 0;
    while (got < size) {
        if (stop) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n <= 0) {
            closed = true;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeRemoteServer::FakeRemoteServer() : handler_(&FakeRemoteServer::Serve) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port in the address is 0, so the system picks a free one; getsockname then writes the
    // chosen port back into the same structure.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

FakeRemoteServer::~FakeRemoteServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void FakeRemoteServer::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<std::vector<uint8_t>> FakeRemoteServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t FakeRemoteServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool FakeRemoteServer::WaitClientClosed() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!clientClosed_) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void FakeRemoteServer::Run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Reset before the counter goes up, so a test that has seen the new connection counted
        // cannot read the flag left by the previous one.
        clientClosed_ = false;
        ++connections_;
        ServeConnection(fd);
        ::close(fd);
    }
}

void FakeRemoteServer::ServeConnection(int fd) {
    for (;;) {
        std::vector<uint8_t> packet(4);
        bool closed = false;
        if (!ReadExactly(fd, packet.data(), 4, stop_, closed)) break;
        const size_t length = GetU16(packet, 0);
        // The length counts the whole packet, including the 4 bytes already read. This check has
        // to come before the subtraction below, which would wrap for a length under 4.
        if (length < REMOTE_MIN_PACKET) break;
        packet.resize(length);
        if (!ReadExactly(fd, packet.data() + 4, length - 4, stop_, closed)) break;
        Answer answer;
        {
            // The handler runs with the mutex held, so it must not call Requests, RequestCount or
            // SetHandler on this server: the mutex is not recursive.
            std::lock_guard lock(mutex_);
            requests_.push_back(packet);
            answer = handler_(packet);
        }
        if (!answer.bytes.empty() && ::send(fd, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL) !=
                                         static_cast<ssize_t>(answer.bytes.size()))
            break;
        // Leaves clientClosed_ false, because here the server ends the connection and not the
        // client.
        if (answer.close) return;
    }
    // Either the client ended the connection or the server stops.
    clientClosed_ = !stop_;
}

FakeRemoteServer::Answer FakeRemoteServer::Serve(const std::vector<uint8_t>& request) {
    Answer a{request, false};
    std::vector<uint8_t>& r = a.bytes;
    switch (GetU16(r, 4)) {
        case RF_OPEN:
            PutU16(r, 12, LEVEL_FULL);
            PutU16(r, 14, 0x4242);
            break;
        case RF_NODECNT: r[14] = 2; break;
        // The last byte of the packet keeps the value the client sent.
        case RF_REQUEST: std::fill(r.begin() + REMOTE_HEADER_SIZE, r.end() - 1, uint8_t{0xA5}); break;
        case RF_CLOSE: a.close = true; break;
        default: break;
    }
    return a;
}

}  // namespace ctrlaccess::testing
