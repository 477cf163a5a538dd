#pragma once
// The statistics blocks the drive and device objects keep three times (current, previous,
// baseline), and the firmware's drive and device statistics requests they are read from.
// The blocks are the program's own: a rescan carries them over to the objects that survive
// it.
//
// Both blocks begin with the head of every statistics series (statistics_update.h): the
// time stamp of the reading and the elapsed-time word. The words of the request's entry
// follow it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace model {

// The words of a host or logical drive's block.
struct DriveStatisticsWords {
    static constexpr size_t kStampWord = 0;
    static constexpr size_t kElapsedWord = 1;
    static constexpr size_t kNumberWord = 2;       // the drive number, where the entry begins
    static constexpr size_t kReadsWord = 3;        // read requests
    static constexpr size_t kWritesWord = 4;       // write requests
    static constexpr size_t kReadBlocksWord = 5;   // blocks read
    static constexpr size_t kWriteBlocksWord = 6;  // blocks written
    static constexpr size_t kCounters = 4;         // the counters from kReadsWord on
    static constexpr size_t kWords = 7;
};

// The words of a device's block: the 32-byte entry of the device statistics request.
struct DeviceStatisticsWords {
    static constexpr size_t kStampWord = 0;
    static constexpr size_t kElapsedWord = 1;
    static constexpr size_t kAddressWord = 2;      // channel in bits 0-7, id in 8-15, lun in 16-23
    static constexpr size_t kBlockBytesWord = 3;   // bytes per block of the block counters
    static constexpr size_t kReadsWord = 4;        // read requests
    static constexpr size_t kWritesWord = 5;       // write requests
    static constexpr size_t kReadBlocksWord = 6;   // blocks read
    static constexpr size_t kWriteBlocksWord = 7;  // blocks written
    static constexpr size_t kRetriesWord = 8;
    static constexpr size_t kReassignsWord = 9;
    static constexpr size_t kWords = 10;
};

using DriveStatistics = std::array<uint32_t, DriveStatisticsWords::kWords>;    // host and logical drives
using DeviceStatistics = std::array<uint32_t, DeviceStatisticsWords::kWords>;  // devices

// The drive statistics requests of the newer firmware (ReadStatisticsOp3D the logical drives,
// ReadStatisticsOp3F the host drives): a head whose count goes in as the entries there is
// room for and comes back as the entries written, then the entries.
struct DriveStatisticsRequest {
    static constexpr size_t kHeadSize = 16;
    static constexpr size_t kCountAt = 0;  // u32
    static constexpr size_t kEntrySize = 20;
    static constexpr size_t kEntryNumberAt = 0;    // u32 the drive number
    static constexpr size_t kEntryCountersAt = 4;  // the counters in the block's order
};
static_assert(DriveStatisticsRequest::kEntrySize ==
              4 * (DriveStatisticsWords::kWords - DriveStatisticsWords::kNumberWord));

// ReadDeviceStatistics at a channel's address: a head naming the channel and the device
// count (in: the entries there is room for, out: the entries written), then the entries of
// the channel's devices, each the device block's words from kAddressWord on.
struct DeviceStatisticsRequest {
    static constexpr size_t kHeadSize = 20;
    static constexpr size_t kChannelAt = 0;
    static constexpr size_t kZeroAt = 1;
    static constexpr size_t kCountAt = 2;
    static constexpr size_t kMaxEntries = 255;  // the count is one byte
    static constexpr size_t kEntrySize = 32;
    // The first bytes of an entry: the device's address.
    static constexpr size_t kEntryChannelAt = 0;
    static constexpr size_t kEntryTargetIdAt = 1;
    static constexpr size_t kEntryLunAt = 2;
};
static_assert(DeviceStatisticsRequest::kEntrySize ==
              4 * (DeviceStatisticsWords::kWords - DeviceStatisticsWords::kAddressWord));

}  // namespace model
