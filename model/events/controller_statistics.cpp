// The controller's statistics: one reading of every statistics request, taken into the
// current, previous and baseline blocks of the controller, its devices, logical and host
// drives.
//
// All requests are read first and the readings applied after, under the locks: a reading
// that fails half-way changes nothing, so rates never mix two intervals.

#include <algorithm>
#include <array>
#include <new>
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
    // The lock is held until all three fields have been compared, so a device is never matched on
    // an address that is half old and half new.
    auto lock = d.ReadLock();
    return d.channel == channel && d.targetId == targetId && d.lun == lun;
}

// Searches in order and returns the index of the first match, or -1. Each device's lock is
// released before the next one is taken, so the caller must hold the controller's lock for the
// index to stay good after the return.
int32_t FindDeviceLocked(const std::deque<CDevice>& devices, int32_t channel, int32_t targetId, int32_t lun) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (HasAddress(devices[i], channel, targetId, lun)) return static_cast<int32_t>(i);
    }
    return -1;
}

// Returns a copy taken under the device's lock; the device may move as soon as the call is over.
int32_t ChannelOf(const CDevice& d) {
    auto lock = d.ReadLock();
    return d.channel;
}

using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

// The address is kept beside the block because it is needed twice when the reading is applied: to
// find the device and to build the key of its carry.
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

// Collects the results while no controller lock is held. After a failed request it may be partly
// filled, and RefreshStatus then drops it whole.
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
    // Indexed by channel, with one element for each of `channels`; it decides how many entries
    // ReadNewer makes room for.
    std::vector<size_t> devicesOnChannel;
    size_t logicalDrives = 0;
    size_t hostDrives = 0;
    StatisticsClock clock;
};

// Stops at the shorter side: a word of `to` without four whole bytes in `from` keeps its value,
// and bytes beyond `to` are ignored.
void CopyWords(std::span<const uint8_t> from, std::span<uint32_t> to) {
    for (size_t i = 0; i < to.size() && 4 * i + 4 <= from.size(); ++i) to[i] = GetU32(from, 4 * i);
}

// The controller block: the stamp and first counters from `record`, which the older record
// lays out as the controller record, and the second counters where its kind keeps them.
void FillControllerBlock(std::span<const uint8_t> record, std::span<const uint8_t> secondCounters,
                         StatisticsBlock& block) {
    using Record = ControllerStatisticsRecord;
    // The 92 bytes of first counters fill words 2 to 24 and the 88 bytes of second counters words
    // 25 to 46. The elapsed word and the two host totals are not touched here.
    auto w = std::span<uint32_t>(block.words);
    w[StatisticsBlock::kStampWord] = GetU32(record, Record::kStampAt);
    CopyWords(record.subspan(Record::kFirstCountersAt, Record::kFirstCountersSize),
              w.subspan(StatisticsBlock::kFirstCounters, Record::kFirstCountersSize / 4));
    CopyWords(secondCounters.first(Record::kSecondCountersSize),
              w.subspan(StatisticsBlock::kSecondCounters, Record::kSecondCountersSize / 4));
}

// The 32 bytes of the entry fill words 2 to 9. The elapsed word stays 0, because only
// ApplyStatisticsReading knows the previous stamp and the carry it is worked out from.
DeviceStatistics DeviceBlock(uint32_t stamp, std::span<const uint8_t> entry) {
    DeviceStatistics block{};
    block[DeviceStatisticsWords::kStampWord] = stamp;
    CopyWords(entry.first(DeviceStatisticsRequest::kEntrySize),
              std::span<uint32_t>(block).subspan(DeviceStatisticsWords::kAddressWord));
    return block;
}

// The number is a parameter of its own because the older record's entries do not hold it; there it
// is the entry's place. The 16 bytes of counters fill words 3 to 6.
DriveStatistics DriveBlock(uint32_t stamp, uint32_t number, std::span<const uint8_t> counters) {
    DriveStatistics block{};
    block[DriveStatisticsWords::kStampWord] = stamp;
    block[DriveStatisticsWords::kNumberWord] = number;
    CopyWords(counters.first(4 * DriveStatisticsWords::kCounters),
              std::span<uint32_t>(block).subspan(DriveStatisticsWords::kReadsWord));
    return block;
}

// The older request, when the newer one is missing.
ResultCode ReadOlder(const Inputs& in, Readings& out) {
    using Record = CombinedStatisticsRecord;
    // Two channels, for example, take 1584 + 2 * 256 = 2096 bytes. With no channels the buffer
    // still covers the drive entries and the second counters, which end at byte 1584.
    std::vector<uint8_t> record(Record::kChannelsAt + Record::kChannelSize * in.channels, 0);
    const ResultCode rc =
        ctrlaccess::ReadStatisticsOp30(in.controller, Record::kParameter, ctrlaccess::ADDRESS_CONTROLLER, record);
    if (rc != RESULT_OK) return rc;
    const std::span<const uint8_t> r(record);
    const uint32_t stamp = GetU32(r, Record::kStampAt);

    for (size_t ch = 0; ch < in.channels; ++ch) {
        for (size_t id = 0; id < Record::kIds; ++id) {
            const auto entry = r.subspan(Record::DeviceEntryAt(ch, id), DeviceStatisticsRequest::kEntrySize);
            // The buffer starts out zeroed, so an entry that was never written is skipped as
            // absent too.
            if (entry[Record::kDevicePresentAt] == 0) continue;
            DeviceReading d{static_cast<int32_t>(ch), static_cast<int32_t>(id), 0, DeviceBlock(stamp, entry)};
            // The entry's place names the device: its first word then reads as in the newer
            // entries (channel, id, lun), not as the present mark.
            uint32_t& address = d.block[DeviceStatisticsWords::kAddressWord];
            // The top byte is kept and the lun bits are cleared. Channel 1 and id 5 make the low
            // 24 bits 0x000501.
            address = (address & 0xFF000000u) | (static_cast<uint32_t>(id) << 8) | static_cast<uint32_t>(ch);
            out.devices.push_back(d);
        }
    }
    // Serves both drive tables, which differ only in where they start. All 35 places are looked
    // at, whatever number of drives the controller object has, and the place becomes the drive
    // number.
    auto drives = [&](size_t at, std::vector<DriveReading>& into) {
        for (size_t n = 0; n < Record::kDriveEntries; ++n) {
            const auto entry = r.subspan(at + Record::kDriveEntrySize * n, Record::kDriveEntrySize);
            if (GetU32(entry, Record::kDriveEntryPresentAt) == 0) continue;
            into.push_back({static_cast<uint16_t>(n),
                            DriveBlock(stamp, static_cast<uint32_t>(n), entry.subspan(Record::kDriveEntryCountersAt))});
        }
    };
    drives(Record::kLogicalAt, out.logicalDrives);
    drives(Record::kHostAt, out.hostDrives);

    FillControllerBlock(r, r.subspan(Record::kSecondCountersAt), out.controller);
    for (const DriveReading& h : out.hostDrives) {
        // The sums start from the zeros of a fresh block and cover only the host drives present.
        // OLD_DATA_CACHE_WORDS takes its reads and writes from these two words.
        out.controller.words[StatisticsBlock::kHostReadTotal] += h.block[DriveStatisticsWords::kReadsWord];
        out.controller.words[StatisticsBlock::kHostWriteTotal] += h.block[DriveStatisticsWords::kWritesWord];
    }
    return RESULT_OK;
}

// A drive request of the newer kind: head with the count, entries of drive number and
// counters.
template <class Request>
ResultCode ReadDrives(size_t capacity, uint32_t stamp, Request request, std::vector<DriveReading>& out) {
    using Layout = DriveStatisticsRequest;
    // Three drives, for example, take 16 + 3 * 20 = 76 bytes. With no drives the request is still
    // made, with a count of 0.
    std::vector<uint8_t> data(Layout::kHeadSize + Layout::kEntrySize * capacity, 0);
    PutU32(data, Layout::kCountAt, static_cast<uint32_t>(capacity));
    const ResultCode rc = request(std::span<uint8_t>(data));
    if (rc != RESULT_OK) return rc;
    // The count that comes back is cut to the room there is, so that the loop stays inside `data`:
    // with room for 3, an answer of 5 is read as 3.
    const size_t count = std::min<size_t>(GetU32(data, Layout::kCountAt), capacity);
    const std::span<const uint8_t> d(data);
    for (size_t i = 0; i < count; ++i) {
        const auto entry = d.subspan(Layout::kHeadSize + Layout::kEntrySize * i, Layout::kEntrySize);
        const uint32_t number = GetU32(entry, Layout::kEntryNumberAt);
        // The block keeps all 32 bits of the number, while the number used for the look-up keeps
        // the low 16.
        out.push_back(
            {static_cast<uint16_t>(number), DriveBlock(stamp, number, entry.subspan(Layout::kEntryCountersAt))});
    }
    return RESULT_OK;
}

// Reads the devices channel by channel, then the logical drives, then the host drives, and returns
// the first failure at once. Every block gets the stamp of the controller record, so all series of
// one reading share the same time.
ResultCode ReadNewer(const Inputs& in, std::span<const uint8_t> record, Readings& out) {
    using Layout = DeviceStatisticsRequest;
    const uint32_t stamp = GetU32(record, ControllerStatisticsRecord::kStampAt);
    for (size_t ch = 0; ch < in.channels; ++ch) {
        const ctrlaccess::ChannelEntry channel =
            ctrlaccess::ReadChannelAddress(in.controller, static_cast<uint8_t>(ch));
        // The count travels in one byte, so 300 devices ask for 255 entries; without the limit the
        // cast below would turn 256 into 0.
        const size_t capacity = std::min(in.devicesOnChannel[ch], Layout::kMaxEntries);
        std::vector<uint8_t> data(Layout::kHeadSize + Layout::kEntrySize * capacity, 0);
        data[Layout::kChannelAt] = static_cast<uint8_t>(ch);
        data[Layout::kZeroAt] = 0;
        data[Layout::kCountAt] = static_cast<uint8_t>(capacity);
        const ResultCode rc =
            ctrlaccess::ReadDeviceStatistics(in.controller, channel.address | ctrlaccess::ADDRESS_WHOLE_CHANNEL, data);
        if (rc != RESULT_OK) return rc;
        const size_t count = std::min<size_t>(data[Layout::kCountAt], capacity);
        const std::span<const uint8_t> d(data);
        for (size_t i = 0; i < count; ++i) {
            const auto entry = d.subspan(Layout::kHeadSize + Layout::kEntrySize * i, Layout::kEntrySize);
            // The address is taken from the entry itself, not from the channel of the loop.
            out.devices.push_back({entry[Layout::kEntryChannelAt], entry[Layout::kEntryTargetIdAt],
                                   entry[Layout::kEntryLunAt], DeviceBlock(stamp, entry)});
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
    FillControllerBlock(record, record.subspan(ControllerStatisticsRecord::kSecondCountersAt), out.controller);
    return RESULT_OK;
}

// Whatever error the newer controller request gives, the older record is tried. Once the newer
// request has succeeded there is no way back: a later failure in ReadNewer is returned as it is.
ResultCode ReadAll(const Inputs& in, Readings& out) {
    std::array<uint8_t, ControllerStatisticsRecord::kSize> record{};
    if (ctrlaccess::ReadStatisticsOp3E(in.controller, record) == RESULT_OK) return ReadNewer(in, record, out);
    return ReadOlder(in, out);
}

// Takes the child's lock itself, inside the controller's write lock held by the caller, which also
// guards `carry`, since the carries belong to the controller.
template <class Child, class Block>
void ApplyToChild(Child& child, const Block& block, uint32_t& carry, bool reset, const StatisticsClock& clock) {
    auto lock = child.WriteLock();
    // Fixed blocks of one size: the reading cannot be refused.
    static_cast<void>(
        ApplyStatisticsReading(child.stats, child.prevStats, child.baseStats, carry, block, reset, clock));
}

}  // namespace

// Takes no lock, so the caller must hold the controller's. The unknown class is tested apart, so
// that it counts over all 32 bits whatever its value is.
StatisticsClock CController::GetStatisticsClock() const {
    StatisticsClock clock;
    const int32_t family = GetClass(CLASS_MODE_FAMILY);
    clock.wrapsAtClockPeriod = family >= CLASS_FAMILY_NEWER && family != CLASS_UNKNOWN;
    clock.clockRate = board.clockRate();
    return clock;
}

// Takes a block into the controller's own series and leaves the children alone. The lambda's end
// releases the read lock before the write lock is taken, so the two are never held together.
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

// Works in three steps: copy the inputs under the read lock, make the requests with no controller
// lock held, then apply the results under the write lock. Returns true only when the reading was
// applied.
bool CController::RefreshStatus(bool reset) {
    Inputs in;
    Readings readings;
    ResultCode rc = RESULT_OK;
    try {
        {
            auto lock = ReadLock();
            in.controller = static_cast<uint16_t>(number);
            // A negative count becomes 0 and one above CONTROLLER_CHANNELS is cut to it before it
            // sizes any buffer.
            in.channels =
                static_cast<size_t>(std::clamp<int32_t>(channelCount, 0, static_cast<int32_t>(CONTROLLER_CHANNELS)));
            in.devicesOnChannel.assign(in.channels, 0);
            for (const CDevice& d : devices) {
                const int32_t ch = ChannelOf(d);
                // A device whose channel lies outside the range is left out, as it would index
                // past the vector.
                if (ch >= 0 && static_cast<size_t>(ch) < in.channels) ++in.devicesOnChannel[static_cast<size_t>(ch)];
            }
            in.logicalDrives = logicalDrives.size();
            in.hostDrives = hostDrives.size();
            in.clock = GetStatisticsClock();
        }
        rc = ReadAll(in, readings);
    } catch (const std::bad_alloc&) {
        // Running out of memory is then handled like a failed request: it shows in `status` and no
        // block changes.
        rc = AbsResult(ABS_NO_MEMORY);
    }

    auto lock = WriteLock();
    // Stored before the test, so that a failure is recorded as well as a success.
    status = rc;
    if (rc != RESULT_OK) return false;
    for (const DeviceReading& r : readings.devices) {
        // The devices may have changed since the inputs were copied, so each reading is matched by
        // address again, and one whose device has gone is dropped.
        const int32_t i = FindDeviceLocked(devices, r.channel, r.targetId, r.lun);
        if (i < 0) continue;
        // Of adds a carry of 0 when the key is new. It is reached only after the device was found,
        // so a dropped reading leaves no key behind.
        ApplyToChild(devices[static_cast<size_t>(i)], r.block,
                     statisticsCarry.Of(StatisticsCarry::DeviceKey(r.channel, r.targetId, r.lun)), reset, in.clock);
    }
    for (const DriveReading& r : readings.logicalDrives) {
        const int32_t i = FindLogicalDrive(r.number);
        if (i < 0) continue;
        // The kind is part of the key, so logical drive 2 and host drive 2 keep separate carries.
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

// Passes false, so the monitor's readings move current and previous on but leave the baseline and
// let the elapsed time grow.
void CController::MonitorBody2(CThreadSlot& slot) {
    RunMonitor(slot, statusInterval, [this] { return RefreshStatus(false); });
}

}  // namespace model
