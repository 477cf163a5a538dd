/*
 * Holds the settings shared by the statistics windows with their start values, and the bounded
 * table lookup and rate calculation.
 */
#include "textconsole/statistics/stat_settings.h"

namespace textconsole {

namespace {
constexpr int kInitialSamplePeriod = 20;
constexpr int kInitialScaleIndex = 4;
}  // namespace

int SamplePeriod = kInitialSamplePeriod;
int RateScaleIndex = kInitialScaleIndex;
bool StatisticsLogging = false;

uint32_t FullScale(int index) {
    return index >= 0 && index <= kMaxScaleIndex ? FullScaleTable[static_cast<std::size_t>(index)] : 0;
}

void ResetStatisticsSettings() {
    SamplePeriod = kInitialSamplePeriod;
    RateScaleIndex = kInitialScaleIndex;
    StatisticsLogging = false;
}

uint32_t ScaledRate(uint32_t count, uint64_t factor, uint32_t divisor) {
    if (divisor == 0) return 0;
    // A 32-bit count times a 32-bit factor fits in 64 bits.
    if (factor > kRateLimit) factor = kRateLimit;
    // Multiplying first keeps what an early division would drop: 3 x 1000 / 2000 gives 1, not 0.
    return SaturateRate(uint64_t{count} * factor / divisor);
}

}  // namespace textconsole
