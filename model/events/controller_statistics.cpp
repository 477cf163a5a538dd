// The controller's statistics: one reading of every statistics request, taken into the
// current, previous and baseline blocks of the controller, its devices, logical and host
// drives.
//
// All requests are read first and the readings applied after, under the locks: a reading
// that fails half-way changes nothing, so rates never mix two intervals.

#include <algorithm>
#include <array>
#include <new>
#include <tuple>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/controller/controller_class.h"

namespace model {

namespace {

// A device's monitor swaps its state under the device's own lock, so the controller's monitor
// reads a device's address under that lock too (controller first, then device: the one order).
bool HasAddress(const CDevice& d, int32_t channel, int32_t targetId, int32_t lun) {
    auto lock = d.ReadLock();
    return d.channel == channel && d.targetId == targetId && d.lun == lun;
}

int32_t FindDeviceLocked(const std::deque<CDevice>& devices, int32_t channel, int32_t targetId, int32_t lun) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (HasAddress(devices[i], channel, targetId, lun)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ChannelOf(const CDevice& d) {
    auto lock = d.ReadLock();
    return d.channel;
}

using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

// The controller record of the newer request: the time stamp, then two runs of counters.
constexpr size_t kRecordBytes = 184;
constexpr size_t kFirstCountersAt = 4;
constexpr size_t kFirstCountersBytes = 92;
constexpr size_t kSecondCountersAt = 96;
constexpr size_t kSecondCountersBytes = 88;

// The older record: the time stamp and the first counters, the logical and host drive
// entries by drive number (a present word, four counters), the controller's second
// counters, then per channel the device entries by id (a nonzero first byte: present).
constexpr size_t kOldHeadBytes = 1584;
constexpr size_t kOldDriveEntries = 35;
constexpr size_t kOldDriveEntryBytes = 20;
constexpr size_t kOldLogicalAt = 96;
constexpr size_t kOldHostAt = kOldLogicalAt + kOldDriveEntries * kOldDriveEntryBytes;
constexpr size_t kOldControllerPartAt = kOldHostAt + kOldDriveEntries * kOldDriveEntryBytes;
static_assert(kOldControllerPartAt + kSecondCountersBytes == kOldHeadBytes);
constexpr size_t kOldChannelBytes = 256;
constexpr size_t kOldIds = 8;
constexpr uint32_t kOldParameter = 0;

// The newer child requests: a head with the entry count (a byte for devices, after the
// channel and a 0; a word for drives), then the entries.
constexpr size_t kDeviceHeadBytes = 20;
constexpr size_t kDeviceCountAt = 2;
constexpr size_t kDriveHeadBytes = 16;
constexpr size_t kDriveEntryBytes = 20;

constexpr size_t kDeviceEntryBytes = 32;
constexpr size_t kDeviceEntryWords = kDeviceEntryBytes / 4;
constexpr size_t kDriveCounters = 4;
constexpr size_t kMaxDevicesPerRequest = 255;  // the head's count is one byte

constexpr size_t kHead = 2;  // time stamp and elapsed-time word
static_assert(std::tuple_size_v<DeviceStatistics> == kHead + kDeviceEntryWords);
static_assert(std::tuple_size_v<DriveStatistics> == kHead + 1 + kDriveCounters);

struct DeviceReading {
    int32_t channel = 0;
    int32_t targetId = 0;
    int32_t lun = 0;
    DeviceStatistics block{};
};

struct DriveReading {
    uint16_t number = 0;
    DriveStatistics block{};
};

struct Readings {
    StatisticsBlock controller;
    std::vector<DeviceReading> devices;
    std::vector<DriveReading> logicalDrives;
    std::vector<DriveReading> hostDrives;
};

// What a reading needs to know of the controller, taken under its lock.
struct Inputs {
    uint16_t controller = 0;
    size_t channels = 0;
    std::vector<size_t> devicesOnChannel;
    size_t logicalDrives = 0;
    size_t hostDrives = 0;
    StatisticsClock clock;
};

void CopyWords(std::span<const uint8_t> from, std::span<uint32_t> to) {
    for (size_t i = 0; i < to.size() && 4 * i + 4 <= from.size(); ++i) to[i] = GetU32(from, 4 * i);
}

void FillControllerBlock(std::span<const uint8_t> record, std::span<const uint8_t> secondCounters,
                         StatisticsBlock& block) {
    auto w = std::span<uint32_t>(block.words);
    w[StatisticsBlock::kStampWord] = GetU32(record, 0);
    CopyWords(record.subspan(kFirstCountersAt, kFirstCountersBytes),
              w.subspan(StatisticsBlock::kFirstCounters, kFirstCountersBytes / 4));
    CopyWords(secondCounters.first(kSecondCountersBytes),
              w.subspan(StatisticsBlock::kSecondCounters, kSecondCountersBytes / 4));
}

DeviceStatistics DeviceBlock(uint32_t stamp, std::span<const uint8_t> entry) {
    DeviceStatistics block{};
    block[0] = stamp;
    CopyWords(entry.first(kDeviceEntryBytes), std::span<uint32_t>(block).subspan(kHead));
    return block;
}

DriveStatistics DriveBlock(uint32_t stamp, uint32_t number, std::span<const uint8_t> counters) {
    DriveStatistics block{};
    block[0] = stamp;
    block[kHead] = number;
    CopyWords(counters.first(4 * kDriveCounters), std::span<uint32_t>(block).subspan(kHead + 1));
    return block;
}

// The older request, when the newer one is missing.
ResultCode ReadOlder(const Inputs& in, Readings& out) {
    std::vector<uint8_t> record(kOldHeadBytes + kOldChannelBytes * in.channels, 0);
    const ResultCode rc =
        ctrlaccess::ReadStatisticsOp30(in.controller, kOldParameter, ctrlaccess::ADDRESS_CONTROLLER, record);
    if (rc != RESULT_OK) return rc;
    const std::span<const uint8_t> r(record);
    const uint32_t stamp = GetU32(r, 0);

    for (size_t ch = 0; ch < in.channels; ++ch) {
        for (size_t id = 0; id < kOldIds; ++id) {
            const auto entry =
                r.subspan(kOldHeadBytes + kOldChannelBytes * ch + kDeviceEntryBytes * id, kDeviceEntryBytes);
            if (entry[0] == 0) continue;
            DeviceReading d{static_cast<int32_t>(ch), static_cast<int32_t>(id), 0, DeviceBlock(stamp, entry)};
            // The entry's place names the device: its first word then reads as in the newer
            // entries (channel, id, lun), not as the present mark.
            d.block[kHead] =
                (d.block[kHead] & 0xFF000000u) | (static_cast<uint32_t>(id) << 8) | static_cast<uint32_t>(ch);
            out.devices.push_back(d);
        }
    }
    auto drives = [&](size_t at, std::vector<DriveReading>& into) {
        for (size_t n = 0; n < kOldDriveEntries; ++n) {
            const auto entry = r.subspan(at + kOldDriveEntryBytes * n, kOldDriveEntryBytes);
            if (GetU32(entry, 0) == 0) continue;
            into.push_back({static_cast<uint16_t>(n), DriveBlock(stamp, static_cast<uint32_t>(n), entry.subspan(4))});
        }
    };
    drives(kOldLogicalAt, out.logicalDrives);
    drives(kOldHostAt, out.hostDrives);

    FillControllerBlock(r, r.subspan(kOldControllerPartAt), out.controller);
    for (const DriveReading& h : out.hostDrives) {
        out.controller.words[StatisticsBlock::kHostReadTotal] += h.block[kHead + 1];
        out.controller.words[StatisticsBlock::kHostWriteTotal] += h.block[kHead + 2];
    }
    return RESULT_OK;
}

// A drive request of the newer kind: head with the count, entries of drive number and
// counters.
template <class Request>
ResultCode ReadDrives(size_t capacity, uint32_t stamp, Request request, std::vector<DriveReading>& out) {
    std::vector<uint8_t> data(kDriveHeadBytes + kDriveEntryBytes * capacity, 0);
    PutU32(data, 0, static_cast<uint32_t>(capacity));
    const ResultCode rc = request(std::span<uint8_t>(data));
    if (rc != RESULT_OK) return rc;
    const size_t count = std::min<size_t>(GetU32(data, 0), capacity);
    const std::span<const uint8_t> d(data);
    for (size_t i = 0; i < count; ++i) {
        const auto entry = d.subspan(kDriveHeadBytes + kDriveEntryBytes * i, kDriveEntryBytes);
        const uint32_t number = GetU32(entry, 0);
        out.push_back({static_cast<uint16_t>(number), DriveBlock(stamp, number, entry.subspan(4))});
    }
    return RESULT_OK;
}

ResultCode ReadNewer(const Inputs& in, std::span<const uint8_t> record, Readings& out) {
    const uint32_t stamp = GetU32(record, 0);
    for (size_t ch = 0; ch < in.channels; ++ch) {
        const ctrlaccess::ChannelEntry channel =
            ctrlaccess::ReadChannelAddress(in.controller, static_cast<uint8_t>(ch));
        const size_t capacity = std::min(in.devicesOnChannel[ch], kMaxDevicesPerRequest);
        std::vector<uint8_t> data(kDeviceHeadBytes + kDeviceEntryBytes * capacity, 0);
        data[0] = static_cast<uint8_t>(ch);
        data[1] = 0;
        data[kDeviceCountAt] = static_cast<uint8_t>(capacity);
        const ResultCode rc =
            ctrlaccess::ReadDeviceStatistics(in.controller, channel.address | ctrlaccess::ADDRESS_WHOLE_CHANNEL, data);
        if (rc != RESULT_OK) return rc;
        const size_t count = std::min<size_t>(data[kDeviceCountAt], capacity);
        const std::span<const uint8_t> d(data);
        for (size_t i = 0; i < count; ++i) {
            const auto entry = d.subspan(kDeviceHeadBytes + kDeviceEntryBytes * i, kDeviceEntryBytes);
            out.devices.push_back({entry[0], entry[1], entry[2], DeviceBlock(stamp, entry)});
        }
    }
    ResultCode rc = ReadDrives(
        in.logicalDrives, stamp,
        [&](std::span<uint8_t> data) { return ctrlaccess::ReadStatisticsOp3D(in.controller, data); },
        out.logicalDrives);
    if (rc != RESULT_OK) return rc;
    rc = ReadDrives(
        in.hostDrives, stamp,
        [&](std::span<uint8_t> data) { return ctrlaccess::ReadStatisticsOp3F(in.controller, data); }, out.hostDrives);
    if (rc != RESULT_OK) return rc;
    FillControllerBlock(record, record.subspan(kSecondCountersAt), out.controller);
    return RESULT_OK;
}

ResultCode ReadAll(const Inputs& in, Readings& out) {
    std::array<uint8_t, kRecordBytes> record{};
    if (ctrlaccess::ReadStatisticsOp3E(in.controller, record) == RESULT_OK) return ReadNewer(in, record, out);
    return ReadOlder(in, out);
}

template <class Child, class Block>
void ApplyToChild(Child& child, const Block& block, uint32_t& carry, bool reset, const StatisticsClock& clock) {
    auto lock = child.WriteLock();
    // Fixed blocks of one size: the reading cannot be refused.
    static_cast<void>(
        ApplyStatisticsReading(child.stats, child.prevStats, child.baseStats, carry, block, reset, clock));
}

}  // namespace

StatisticsClock CController::GetStatisticsClock() const {
    StatisticsClock clock;
    const int32_t family = GetClass(CLASS_MODE_FAMILY);
    clock.wrapsAtClockPeriod = family >= CLASS_FAMILY_NEWER && family != CLASS_UNKNOWN;
    clock.clockRate = board.clockRate();
    return clock;
}

void CController::SetStatistics(const StatisticsBlock& block, bool reset) {
    const StatisticsClock clock = [&] {
        auto lock = ReadLock();
        return GetStatisticsClock();
    }();
    auto lock = WriteLock();
    // Fixed blocks of one size: the reading cannot be refused.
    static_cast<void>(ApplyStatisticsReading(stats.words, prevStats.words, baseStats.words, statisticsCarry.controller,
                                             block.words, reset, clock));
}

bool CController::RefreshStatus(bool reset) {
    Inputs in;
    Readings readings;
    ResultCode rc = RESULT_OK;
    try {
        {
            auto lock = ReadLock();
            in.controller = static_cast<uint16_t>(number);
            in.channels =
                static_cast<size_t>(std::clamp<int32_t>(channelCount, 0, static_cast<int32_t>(CONTROLLER_CHANNELS)));
            in.devicesOnChannel.assign(in.channels, 0);
            for (const CDevice& d : devices) {
                const int32_t ch = ChannelOf(d);
                if (ch >= 0 && static_cast<size_t>(ch) < in.channels) ++in.devicesOnChannel[static_cast<size_t>(ch)];
            }
            in.logicalDrives = logicalDrives.size();
            in.hostDrives = hostDrives.size();
            in.clock = GetStatisticsClock();
        }
        rc = ReadAll(in, readings);
    } catch (const std::bad_alloc&) {
        rc = AbsResult(ABS_NO_MEMORY);
    }

    auto lock = WriteLock();
    status = rc;
    if (rc != RESULT_OK) return false;
    for (const DeviceReading& r : readings.devices) {
        const int32_t i = FindDeviceLocked(devices, r.channel, r.targetId, r.lun);
        if (i < 0) continue;
        ApplyToChild(devices[static_cast<size_t>(i)], r.block,
                     statisticsCarry.Of(StatisticsCarry::DeviceKey(r.channel, r.targetId, r.lun)), reset, in.clock);
    }
    for (const DriveReading& r : readings.logicalDrives) {
        const int32_t i = FindLogicalDrive(r.number);
        if (i < 0) continue;
        ApplyToChild(logicalDrives[static_cast<size_t>(i)], r.block,
                     statisticsCarry.Of(StatisticsCarry::DriveKey(StatisticsSource::LogicalDrive, r.number)), reset,
                     in.clock);
    }
    for (const DriveReading& r : readings.hostDrives) {
        const int32_t i = FindHostDrive(r.number);
        if (i < 0) continue;
        ApplyToChild(hostDrives[static_cast<size_t>(i)], r.block,
                     statisticsCarry.Of(StatisticsCarry::DriveKey(StatisticsSource::HostDrive, r.number)), reset,
                     in.clock);
    }
    // Fixed blocks of one size: the reading cannot be refused.
    static_cast<void>(ApplyStatisticsReading(stats.words, prevStats.words, baseStats.words, statisticsCarry.controller,
                                             readings.controller.words, reset, in.clock));
    return true;
}

void CController::MonitorBody2(CThreadSlot& slot) {
    RunMonitor(slot, statusInterval, [this] { return RefreshStatus(false); });
}

}  // namespace model
