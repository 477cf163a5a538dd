/*
 * Turns a pixel array into a complete PNG in memory without compressing anything. The pixels
 * become scanlines, the scanlines are wrapped in a zlib stream of stored blocks, and that stream
 * becomes the body of one IDAT chunk between IHDR and IEND.
 */
#include "platform/gui/tests/png_writer.h"

#include <array>
#include <string_view>

namespace guitest {
namespace {

// Returns the running value without the final inversion, which the caller does.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& body) {
    Put32(out, uint32_t(body.size()));
    // The checksum covers the type and the body but not the length, so its range begins here.
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<COLORREF>& pixels) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw.push_back(uint8_t(GetRValue(c)));
            raw.push_back(uint8_t(GetGValue(c)));
            raw.push_back(uint8_t(GetBValue(c)));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // A do loop, so that an image with no rows still gets its one final block.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement. An image of 32 by 16 pixels
        // has 16 * 97 = 1552 raw bytes, so these four are 10 06 EF F9 in hex.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 runs over the raw bytes, not the block headers, and unlike the block lengths it is
    // stored high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

}  // namespace guitest
