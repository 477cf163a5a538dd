#pragma once
// Sampling of the statistics chart: rates from the differences of two statistics readings,
// in 64 bits and saturated, so a busy drive over a long interval never wraps to a small rate.

#include <cstdint>
#include <span>

#include "guiconsole/statistics/chart_entry.h"

namespace model {
class CController;
}

namespace guiconsole {

// KB/s of `sectors` 512-byte sectors in `elapsedMs`: sectors x 500 / elapsed, at most the u32
// maximum; 0 when no time passed.
uint32_t ChartRate(uint64_t sectors, uint32_t elapsedMs);

// The sectors a measure counts between two readings of a block: the write counter unless the
// measure is read only, the read counter unless it is write only (each a u32 difference).
uint64_t MeasuredSectors(int32_t measure, std::span<const uint32_t> current, std::span<const uint32_t> previous,
                         size_t readWord, size_t writeWord);

// Takes the entry's object's last two readings into `slot`; false, the entry untouched, when
// its object is gone.
bool SampleEntry(ChartEntry& entry, int slot, const model::CController& controller);

// The sweep cursor and the sample slot.
struct SweepState {
    int sweepX = 40;
    int previousSweepX = 40;
    int slot = 0;
};
// One tick: the next slot, wrapping from 59 to 0 (and the cursor to the chart's left edge).
// True when it wrapped.
bool AdvanceSweep(SweepState& state, int chartLeft, int chartWidth);

}  // namespace guiconsole
