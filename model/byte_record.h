#pragma once
// A controller record kept in its firmware form: the library names a few of its fields and
// keeps every other byte as it came, so that a record read can be written back unchanged.
// The named fields are little-endian words at fixed offsets, read through the accessors.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "access/byte_order.h"

namespace model {

template <size_t N>
struct ByteRecord {
    static constexpr size_t kSize = N;

    std::array<uint8_t, N> bytes{};

    // A field outside the record reads as 0 and is not written.
    uint8_t U8(size_t at) const { return Fits(at, 1) ? bytes[at] : 0; }
    uint16_t U16(size_t at) const { return Fits(at, 2) ? ctrlaccess::GetU16(bytes, at) : 0; }
    uint32_t U32(size_t at) const { return Fits(at, 4) ? ctrlaccess::GetU32(bytes, at) : 0; }
    void SetU8(size_t at, uint8_t v) {
        if (Fits(at, 1)) bytes[at] = v;
    }
    void SetU16(size_t at, uint16_t v) {
        if (Fits(at, 2)) ctrlaccess::PutU16(bytes, at, v);
    }
    void SetU32(size_t at, uint32_t v) {
        if (Fits(at, 4)) ctrlaccess::PutU32(bytes, at, v);
    }

    // Text from `at` up to its zero, at most `room` bytes and never past the record.
    std::string_view Text(size_t at, size_t room) const {
        if (at >= N) return {};
        const auto* begin = reinterpret_cast<const char*>(bytes.data() + at);
        const size_t limit = std::min(room, N - at);
        const auto* end = std::find(begin, begin + limit, '\0');
        return std::string_view(begin, static_cast<size_t>(end - begin));
    }

    void Clear() { bytes.fill(0); }
    void Fill(uint8_t v) { bytes.fill(v); }
    std::span<uint8_t> Span() { return bytes; }
    std::span<const uint8_t> Span() const { return bytes; }

    bool operator==(const ByteRecord&) const = default;

private:
    static constexpr bool Fits(size_t at, size_t width) { return at <= N && width <= N - at; }
};

}  // namespace model
