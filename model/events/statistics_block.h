#pragma once
// StatisticsBlock: one reading of a controller's I/O counters. Objects keep three (current,
// previous, baseline) so that rates are differences over time. Also the firmware's
// controller statistics record and the older record that carries every statistic at once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/events/drive_statistics.h"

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

// Where a cache's settings and counters lie among a block's words. The newer controller
// record (word kLayoutWord nonzero) and the older combined one place the data cache's hit
// counters apart; the parity cache lies alike in both.
struct CacheStatisticsWords {
    static constexpr size_t kLayoutWord = 2;  // nonzero: the block comes from the newer record

    size_t on, delayed, used, maximum, bufferSize, dirty;
    size_t readHits, reads, writeHits, writes;
    size_t replacements, flushWrites, cacheWrites;
};
inline constexpr CacheStatisticsWords DATA_CACHE_WORDS{.on = 3,
                                                       .delayed = 4,
                                                       .used = 10,
                                                       .maximum = 7,
                                                       .bufferSize = 6,
                                                       .dirty = 11,
                                                       .readHits = 14,
                                                       .reads = 12,
                                                       .writeHits = 15,
                                                       .writes = 13,
                                                       .replacements = 18,
                                                       .flushWrites = 22,
                                                       .cacheWrites = 21};
inline constexpr CacheStatisticsWords OLD_DATA_CACHE_WORDS{.on = 3,
                                                           .delayed = 4,
                                                           .used = 10,
                                                           .maximum = 7,
                                                           .bufferSize = 6,
                                                           .dirty = 11,
                                                           .readHits = 12,
                                                           .reads = StatisticsBlock::kHostReadTotal,
                                                           .writeHits = 13,
                                                           .writes = StatisticsBlock::kHostWriteTotal,
                                                           .replacements = 15,
                                                           .flushWrites = 17,
                                                           .cacheWrites = 16};
inline constexpr CacheStatisticsWords PARITY_CACHE_WORDS{.on = 25,
                                                         .delayed = 26,
                                                         .used = 32,
                                                         .maximum = 29,
                                                         .bufferSize = 28,
                                                         .dirty = 33,
                                                         .readHits = 36,
                                                         .reads = 34,
                                                         .writeHits = 37,
                                                         .writes = 35,
                                                         .replacements = 40,
                                                         .flushWrites = 44,
                                                         .cacheWrites = 43};
// The data cache's words of a block, by the record it came from.
inline const CacheStatisticsWords& DataCacheWords(const StatisticsBlock& block) {
    return block.words[CacheStatisticsWords::kLayoutWord] != 0 ? DATA_CACHE_WORDS : OLD_DATA_CACHE_WORDS;
}

// The controller statistics record (ReadStatisticsOp3E): the time stamp, then the two runs of
// counters that become the block's words from kFirstCounters and from kSecondCounters.
struct ControllerStatisticsRecord {
    static constexpr size_t kSize = 184;
    static constexpr size_t kStampAt = 0;  // u32
    static constexpr size_t kFirstCountersAt = 4;
    static constexpr size_t kFirstCountersSize = 92;
    static constexpr size_t kSecondCountersAt = 96;
    static constexpr size_t kSecondCountersSize = 88;
};
static_assert(ControllerStatisticsRecord::kFirstCountersSize / 4 ==
              StatisticsBlock::kSecondCounters - StatisticsBlock::kFirstCounters);
static_assert(ControllerStatisticsRecord::kSecondCountersSize / 4 ==
              StatisticsBlock::kHostReadTotal - StatisticsBlock::kSecondCounters);

// The older firmware's one statistics record (ReadStatisticsOp30 with kParameter): the time
// stamp and the first counters where the controller record has them, the logical and host
// drive entries by drive number, the controller's second counters, then kChannelSize bytes a
// channel with its device entries by target id. A drive entry is a present word (nonzero:
// the drive is there) and the counters of DriveStatisticsRequest's entries; a device entry
// is laid out as DeviceStatisticsRequest's, with a nonzero first byte when present.
struct CombinedStatisticsRecord {
    static constexpr uint32_t kParameter = 0;
    static constexpr size_t kStampAt = ControllerStatisticsRecord::kStampAt;
    static constexpr size_t kFirstCountersAt = ControllerStatisticsRecord::kFirstCountersAt;
    static constexpr size_t kDriveEntries = 35;
    static constexpr size_t kDriveEntrySize = DriveStatisticsRequest::kEntrySize;
    static constexpr size_t kDriveEntryPresentAt = 0;  // u32
    static constexpr size_t kDriveEntryCountersAt = DriveStatisticsRequest::kEntryCountersAt;
    static constexpr size_t kLogicalAt = 96;
    static constexpr size_t kHostAt = kLogicalAt + kDriveEntries * kDriveEntrySize;
    static constexpr size_t kSecondCountersAt = kHostAt + kDriveEntries * kDriveEntrySize;
    static constexpr size_t kChannelsAt = 1584;
    static constexpr size_t kChannelSize = 256;
    static constexpr size_t kIds = 8;  // the device entries of a channel
    static constexpr size_t kDevicePresentAt = 0;

    static constexpr size_t DeviceEntryAt(size_t channel, size_t id) {
        return kChannelsAt + kChannelSize * channel + DeviceStatisticsRequest::kEntrySize * id;
    }
};
static_assert(CombinedStatisticsRecord::kSecondCountersAt + ControllerStatisticsRecord::kSecondCountersSize ==
              CombinedStatisticsRecord::kChannelsAt);

}  // namespace model
