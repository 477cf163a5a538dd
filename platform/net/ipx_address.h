#pragma once
// An IPX address: a 4-byte network, a 6-byte node and a 16-bit socket number. The network
// and node are kept as the bytes travel; the socket number in host order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

using IpxNetwork = std::array<uint8_t, 4>;
using IpxNode = std::array<uint8_t, 6>;

inline constexpr IpxNode IPX_BROADCAST_NODE = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The largest IPX payload of one datagram.
inline constexpr size_t IPX_MAX_DATA = 546;

struct IpxAddress {
    IpxNetwork network{};
    IpxNode node{};
    uint16_t socket = 0;
    bool operator==(const IpxAddress&) const = default;
};

// Lower-case hex of the bytes, and back: exactly 2 x size hex digits, nothing else.
std::string HexOf(const uint8_t* bytes, size_t size);
bool ParseHex(std::string_view text, uint8_t* bytes, size_t size);

// "network:node:socket" in hex, as the segment files and the programs' messages show it.
std::string FormatIpxAddress(const IpxAddress& a);
std::optional<IpxAddress> ParseIpxAddress(std::string_view text);

}  // namespace platform::net
