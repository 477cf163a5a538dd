#pragma once
// What the simulator's firmware-call tests share: address words, where a call's data sits
// in the driver buffer, and the answer of one call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drvtest {

inline constexpr uint32_t kCtl = 0xFFFF;                     // the address word of the controller itself
inline constexpr uint32_t kEnclosure0 = 0x30000;             // the address word of enclosure 0
inline constexpr size_t kData = 28 + 76;                     // data of a firmware call inside the request buffer
inline constexpr int64_t kNow = 1'000'000'000;               // the virtual clock of the event tests
inline constexpr uint32_t kCombinedLength = 1584 + 256 * 6;  // the older combined record, room for every channel

// A call's firmware status and information word, and its data block.
struct Answer {
    uint16_t status = 0;
    uint32_t info = 0;
    std::vector<uint8_t> data;
};

}  // namespace drvtest
