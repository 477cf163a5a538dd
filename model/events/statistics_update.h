#pragma once
// The one rule by which every statistics series (controller, device, logical and host drive)
// takes a new reading: current, previous and baseline blocks whose word 0 is the time stamp
// of the reading and word 1 the elapsed-time word, the clock ticks since the last reset
// divided by 1000.
//
// The ticks below 1000 of each reading are carried to the next one: dropping them made
// frequent readings never advance the elapsed-time word. Where the carried ticks live is
// the series owner's business (StatisticsCarry below for the controller and its children).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

namespace model {

// What the time-stamp difference of two readings depends on.
struct StatisticsClock {
    // Controllers of the newer families: a time stamp that went back wrapped at the clock's
    // period, (0xFFFFFFFF / clockRate) x 8 ticks. Older ones count over all 32 bits.
    bool wrapsAtClockPeriod = false;
    uint32_t clockRate = 0;  // board record; 0 and all ones mean unknown
};

inline constexpr uint32_t kTicksPerElapsedUnit = 1000;

// The ticks between two time stamps. A wrap with an unknown clock rate (or an old stamp
// beyond the period the rate gives) counts only the ticks since the wrap, the part known.
uint64_t StampDelta(uint32_t oldStamp, uint32_t newStamp, const StatisticsClock& clock);

// Takes `reading` into the series. With `reset` its elapsed word becomes 0, the carry 0, and
// it becomes current, previous and baseline. Without: its elapsed word = current's + the
// ticks since current (plus the carry) / 1000, the carry keeps the rest, previous = current,
// current = the reading. The spans must have one size of at least two words; false (nothing
// changed) otherwise.
[[nodiscard]] bool ApplyStatisticsReading(std::span<uint32_t> current, std::span<uint32_t> previous,
                                          std::span<uint32_t> baseline, uint32_t& carry,
                                          std::span<const uint32_t> reading, bool reset, const StatisticsClock& clock);

template <size_t N>
[[nodiscard]] bool ApplyStatisticsReading(std::array<uint32_t, N>& current, std::array<uint32_t, N>& previous,
                                          std::array<uint32_t, N>& baseline, uint32_t& carry,
                                          const std::array<uint32_t, N>& reading, bool reset,
                                          const StatisticsClock& clock) {
    return ApplyStatisticsReading(std::span<uint32_t>(current), std::span<uint32_t>(previous),
                                  std::span<uint32_t>(baseline), carry, std::span<const uint32_t>(reading), reset,
                                  clock);
}

// Kinds of statistics series a controller keeps a carry for.
enum class StatisticsSource : uint32_t { Device = 1, LogicalDrive = 2, HostDrive = 3 };

// The carried ticks of a controller's series: its own, and its children's by kind and key
// (drive number; channel, id and lun for devices), so that they survive a rescan as the
// blocks do.
struct StatisticsCarry {
    uint32_t controller = 0;
    std::map<uint64_t, uint32_t> children;

    static uint64_t DriveKey(StatisticsSource kind, uint32_t number) {
        return (uint64_t{static_cast<uint32_t>(kind)} << 32) | number;
    }
    static uint64_t DeviceKey(int32_t channel, int32_t targetId, int32_t lun) {
        return (uint64_t{static_cast<uint32_t>(StatisticsSource::Device)} << 32) |
               ((static_cast<uint32_t>(channel) & 0xFF) << 16) | ((static_cast<uint32_t>(targetId) & 0xFF) << 8) |
               (static_cast<uint32_t>(lun) & 0xFF);
    }
    uint32_t& Of(uint64_t key) { return children[key]; }

    bool operator==(const StatisticsCarry&) const = default;
};

}  // namespace model
