#pragma once
// DropData: the 8-byte drag record of the configuration views (item kind and index, both u32
// little-endian), offered under the registered clipboard format "DropData". Drops come through
// the windowing system, also from other programs, so a record is read only when it has the
// exact size.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace guiconsole {

inline constexpr char kDropDataFormat[] = "DropData";

// The item kinds of the physical and logical views, one numbering for both; the statistics
// chart takes devices, logical drives and host drives.
inline constexpr uint32_t ITEM_CONTROLLER = 2;
inline constexpr uint32_t ITEM_CHANNEL = 3;
inline constexpr uint32_t ITEM_DEVICE = 4;
inline constexpr uint32_t ITEM_LOGICAL_DRIVE = 5;
inline constexpr uint32_t ITEM_RAID1_DRIVE = 6;
inline constexpr uint32_t ITEM_ARRAY_DRIVE = 7;
inline constexpr uint32_t ITEM_HOST_DRIVE = 8;
inline constexpr uint32_t ITEM_NEW_HOST_DRIVE = 9;
inline constexpr uint32_t ITEM_CLUSTER_TARGET = 10;
inline constexpr uint32_t ITEM_ENCLOSURE = 11;

struct DropData {
    uint32_t kind = 0;
    uint32_t index = 0;
};

inline std::vector<uint8_t> EncodeDropData(const DropData& d) {
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(d.kind >> (8 * i));
        out[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(d.index >> (8 * i));
    }
    return out;
}

inline std::optional<DropData> DecodeDropData(std::span<const uint8_t> bytes) {
    if (bytes.size() != 8) return std::nullopt;
    DropData d;
    for (int i = 0; i < 4; ++i) {
        d.kind |= uint32_t{bytes[static_cast<size_t>(i)]} << (8 * i);
        d.index |= uint32_t{bytes[static_cast<size_t>(4 + i)]} << (8 * i);
    }
    return d;
}

}  // namespace guiconsole
