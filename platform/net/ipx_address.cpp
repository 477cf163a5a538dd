/*
 * Turns IPX addresses into fixed-width hex text and back. The address functions place network,
 * node and socket number at fixed offsets and leave the digits to HexOf and ParseHex. The text has
 * 26 characters: 8, 12 and 4 digits with two colons between them.
 */
#include "platform/net/ipx_address.h"

#include <charconv>

#include "platform/machine/hex_digit.h"

namespace platform::net {

using platform::machine::HexDigit;

std::string HexOf(const uint8_t* bytes, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string t;
    t.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        t += digits[bytes[i] >> 4];
        t += digits[bytes[i] & 15];
    }
    return t;
}

// On false the contents of `bytes` don't count: a bad digit ends the loop after the bytes before
// it have been written.
bool ParseHex(std::string_view text, uint8_t* bytes, size_t size) {
    if (text.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string FormatIpxAddress(const IpxAddress& a) {
    const uint8_t socket[2] = {static_cast<uint8_t>(a.socket >> 8), static_cast<uint8_t>(a.socket)};
    return HexOf(a.network.data(), a.network.size()) + ":" + HexOf(a.node.data(), a.node.size()) + ":" +
           HexOf(socket, 2);
}

std::optional<IpxAddress> ParseIpxAddress(std::string_view text) {
    // The length is tested first because text[8] and text[21] may only be read when it holds.
    if (text.size() != 8 + 1 + 12 + 1 + 4 || text[8] != ':' || text[21] != ':') return std::nullopt;
    IpxAddress a;
    uint8_t socket[2] = {};
    if (!ParseHex(text.substr(0, 8), a.network.data(), 4) || !ParseHex(text.substr(9, 12), a.node.data(), 6) ||
        !ParseHex(text.substr(22, 4), socket, 2))
        return std::nullopt;
    a.socket = static_cast<uint16_t>((socket[0] << 8) | socket[1]);
    return a;
}

}  // namespace platform::net
