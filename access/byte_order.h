#pragma once
// Little-endian reads and writes at an offset of a byte span. Every wire and driver record
// of the suite is encoded through these; the caller guarantees the offset is in range
// (the records are fixed-size and checked once at their boundary).

#include <cstddef>
#include <cstdint>
#include <span>

namespace ctrlaccess {

inline uint8_t GetU8(std::span<const uint8_t> b, size_t at) { return b[at]; }
inline uint16_t GetU16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline void PutU8(std::span<uint8_t> b, size_t at, uint8_t v) { b[at] = v; }
inline void PutU16(std::span<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(std::span<uint8_t> b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v >> 16);
    b[at + 3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace ctrlaccess
