#pragma once
// Little-endian fields of driver buffers, read and written at byte offsets. Reads outside
// the span give 0 and writes outside it are dropped, so a short buffer can never be
// overrun; the callers check lengths before they trust a field.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sim {

inline uint8_t Get8(std::span<const uint8_t> b, size_t off) { return off < b.size() ? b[off] : 0; }

inline uint16_t Get16(std::span<const uint8_t> b, size_t off) {
    if (off > b.size() || b.size() - off < 2) return 0;
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

inline uint32_t Get32(std::span<const uint8_t> b, size_t off) {
    if (off > b.size() || b.size() - off < 4) return 0;
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

inline void Put8(std::span<uint8_t> b, size_t off, uint8_t v) {
    if (off < b.size()) b[off] = v;
}

inline void Put16(std::span<uint8_t> b, size_t off, uint16_t v) {
    if (off > b.size() || b.size() - off < 2) return;
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(std::span<uint8_t> b, size_t off, uint32_t v) {
    if (off > b.size() || b.size() - off < 4) return;
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A text field of `width` bytes at `off`: the text, cut at the width, zero-padded.
inline void PutText(std::span<uint8_t> b, size_t off, size_t width, const std::string& text) {
    for (size_t i = 0; i < width && off + i < b.size(); ++i)
        b[off + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

// Drive and array numbers travel in 16-bit fields.
inline uint16_t U16(int n) { return static_cast<uint16_t>(n); }

// Clears the bytes from `from` to the end.
inline void Zero(std::span<uint8_t> b, size_t from = 0) {
    for (size_t i = from; i < b.size(); ++i) b[i] = 0;
}

}  // namespace sim
