/*
 * Packs one IPX datagram into a flat byte vector and unpacks it again. Both directions rely on the
 * same offsets: mark at 0, packet type at 4, destination at 5, source at 17, data from 29.
 * PutAddress and GetAddress agree on 12 bytes an address, with the high byte of the socket number
 * first.
 */
#include "platform/net/ipx_frame.h"

#include <algorithm>

namespace platform::net {

namespace {

constexpr uint8_t kMark[4] = {'I', 'P', 'X', '1'};

void PutAddress(std::vector<uint8_t>& out, const IpxAddress& a) {
    out.insert(out.end(), a.network.begin(), a.network.end());
    out.insert(out.end(), a.node.begin(), a.node.end());
    out.push_back(static_cast<uint8_t>(a.socket >> 8));
    out.push_back(static_cast<uint8_t>(a.socket));
}

IpxAddress GetAddress(std::span<const uint8_t> b) {
    IpxAddress a;
    std::copy_n(b.begin(), 4, a.network.begin());
    std::copy_n(b.begin() + 4, 6, a.node.begin());
    a.socket = static_cast<uint16_t>((b[10] << 8) | b[11]);
    return a;
}

}  // namespace

// Doesn't limit the size of `data`; the caller checks it, and DecodeIpxFrame refuses a frame that
// is too long.
std::vector<uint8_t> EncodeIpxFrame(uint8_t packetType, const IpxAddress& to, const IpxAddress& from,
                                    std::span<const uint8_t> data) {
    std::vector<uint8_t> out(kMark, kMark + 4);
    out.reserve(IPX_FRAME_HEAD + data.size());
    out.push_back(packetType);
    PutAddress(out, to);
    PutAddress(out, from);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::optional<IpxFrame> DecodeIpxFrame(std::span<const uint8_t> bytes) {
    if (bytes.size() < IPX_FRAME_HEAD || bytes.size() > IPX_FRAME_MAX || !std::equal(kMark, kMark + 4, bytes.begin()))
        return std::nullopt;
    IpxFrame f;
    f.packetType = bytes[4];
    f.to = GetAddress(bytes.subspan(5, 12));
    f.from = GetAddress(bytes.subspan(17, 12));
    // A view, not a copy: it is valid only as long as the buffer behind `bytes` is alive and
    // unchanged.
    f.data = bytes.subspan(IPX_FRAME_HEAD);
    return f;
}

}  // namespace platform::net
