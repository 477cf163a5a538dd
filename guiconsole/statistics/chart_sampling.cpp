/*
 * Turns the difference between an object's last two statistics readings into KB/s and stores it in
 * the chart entry. SampleEntry finds the entry's object and hands its two blocks to TakeSample,
 * which gets a sector count from MeasuredSectors and a rate from ChartRate. AdvanceSweep picks the
 * slot, so it has to run before the entries are sampled for that tick.
 */
#include "guiconsole/statistics/chart_sampling.h"

#include <algorithm>
#include <limits>

#include "model/controller/controller.h"

namespace guiconsole {
namespace {

constexpr uint64_t kKbPerSectorTimesMs = 500;  // 512-byte sectors per millisecond to KB/s

void TakeSample(ChartEntry& entry, int slot, std::span<const uint32_t> current, std::span<const uint32_t> previous,
                size_t readWord, size_t writeWord) {
    const uint64_t sectors = MeasuredSectors(entry.measure, current, previous, readWord, writeWord);
    // Every block has the elapsed-time word at one place.
    constexpr size_t elapsedWord = model::DriveStatisticsWords::kElapsedWord;
    static_assert(elapsedWord == model::DeviceStatisticsWords::kElapsedWord);
    const uint32_t rate = ChartRate(sectors, current[elapsedWord] - previous[elapsedWord]);
    entry.samples[static_cast<size_t>(slot)] = rate;
    entry.maximum = std::max(entry.maximum, rate);
}

}  // namespace

uint32_t ChartRate(uint64_t sectors, uint32_t elapsedMs) {
    if (elapsedMs == 0) return 0;
    // 8192 sectors in 1000 ms give 8192 * 500 / 1000 = 4096 KB/s. The sum of two u32 differences
    // times 500 fits easily into 64 bits.
    const uint64_t rate = sectors * kKbPerSectorTimesMs / elapsedMs;
    return static_cast<uint32_t>(std::min<uint64_t>(rate, std::numeric_limits<uint32_t>::max()));
}

uint64_t MeasuredSectors(int32_t measure, std::span<const uint32_t> current, std::span<const uint32_t> previous,
                         size_t readWord, size_t writeWord) {
    uint64_t sectors = 0;
    // Subtracting as u32 before widening keeps the difference right when a counter wraps: 5 -
    // 0xFFFFFFFB is 10.
    if (measure != CHART_MEASURE_READ) sectors += current[writeWord] - previous[writeWord];
    if (measure != CHART_MEASURE_WRITE) sectors += current[readWord] - previous[readWord];
    return sectors;
}

bool SampleEntry(ChartEntry& entry, int slot, const model::CController& controller) {
    // Tested here because TakeSample indexes the samples unchecked.
    if (slot < 0 || slot >= kChartSlots) return false;
    const int32_t index = FindEntryObject(controller, entry);
    if (index < 0) return false;
    const auto at = static_cast<size_t>(index);
    if (entry.kind == CHART_KIND_DEVICE) {
        const model::CDevice& d = controller.devices[at];
        using Words = model::DeviceStatisticsWords;
        TakeSample(entry, slot, d.stats, d.prevStats, Words::kReadBlocksWord, Words::kWriteBlocksWord);
        // The counters as last read, not differences like the rates.
        entry.retries = d.stats[Words::kRetriesWord];
        entry.reassigns = d.stats[Words::kReassignsWord];
    } else if (entry.kind == CHART_KIND_LOGICAL) {
        const model::CLogicalDrive& d = controller.logicalDrives[at];
        TakeSample(entry, slot, d.stats, d.prevStats, model::DriveStatisticsWords::kReadBlocksWord,
                   model::DriveStatisticsWords::kWriteBlocksWord);
    } else {
        const model::CHostDrive& d = controller.hostDrives[at];
        TakeSample(entry, slot, d.stats, d.prevStats, model::DriveStatisticsWords::kReadBlocksWord,
                   model::DriveStatisticsWords::kWriteBlocksWord);
    }
    return true;
}

bool AdvanceSweep(SweepState& s, int chartLeft, int chartWidth) {
    s.previousSweepX = s.sweepX;
    ++s.slot;
    if (s.slot >= kChartSlots) {
        s.slot = 0;
        s.sweepX = chartLeft;
        return true;
    }
    // Computed from the slot instead of adding a step, so rounding does not pile up: a width of
    // 350 puts slot 1 at 5 and slot 59 at 344 pixels from the left edge.
    s.sweepX = chartLeft + (chartWidth * s.slot) / kChartSlots;
    return false;
}

}  // namespace guiconsole
