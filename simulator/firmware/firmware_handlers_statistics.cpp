// Statistics reads. Every statistics answer carries a time stamp of the controller clock
// (microseconds of the machine clock, wrapping at the controller's stamp period,
// io_statistics.h) and counters that grow with the machine clock, each at its own rate, so
// that two readings a known time apart differ by a known amount (a virtual clock makes them
// exact).
//
// Device entries (32 bytes): channel index, target id and lun in bytes 0 to 2 and byte 3 1
// (present); in the older combined record, whose places name the devices, byte 0 is the
// present mark (1) and bytes 1 to 3 the channel, target id and lun. Then the device's
// bytes per block (u32), four u32 counters (requests read and written, blocks read and
// written) and the device's retry and reassign counts (u32 at 24 and 28: what it has had to
// repeat and remap, 0 on a healthy disk, not a load that grows with time). Drive entries
// (20 bytes): u32 drive number (the present flag in the older combined record), four u32
// counters.
#include "simulator/firmware/cache_counters.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_statistics.h"

namespace sim {
namespace {

uint32_t TimeStamp(const FirmwareCall& c) { return StatisticsStamp(c.controller, c.now); }

// Counter `k` of the object `seed` (a distinct number per object): a background load that
// grows by (k + 1) x (seed % 7 + 1) a second, plus the I/O counted for the object (its
// first four counters: requests read and written, blocks read and written).
// The count before it wraps at 32 bits.
uint64_t WholeCounter(const FirmwareCall& c, uint32_t seed, uint32_t k, const IoCounts* io) {
    uint64_t load = static_cast<uint64_t>(c.now) * (k + 1) * (seed % 7 + 1) + seed * 1000 + k;
    return load + (io ? io->Counter(k) : 0);
}
uint32_t Counter(const FirmwareCall& c, uint32_t seed, uint32_t k, const IoCounts* io) {
    return static_cast<uint32_t>(WholeCounter(c, seed, k, io));
}

template <typename Map, typename Key>
const IoCounts* IoOf(const Map& map, Key key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

void PutCounters(FirmwareCall& c, size_t at, uint32_t seed, uint32_t first, uint32_t count,
                 const IoCounts* io = nullptr) {
    for (uint32_t i = 0; i < count; ++i) Put32(c.data, at + 4 * i, Counter(c, seed, first + i, io));
}

enum class EntryHead { Addressed, Placed };

void PutDevice(FirmwareCall& c, size_t at, size_t channel, const PhysicalDevice& d, EntryHead head) {
    const size_t address = head == EntryHead::Addressed ? at : at + 1;
    Put8(c.data, head == EntryHead::Addressed ? at + 3 : at, 1);
    Put8(c.data, address, static_cast<uint8_t>(channel));
    Put8(c.data, address + 1, d.targetId);
    Put8(c.data, address + 2, d.lun);
    const auto position = static_cast<uint16_t>(&d - c.controller.channels[channel].devices.data());
    Put32(c.data, at + 4, d.blockSize);
    PutCounters(c, at + 8, 0x100 + static_cast<uint32_t>(channel) * 64 + d.targetId * 8 + d.lun, 0, 4,
                IoOf(c.controller.io.devices, static_cast<uint16_t>(channel << 8 | position)));
    Put32(c.data, at + 24, d.retries);
    Put32(c.data, at + 28, d.reassigns);
}

bool Fits(FirmwareCall& c, size_t needed) {
    if (c.data.size() >= needed) return true;
    c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    return false;
}

// 184 bytes: the time stamp, then 45 controller counters, the cache's among them
// (cache_counters.h).
void ReadControllerStatistics(FirmwareCall& c) {
    using namespace statistics_record;
    Zero(c.data);
    Put32(c.data, TimeStampAt, TimeStamp(c));
    PutCounters(c, ControllerCountersAt, 1, 0, 45, &c.controller.io.controller);
    PutCacheCounters(c.data, StatisticsRecord::Newer, c.controller, c.now, 0, 0);
}

// Drive statistics: a 16-byte head (u32 entry count, u32 time stamp), 20 bytes an entry.
template <typename List>
void ReadDriveStatistics(FirmwareCall& c, const List& numbers, uint32_t seedBase, const std::map<int, IoCounts>& io) {
    using namespace statistics_record;
    if (!Fits(c, DriveHeadBytes + DriveEntryBytes * numbers.size())) return;
    Zero(c.data);
    Put32(c.data, DriveCountAt, static_cast<uint32_t>(numbers.size()));
    Put32(c.data, DriveTimeStampAt, TimeStamp(c));
    size_t at = DriveHeadBytes;
    for (int n : numbers) {
        Put32(c.data, at, static_cast<uint32_t>(n));
        PutCounters(c, at + DriveEntryCountersAt, seedBase + static_cast<uint32_t>(n), 0, 4, IoOf(io, n));
        at += DriveEntryBytes;
    }
}

std::vector<int> LogicalNumbers(const Controller& k) {
    std::vector<int> out;
    for (const auto& [n, d] : k.logicalDrives) out.push_back(n);
    return out;
}

std::vector<int> HostNumbers(const Controller& k) {
    std::vector<int> out;
    for (const auto& [n, h] : k.hostDrives)
        if (!h.foreign) out.push_back(n);
    return out;
}

void ReadLogicalStatistics(FirmwareCall& c) {
    ReadDriveStatistics(c, LogicalNumbers(c.controller), 0x1000, c.controller.io.logicalDrives);
}
void ReadHostStatistics(FirmwareCall& c) {
    ReadDriveStatistics(c, HostNumbers(c.controller), 0x2000, c.controller.io.hostDrives);
}

// At a channel address: a 20-byte head (bytes 0 to 2 the channel index, 0 and the device
// count; u32 at 8 the device count again and u32 at 12 the time stamp), then 32 bytes a
// device in list order.
void ReadDeviceStatistics(FirmwareCall& c) {
    Channel* ch = ChannelAt(c.controller, c.address);
    using namespace statistics_record;
    if (!Fits(c, DeviceHeadBytes + DeviceEntryBytes * ch->devices.size())) return;
    Zero(c.data);
    size_t channel = static_cast<size_t>(ch - c.controller.channels.data());
    Put8(c.data, DeviceChannelIndexAt, static_cast<uint8_t>(channel));
    Put8(c.data, DeviceCountByteAt, static_cast<uint8_t>(ch->devices.size()));
    Put32(c.data, DeviceCountAt, static_cast<uint32_t>(ch->devices.size()));
    Put32(c.data, DeviceTimeStampAt, TimeStamp(c));
    for (size_t p = 0; p < ch->devices.size(); ++p)
        PutDevice(c, DeviceHeadBytes + DeviceEntryBytes * p, channel, ch->devices[p], EntryHead::Addressed);
}

// The older combined record of 1584 + 256 x channels bytes: time stamp; 23 controller
// counters (bytes 4 to 95); 35 logical drive entries by drive number from byte 96; 35
// host drive entries from byte 796; 22 controller counters from byte 1496; then 256 bytes
// a channel, the device with target id t (0 to 7) at 32 x t. A drive entry's place names
// the drive: its first word is the present flag (1; 0 and no counters for an absent one).
void ReadCombinedStatistics(FirmwareCall& c) {
    const Controller& k = c.controller;
    using namespace statistics_record;
    if (!Fits(c, CombinedChannelsAt + CombinedChannelBytes * k.channels.size())) return;
    Zero(c.data);
    Put32(c.data, TimeStampAt, TimeStamp(c));
    PutCounters(c, ControllerCountersAt, 1, 0, 23, &c.controller.io.controller);
    PutCounters(c, CombinedMoreCountersAt, 1, 23, 22);
    uint64_t hostReads = 0, hostWrites = 0;
    for (int n = 0; n < static_cast<int>(CombinedDrives); ++n) {
        size_t ld = CombinedLogicalAt + DriveEntryBytes * static_cast<size_t>(n),
               hd = CombinedHostAt + DriveEntryBytes * static_cast<size_t>(n);
        bool isLogical = k.logicalDrives.count(n) > 0;
        auto h = k.hostDrives.find(n);
        bool isHost = h != k.hostDrives.end() && !h->second.foreign;
        Put32(c.data, ld, isLogical ? 1 : 0);
        if (isLogical)
            PutCounters(c, ld + DriveEntryCountersAt, 0x1000 + static_cast<uint32_t>(n), 0, 4,
                        IoOf(k.io.logicalDrives, n));
        Put32(c.data, hd, isHost ? 1 : 0);
        if (isHost) {
            const auto seed = 0x2000 + static_cast<uint32_t>(n);
            const IoCounts* io = IoOf(k.io.hostDrives, n);
            PutCounters(c, hd + DriveEntryCountersAt, seed, 0, 4, io);
            // Summed unwrapped: the hits follow the sum, which wraps as a whole.
            hostReads += WholeCounter(c, seed, 0, io);
            hostWrites += WholeCounter(c, seed, 1, io);
        }
    }
    PutCacheCounters(c.data, StatisticsRecord::Combined, k, c.now, hostReads, hostWrites);
    for (size_t i = 0; i < k.channels.size(); ++i)
        for (const PhysicalDevice& d : k.channels[i].devices)
            if (d.targetId < 8 && d.lun == 0)
                PutDevice(c, CombinedChannelsAt + CombinedChannelBytes * i + DeviceEntryBytes * size_t{d.targetId}, i,
                          d, EntryHead::Placed);
}

constexpr FirmwareHandler kStatisticsHandlers[] = {
    {.subOpcode = 0x30,
     .name = "read combined statistics",
     .minLength = 1584,
     .maxLength = 1584 + 256 * MaxChannels,
     .address = AddressKind::Any,
     .run = ReadCombinedStatistics},
    {.subOpcode = 0x3D,
     .name = "read logical drive statistics",
     .minLength = 16,
     .maxLength = 16 + 20 * 256,
     .address = kCtl,
     .minFirmware = 25,
     .run = ReadLogicalStatistics},
    {.subOpcode = 0x3E,
     .name = "read controller statistics",
     .minLength = 184,
     .maxLength = 184,
     .address = kCtl,
     .minFirmware = 25,
     .run = ReadControllerStatistics},
    {.subOpcode = 0x3F,
     .name = "read host drive statistics",
     .minLength = 16,
     .maxLength = 16 + 20 * 256,
     .address = kCtl,
     .minFirmware = 25,
     .run = ReadHostStatistics},
    {.subOpcode = 0x2000004B,
     .name = "read device statistics",
     .minLength = 20,
     .maxLength = 20 + 32 * MaxPositions,
     .address = AddressKind::Channel,
     .minFirmware = 25,
     .run = ReadDeviceStatistics},
};

}  // namespace

std::span<const FirmwareHandler> StatisticsHandlers() { return kStatisticsHandlers; }

}  // namespace sim
