#pragma once
// The small socket interface the sockets transport speaks through: a system's socket
// address as the transport keeps it, and a connected stream. Over TCP/IP it is the
// system's BSD sockets; every failure is a Windows Sockets error number.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ctrlaccess {

// Kinds of system.
inline constexpr int32_t SYSTEM_KIND_TCP = 0;
inline constexpr int32_t SYSTEM_KIND_IPX = 1;

// 16 bytes in the layout of the platform's socket address of the kind. TCP/IP: u16 family
// 2, the port in network order at 2-3, the IPv4 address at 4-7, zeros. IPX: u16 family 6,
// the network at 2-5, the node at 6-11, the socket number in network order at 12-13, zeros.
inline constexpr size_t SOCKET_ADDRESS_SIZE = 16;
using SocketAddress = std::array<uint8_t, SOCKET_ADDRESS_SIZE>;
inline constexpr uint16_t ADDRESS_FAMILY_INET = 2;
inline constexpr uint16_t ADDRESS_FAMILY_IPX = 6;
inline constexpr size_t ADDRESS_FAMILY_AT = 0;
inline constexpr size_t TCP_ADDRESS_PORT_AT = 2;
inline constexpr size_t TCP_ADDRESS_IPV4_AT = 4;
inline constexpr size_t IPX_ADDRESS_NETWORK_AT = 2;
inline constexpr size_t IPX_ADDRESS_NODE_AT = 6;
inline constexpr size_t IPX_ADDRESS_SOCKET_AT = 12;
using IpxNetworkBytes = std::array<uint8_t, 4>;
using IpxNodeBytes = std::array<uint8_t, 6>;

SocketAddress TcpSocketAddress(uint32_t ipv4HostOrder, uint16_t portHostOrder);
uint32_t TcpAddressOf(const SocketAddress& address);  // host order
uint16_t TcpPortOf(const SocketAddress& address);     // host order
SocketAddress IpxSocketAddress(const IpxNetworkBytes& network, const IpxNodeBytes& node, uint16_t socketHostOrder);
uint16_t IpxSocketOf(const SocketAddress& address);  // host order
void SetIpxSocket(SocketAddress& address, uint16_t socketHostOrder);

// The outcome of one send or receive: bytes moved, or a Windows Sockets error. A receive
// of 0 bytes without an error means the peer closed the stream.
struct NetIo {
    size_t bytes = 0;
    int error = 0;
};

class NetStream {
public:
    virtual ~NetStream() = default;
    // One send call: some of `bytes` may remain.
    virtual NetIo Send(std::span<const uint8_t> bytes) = 0;
    // One receive call, at most `bytes.size()`.
    virtual NetIo Receive(std::span<uint8_t> bytes) = 0;
};

// An IPX datagram socket of this machine's network settings. Every failure is a Windows
// Sockets error number.
class NetDatagram {
public:
    virtual ~NetDatagram() = default;
    virtual int Bind(uint16_t socketHostOrder) = 0;  // 0: any free number
    virtual void SetPacketType(uint8_t type) = 0;
    virtual void SetBroadcast(bool on) = 0;
    virtual int SendTo(const SocketAddress& to, std::span<const uint8_t> bytes) = 0;
    // The next datagram within `wait`; WSAETIMEDOUT when none came.
    virtual NetIo ReceiveFrom(std::span<uint8_t> bytes, SocketAddress& from, std::chrono::milliseconds wait) = 0;
};

// nullptr with `error` set when the machine's IPX settings cannot be read.
std::unique_ptr<NetDatagram> OpenIpxDatagram(int& error);

// No call waits longer for the peer than this.
inline constexpr std::chrono::seconds STREAM_WAIT_LIMIT{60};

// A stream connected to `address` of `kind`; nullptr with `error` set on failure.
std::unique_ptr<NetStream> ConnectStream(int32_t kind, const SocketAddress& address, int& error);

}  // namespace ctrlaccess
