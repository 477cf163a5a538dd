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
// 2, the port in network order at 2-3, the IPv4 address at 4-7, zeros.
inline constexpr size_t SOCKET_ADDRESS_SIZE = 16;
using SocketAddress = std::array<uint8_t, SOCKET_ADDRESS_SIZE>;
inline constexpr uint16_t ADDRESS_FAMILY_INET = 2;

SocketAddress TcpSocketAddress(uint32_t ipv4HostOrder, uint16_t portHostOrder);
uint32_t TcpAddressOf(const SocketAddress& address);  // host order
uint16_t TcpPortOf(const SocketAddress& address);     // host order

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

// No call waits longer for the peer than this.
inline constexpr std::chrono::seconds STREAM_WAIT_LIMIT{60};

// A stream connected to `address` of `kind`; nullptr with `error` set on failure.
std::unique_ptr<NetStream> ConnectStream(int32_t kind, const SocketAddress& address, int& error);

}  // namespace ctrlaccess
