#pragma once
// How one IPX datagram travels as a UDP datagram between the machines of a segment: a
// 29-byte head (mark "IPX1", packet type, destination and source addresses, socket numbers
// in network order) and the IPX data.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/ipx_address.h"

namespace platform::net {

inline constexpr size_t IPX_FRAME_HEAD = 29;
inline constexpr size_t IPX_FRAME_MAX = IPX_FRAME_HEAD + IPX_MAX_DATA;

struct IpxFrame {
    uint8_t packetType = 0;
    IpxAddress to, from;
    std::span<const uint8_t> data;  // into the bytes parsed
};

std::vector<uint8_t> EncodeIpxFrame(uint8_t packetType, const IpxAddress& to, const IpxAddress& from,
                                    std::span<const uint8_t> data);
// nullopt for anything but a whole frame of at most IPX_MAX_DATA bytes of data.
std::optional<IpxFrame> DecodeIpxFrame(std::span<const uint8_t> bytes);

}  // namespace platform::net
