/*
 * Moves a statistics series on by one reading. ApplyStatisticsReading gets the ticks from
 * StampDelta, adds the carry and turns whole thousands into elapsed units. It takes no lock, so
 * the caller guards the blocks and the carry.
 */
#include "model/events/statistics_update.h"

#include <algorithm>

#include "model/events/statistics_block.h"

namespace model {

namespace {

constexpr uint32_t kUnknownRateAllOnes = 0xFFFFFFFF;  // the board record left unfilled
constexpr uint64_t kTicksPerRateUnit = 8;

bool RateKnown(uint32_t rate) { return rate != 0 && rate != kUnknownRateAllOnes; }

}  // namespace

uint64_t StampDelta(uint32_t oldStamp, uint32_t newStamp, const StatisticsClock& clock) {
    if (newStamp >= oldStamp) return newStamp - oldStamp;
    // Unsigned subtraction handles the wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    if (!clock.wrapsAtClockPeriod) return static_cast<uint32_t>(newStamp - oldStamp);  // over 32 bits
    if (!RateKnown(clock.clockRate)) return newStamp;
    // Computed in 64 bits, because a clock rate below 8 gives a period beyond 32 bits.
    const uint64_t period = uint64_t{0xFFFFFFFFu / clock.clockRate} * kTicksPerRateUnit;
    if (period < oldStamp) return newStamp;
    return period - oldStamp + newStamp;
}

bool ApplyStatisticsReading(std::span<uint32_t> current, std::span<uint32_t> previous, std::span<uint32_t> baseline,
                            uint32_t& carry, std::span<const uint32_t> reading, bool reset,
                            const StatisticsClock& clock) {
    const size_t n = reading.size();
    if (n < 2 || current.size() != n || previous.size() != n || baseline.size() != n) return false;
    constexpr size_t kStamp = StatisticsBlock::kStampWord;
    constexpr size_t kElapsed = StatisticsBlock::kElapsedWord;

    if (reset) {
        std::copy(reading.begin(), reading.end(), current.begin());
        current[kElapsed] = 0;
        std::copy(current.begin(), current.end(), previous.begin());
        std::copy(current.begin(), current.end(), baseline.begin());
        carry = 0;
        return true;
    }
    // A carry of 600 and 1700 new ticks make 2300: elapsed grows by 2 and 300 are carried on.
    const uint64_t ticks = uint64_t{carry} + StampDelta(current[kStamp], reading[kStamp], clock);
    const auto elapsed = static_cast<uint32_t>(current[kElapsed] + ticks / kTicksPerElapsedUnit);
    carry = static_cast<uint32_t>(ticks % kTicksPerElapsedUnit);
    // Must come after the elapsed time is worked out and before current is overwritten, since both
    // need the old current block.
    std::copy(current.begin(), current.end(), previous.begin());
    std::copy(reading.begin(), reading.end(), current.begin());
    current[kElapsed] = elapsed;
    return true;
}

}  // namespace model
