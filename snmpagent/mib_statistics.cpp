#include "snmpagent/mib_statistics.h"

#include <cstddef>
#include <limits>

namespace snmpagent {

namespace {

constexpr uint32_t kStampUnitsPerElapsed = 1000;

// The word of each kind, and whether its difference counts blocks (halved).
struct RateWord {
    size_t drive;
    size_t device;
    bool halved;
};
constexpr std::array<RateWord, 4> kRateWords = {{
    {model::DriveStatisticsWords::kReadsWord, model::DeviceStatisticsWords::kReadsWord, false},
    {model::DriveStatisticsWords::kReadBlocksWord, model::DeviceStatisticsWords::kReadBlocksWord, true},
    {model::DriveStatisticsWords::kWritesWord, model::DeviceStatisticsWords::kWritesWord, false},
    {model::DriveStatisticsWords::kWriteBlocksWord, model::DeviceStatisticsWords::kWriteBlocksWord, true},
}};

template <class Block>
uint32_t RateOf(const Block& current, const Block& previous, size_t word, bool halved) {
    // Every block has the time stamp at one place.
    constexpr size_t stampWord = model::DriveStatisticsWords::kStampWord;
    static_assert(stampWord == model::DeviceStatisticsWords::kStampWord);
    uint64_t delta = static_cast<uint32_t>(current[word] - previous[word]);
    if (halved) delta /= 2;
    return StatisticsRate(current[stampWord], previous[stampWord], delta);
}

}  // namespace

uint32_t ClampGauge(uint64_t value) {
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

uint32_t StatisticsRate(uint32_t currentStamp, uint32_t previousStamp, uint64_t delta) {
    const uint64_t elapsed = static_cast<uint32_t>(currentStamp - previousStamp) / kStampUnitsPerElapsed;
    if (elapsed == 0) return 0;
    return ClampGauge(delta * 1000 / elapsed);
}

uint32_t DriveRate(const model::DriveStatistics& current, const model::DriveStatistics& previous, int kind) {
    if (kind < 0 || kind > 3) return 0;
    const RateWord& w = kRateWords[static_cast<size_t>(kind)];
    return RateOf(current, previous, w.drive, w.halved);
}

uint32_t DeviceRate(const model::DeviceStatistics& current, const model::DeviceStatistics& previous, int kind) {
    if (kind < 0 || kind > 3) return 0;
    const RateWord& w = kRateWords[static_cast<size_t>(kind)];
    return RateOf(current, previous, w.device, w.halved);
}

uint32_t Percentage(uint32_t numerator, uint32_t denominator) {
    // Hits never outnumber the accesses they are hits of: differences that say otherwise come
    // from counters that started again (a controller reset or replaced) since the earlier
    // block, and the share is at most all of them.
    if (denominator == 0 || numerator >= denominator) return 100;
    return static_cast<uint32_t>(uint64_t{numerator} * 100 / denominator);
}

}  // namespace snmpagent
