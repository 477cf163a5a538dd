#include "access/net_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "access/winsock_errors.h"

namespace ctrlaccess {

SocketAddress TcpSocketAddress(uint32_t ipv4HostOrder, uint16_t portHostOrder) {
    SocketAddress a{};
    a[0] = static_cast<uint8_t>(ADDRESS_FAMILY_INET);
    a[1] = static_cast<uint8_t>(ADDRESS_FAMILY_INET >> 8);
    a[2] = static_cast<uint8_t>(portHostOrder >> 8);
    a[3] = static_cast<uint8_t>(portHostOrder);
    for (int i = 0; i < 4; ++i) a[4 + i] = static_cast<uint8_t>(ipv4HostOrder >> (24 - 8 * i));
    return a;
}

uint32_t TcpAddressOf(const SocketAddress& a) {
    return (static_cast<uint32_t>(a[4]) << 24) | (static_cast<uint32_t>(a[5]) << 16) |
           (static_cast<uint32_t>(a[6]) << 8) | a[7];
}

uint16_t TcpPortOf(const SocketAddress& a) { return static_cast<uint16_t>((a[2] << 8) | a[3]); }

namespace {

class TcpStream : public NetStream {
public:
    explicit TcpStream(int fd) : fd_(fd) {}
    ~TcpStream() override { ::close(fd_); }
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    NetIo Send(std::span<const uint8_t> bytes) override {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) return {0, WinsockError(errno)};
        return {static_cast<size_t>(n), 0};
    }
    NetIo Receive(std::span<uint8_t> bytes) override {
        ssize_t n;
        do {
            n = ::recv(fd_, bytes.data(), bytes.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return {0, WinsockError(errno)};
        return {static_cast<size_t>(n), 0};
    }

private:
    int fd_;
};

std::unique_ptr<NetStream> ConnectTcp(const SocketAddress& address, int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = WinsockError(errno);
        return nullptr;
    }
    // The protocol's packets are small and strictly alternate: no coalescing delay.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval wait{static_cast<time_t>(STREAM_WAIT_LIMIT.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);  // bounds connect as well
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TcpPortOf(address));
    to.sin_addr.s_addr = htonl(TcpAddressOf(address));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = WinsockError(errno);
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return std::make_unique<TcpStream>(fd);
}

}  // namespace

std::unique_ptr<NetStream> ConnectStream(int32_t kind, const SocketAddress& address, int& error) {
    if (kind == SYSTEM_KIND_TCP) return ConnectTcp(address, error);
    // SPX II streams need the IPX network, which this build does not carry.
    error = WSAEAFNOSUPPORT;
    return nullptr;
}

}  // namespace ctrlaccess
