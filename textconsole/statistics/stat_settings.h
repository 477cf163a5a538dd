#pragma once
// What the statistics windows keep for the whole run: the sample period, the rate scale
// every drive window starts with and whether the next window logs; and the rate arithmetic
// they share.

#include <array>
#include <cstddef>
#include <cstdint>

namespace textconsole {

// Time between samples in tenths of a second.
extern int SamplePeriod;
// Index into FullScaleTable; drive windows start with it and store every change back.
extern int RateScaleIndex;
// Whether the next window writes a log file.
extern bool StatisticsLogging;

inline constexpr int kMaxScaleIndex = 11;
// The rate in KB/s that five columns of a bar stand for.
inline constexpr std::array<uint32_t, kMaxScaleIndex + 1> FullScaleTable = {20,   50,   100,   200,   500,   1000,
                                                                            2000, 5000, 10000, 20000, 50000, 100000};
// The table's entry; 0 for an index outside it.
uint32_t FullScale(int index);

// The settings back to their start values (a fresh run, and tests).
void ResetStatisticsSettings();

// Rates are worked out in 64 bits, so that a large interval cannot wrap them; what is shown
// and logged is cut to the largest 32-bit value.
inline constexpr uint64_t kRateLimit = 0xFFFFFFFFu;
inline uint32_t SaturateRate(uint64_t value) { return value > kRateLimit ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }
// `count` x `factor` / `divisor` in 64 bits, cut to 32 bits; 0 for a divisor of 0. A
// factor beyond 32 bits is taken as the largest 32-bit value.
uint32_t ScaledRate(uint32_t count, uint64_t factor, uint32_t divisor);

}  // namespace textconsole
