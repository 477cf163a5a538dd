#pragma once
// StatisticsBlock: one reading of a controller's I/O counters. Objects keep three (current,
// previous, baseline) so that rates are differences over time.

#include <array>
#include <cstddef>
#include <cstdint>

namespace model {

struct StatisticsBlock {
    static constexpr size_t kWords = 49;
    // Word 0 the time stamp (controller clock), word 1 the elapsed-time word, then counters.
    std::array<uint32_t, kWords> words{};

    bool operator==(const StatisticsBlock&) const = default;
};

}  // namespace model
