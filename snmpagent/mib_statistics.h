#pragma once
// Rates and percentages the MIB computes from an object's statistics blocks. Products are
// taken in 64 bits; a Gauge32 that would exceed 2^32 - 1 stays at it.

#include "model/events/drive_statistics.h"

#include <array>
#include <cstdint>

namespace snmpagent {

// Kinds of rate: 0 requests read, 1 blocks read (halved), 2 requests written, 3 blocks
// written (halved). The rate columns of every table come in the kind order 0, 2, 1, 3.
inline constexpr std::array<int, 4> MIB_RATE_COLUMN_KINDS = {0, 2, 1, 3};

uint32_t ClampGauge(uint64_t value);

// delta x 1000 / elapsed, elapsed = time stamp difference / 1000 in whole units; 0 when no
// whole unit has passed.
uint32_t StatisticsRate(uint32_t currentStamp, uint32_t previousStamp, uint64_t delta);

// The rates of drive blocks (words 3 to 6) and device blocks (words 4 to 7).
uint32_t DriveRate(const model::DriveStatistics& current, const model::DriveStatistics& previous, int kind);
uint32_t DeviceRate(const model::DeviceStatistics& current, const model::DeviceStatistics& previous, int kind);

// numerator x 100 / denominator, a share in percent: 100 when the denominator is 0 or not
// above the numerator.
uint32_t Percentage(uint32_t numerator, uint32_t denominator);

}  // namespace snmpagent
