#pragma once
// StatisticsBlock: one reading of a controller's I/O counters. Objects keep three (current,
// previous, baseline) so that rates are differences over time.

#include <array>
#include <cstddef>
#include <cstdint>

namespace model {

struct StatisticsBlock {
    static constexpr size_t kWords = 49;
    // Word layout: 0 the time stamp (controller clock), 1 the elapsed-time word, 2-24 and
    // 25-46 the counters of the controller statistics record, 47 and 48 the host drive
    // totals of the older record (0 with the newer one).
    static constexpr size_t kStampWord = 0;
    static constexpr size_t kElapsedWord = 1;
    static constexpr size_t kFirstCounters = 2;
    static constexpr size_t kSecondCounters = 25;
    static constexpr size_t kHostReadTotal = 47;
    static constexpr size_t kHostWriteTotal = 48;

    std::array<uint32_t, kWords> words{};

    bool operator==(const StatisticsBlock&) const = default;
};

}  // namespace model
