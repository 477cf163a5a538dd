/*
 * Opens TCP and SPX streams and IPX datagram sockets on top of POSIX sockets, and reports errors
 * as Winsock codes. Addresses travel as SocketAddress byte arrays, which the functions at the top
 * build and take apart. ConnectStream chooses the protocol by system kind, and both kinds of
 * stream end up as a TcpStream around a connected descriptor. OpenIpxDatagram loads the IPX
 * settings and wraps a datagram socket with them.
 */
#include "access/net_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "access/byte_order.h"
#include "access/winsock_errors.h"
#include "platform/net/ipx_socket.h"

namespace ctrlaccess {

SocketAddress TcpSocketAddress(uint32_t ipv4HostOrder, uint16_t portHostOrder) {
    SocketAddress a{};
    PutU16(a, ADDRESS_FAMILY_AT, ADDRESS_FAMILY_INET);
    // Port and address are stored high byte first, whatever the machine's byte order. Port 11798
    // is 0x2E16 and gives 0x2E, 0x16; address 0x7F000002 gives 0x7F, 0, 0, 2.
    a[TCP_ADDRESS_PORT_AT] = static_cast<uint8_t>(portHostOrder >> 8);
    a[TCP_ADDRESS_PORT_AT + 1] = static_cast<uint8_t>(portHostOrder);
    for (size_t i = 0; i < 4; ++i) a[TCP_ADDRESS_IPV4_AT + i] = static_cast<uint8_t>(ipv4HostOrder >> (24 - 8 * i));
    return a;
}

uint32_t TcpAddressOf(const SocketAddress& a) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | a[TCP_ADDRESS_IPV4_AT + i];
    return v;
}

uint16_t TcpPortOf(const SocketAddress& a) {
    return static_cast<uint16_t>((a[TCP_ADDRESS_PORT_AT] << 8) | a[TCP_ADDRESS_PORT_AT + 1]);
}

SocketAddress IpxSocketAddress(const IpxNetworkBytes& network, const IpxNodeBytes& node, uint16_t socket) {
    SocketAddress a{};
    PutU16(a, ADDRESS_FAMILY_AT, ADDRESS_FAMILY_IPX);
    std::copy(network.begin(), network.end(), a.begin() + IPX_ADDRESS_NETWORK_AT);
    std::copy(node.begin(), node.end(), a.begin() + IPX_ADDRESS_NODE_AT);
    SetIpxSocket(a, socket);
    return a;
}

uint16_t IpxSocketOf(const SocketAddress& a) {
    return static_cast<uint16_t>((a[IPX_ADDRESS_SOCKET_AT] << 8) | a[IPX_ADDRESS_SOCKET_AT + 1]);
}

void SetIpxSocket(SocketAddress& a, uint16_t socket) {
    a[IPX_ADDRESS_SOCKET_AT] = static_cast<uint8_t>(socket >> 8);
    a[IPX_ADDRESS_SOCKET_AT + 1] = static_cast<uint8_t>(socket);
}

namespace {

// Owns the descriptor and closes it on destruction; copying is disabled because two owners would
// close it twice. It serves SPX connections as well.
class TcpStream : public NetStream {
public:
    explicit TcpStream(int fd) : fd_(fd) {}
    ~TcpStream() override { ::close(fd_); }
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    NetIo Send(std::span<const uint8_t> bytes) override {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that could end the process. The returned count may be smaller than the request, so the
        // caller has to send the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) return {0, WinsockError(errno)};
        return {static_cast<size_t>(n), 0};
    }
    NetIo Receive(std::span<uint8_t> bytes) override {
        ssize_t n;
        // A signal that interrupts the wait is no error, so the receive starts again. A result of
        // 0 bytes with error 0 for a non-empty buffer means that the peer has closed its side.
        do {
            n = ::recv(fd_, bytes.data(), bytes.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return {0, WinsockError(errno)};
        return {static_cast<size_t>(n), 0};
    }

private:
    int fd_;
};

platform::net::IpxAddress IpxOf(const SocketAddress& a) {
    platform::net::IpxAddress ipx;
    std::copy_n(a.begin() + IPX_ADDRESS_NETWORK_AT, ipx.network.size(), ipx.network.begin());
    std::copy_n(a.begin() + IPX_ADDRESS_NODE_AT, ipx.node.size(), ipx.node.begin());
    ipx.socket = IpxSocketOf(a);
    return ipx;
}

// Whatever keeps the settings from loading is reported as WSAENETDOWN, and the reason text is
// dropped. On success `error` is not touched, so the callers set it themselves.
std::optional<platform::net::IpxSettings> IpxSettingsOrError(int& error) {
    std::string why;
    auto settings = platform::net::LoadIpxSettings(why);
    if (!settings) error = WSAENETDOWN;
    return settings;
}

class IpxDatagram : public NetDatagram {
public:
    explicit IpxDatagram(platform::net::IpxSettings settings) : socket_(std::move(settings)) {}
    int Bind(uint16_t socket) override { return Mapped(socket_.Bind(socket)); }
    void SetPacketType(uint8_t type) override { socket_.SetPacketType(type); }
    void SetBroadcast(bool on) override { socket_.SetBroadcast(on); }
    int SendTo(const SocketAddress& to, std::span<const uint8_t> bytes) override {
        return Mapped(socket_.SendTo(IpxOf(to), bytes));
    }
    NetIo ReceiveFrom(std::span<uint8_t> bytes, SocketAddress& from, std::chrono::milliseconds wait) override {
        const platform::net::IpxReceived r = socket_.ReceiveFrom(bytes, wait);
        // The sender is filled in even when the receive failed, so `from` means something only if
        // the returned error is 0.
        from = IpxSocketAddress(r.from.network, r.from.node, r.from.socket);
        return {r.bytes, Mapped(r.error)};
    }

private:
    // 0 means success and is kept out of the error mapping.
    static int Mapped(int error) { return error == 0 ? 0 : WinsockError(error); }
    platform::net::IpxDatagramSocket socket_;
};

// Without these limits a silent peer could block a stream forever. A wait that runs out appears as
// a failed send or receive.
void BoundWaits(int fd) {
    const timeval wait{static_cast<time_t>(STREAM_WAIT_LIMIT.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);  // bounds connect as well
}

std::unique_ptr<NetStream> ConnectSpx(const SocketAddress& address, int& error) {
    const auto settings = IpxSettingsOrError(error);
    if (!settings) return nullptr;
    const int fd = platform::net::ConnectSpx(*settings, IpxOf(address), error);
    if (fd < 0) {
        error = WinsockError(error);
        return nullptr;
    }
    // The connection already exists here, so the limits cover sending and receiving but not the
    // SPX connect itself.
    BoundWaits(fd);
    error = 0;
    return std::make_unique<TcpStream>(fd);
}

std::unique_ptr<NetStream> ConnectTcp(const SocketAddress& address, int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = WinsockError(errno);
        return nullptr;
    }
    // The protocol's packets are small and strictly alternate: no coalescing delay.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // This has to come before connect, or the send limit would not apply to it.
    BoundWaits(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TcpPortOf(address));
    to.sin_addr.s_addr = htonl(TcpAddressOf(address));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // errno is saved before close, which may overwrite it.
        error = WinsockError(errno);
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return std::make_unique<TcpStream>(fd);
}

}  // namespace

// A null result always comes with a Winsock code in `error`; a stream comes with 0. A kind other
// than TCP or IPX is refused without opening a socket.
std::unique_ptr<NetStream> ConnectStream(int32_t kind, const SocketAddress& address, int& error) {
    if (kind == SYSTEM_KIND_TCP) return ConnectTcp(address, error);
    if (kind == SYSTEM_KIND_IPX) return ConnectSpx(address, error);
    error = WSAEAFNOSUPPORT;
    return nullptr;
}

// The socket is not bound yet; that is left to the caller through Bind.
std::unique_ptr<NetDatagram> OpenIpxDatagram(int& error) {
    auto settings = IpxSettingsOrError(error);
    if (!settings) return nullptr;
    error = 0;
    return std::make_unique<IpxDatagram>(std::move(*settings));
}

}  // namespace ctrlaccess
