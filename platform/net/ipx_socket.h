#pragma once
// IPX datagram sockets and SPX II streams of the stand-in. Linux carries no IPX, so each
// IPX socket is a UDP socket (datagrams) or a TCP listener (SPX) on the machine's loopback
// address, entered in the segment directory under its IPX address. Failures are errno
// numbers for the caller to map onto its own error numbers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/ipx_address.h"
#include "platform/net/ipx_segment.h"
#include "platform/net/ipx_settings.h"

namespace platform::net {

struct IpxReceived {
    size_t bytes = 0;
    int error = 0;  // ETIMEDOUT when nothing came within the wait; EMSGSIZE when cut
    IpxAddress from;
    uint8_t packetType = 0;
};

class IpxDatagramSocket {
public:
    explicit IpxDatagramSocket(IpxSettings settings);
    ~IpxDatagramSocket();
    IpxDatagramSocket(const IpxDatagramSocket&) = delete;
    IpxDatagramSocket& operator=(const IpxDatagramSocket&) = delete;

    // Binds to `socket` on the machine's node (0: a free dynamic number). 0 or an errno.
    int Bind(uint16_t socket);
    void SetPacketType(uint8_t type) { packetType_ = type; }
    void SetBroadcast(bool on) { broadcast_ = on; }
    // Sends to every holder of the address (network 0: the machine's own network); an
    // address nobody holds loses the datagram, as IPX does. EACCES for the broadcast node
    // without SetBroadcast, EMSGSIZE above IPX_MAX_DATA.
    int SendTo(const IpxAddress& to, std::span<const uint8_t> data);
    // The next datagram addressed to this socket, waiting at most `wait`. A datagram
    // larger than `buffer` fills it and reports EMSGSIZE.
    IpxReceived ReceiveFrom(std::span<uint8_t> buffer, std::chrono::milliseconds wait);
    IpxAddress LocalAddress() const { return local_; }

private:
    IpxSettings settings_;
    Segment segment_;
    IpxAddress local_;
    int fd_ = -1;
    uint16_t udpPort_ = 0;
    bool bound_ = false;
    bool broadcast_ = false;
    uint8_t packetType_ = 0;
};

// The SPX II side: a listener entered in the segment, and a connect that finds it. A
// connected stream is a TCP socket whose first 16 bytes from the caller ("SPX2", then its
// network, node and socket number) name the caller's IPX address.
inline constexpr size_t SPX_HELLO_SIZE = 16;
std::vector<uint8_t> EncodeSpxHello(const IpxAddress& from);
std::optional<IpxAddress> DecodeSpxHello(std::span<const uint8_t> bytes);

class SpxListener {
public:
    explicit SpxListener(IpxSettings settings);
    ~SpxListener();
    SpxListener(const SpxListener&) = delete;
    SpxListener& operator=(const SpxListener&) = delete;

    int Listen(uint16_t socket);  // 0: a free dynamic number
    // A connected stream's descriptor (the caller owns it) and its peer, waiting at most
    // `wait`; -1 with `error` (ETIMEDOUT when nobody called, EPROTO for a bad hello).
    int Accept(std::chrono::milliseconds wait, IpxAddress& peer, int& error);
    IpxAddress LocalAddress() const { return local_; }

private:
    IpxSettings settings_;
    Segment segment_;
    IpxAddress local_;
    int fd_ = -1;
    bool listening_ = false;
};

// A TCP descriptor connected to the SPX listener at `to`, the hello sent; -1 with an errno
// (ECONNREFUSED when nobody listens there).
int ConnectSpx(const IpxSettings& self, const IpxAddress& to, int& error);

}  // namespace platform::net
