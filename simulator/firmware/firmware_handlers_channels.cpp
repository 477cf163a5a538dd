// Channels and the devices on them, named by address words.
#include <algorithm>

#include "simulator/firmware/device_ops.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"

namespace sim {
namespace {

// Byte places of the device parameter record. A read carries the transfer settings as
// level 52, sync 53, disconnect 54, tagged queues 55, cache flags 56 (from x.19 bit 5 read
// and bit 3 write cache, below bit 0 both); a write carries them in the order the settings
// are entered: level 52, disconnect 53, sync 54, caches 55 (from x.19 16 read and 4 write
// cache, below 1 both), tagged queues 56, and at 80 the disk format an initialisation uses.
// Both carry the rate at 28 and the transfer flags at 76; a read also carries at 32 the rate
// the device is set to, which a write of unchanged settings hands back at 28.
namespace params {
constexpr size_t kRate = 28, kSetRate = 32, kFlags = 76;
constexpr size_t kReadLevel = 52, kReadSync = 53, kReadDisconnect = 54, kReadTagged = 55, kReadCache = 56;
constexpr size_t kWriteFormat = 80;
constexpr size_t kWriteLevel = 52, kWriteDisconnect = 53, kWriteSync = 54, kWriteCaches = 55, kWriteTagged = 56;
constexpr uint8_t kSplitCachesFrom = 19;
constexpr uint8_t kWriteReadCache = 16, kWriteWriteCache = 4, kWriteBothCaches = 1;
constexpr uint8_t kReadReadCache = 0x20, kReadWriteCache = 0x08, kReadBothCaches = 0x01;
}  // namespace params

// Head: u32 -1, u8 entries wanted, u8 first, u8 last, u8 channel count (out), u32 12;
// then 8 bytes a channel: u32 address, u8 kind, u8 firmware channel number, u16 port word.
void ReadChannelDescription(FirmwareCall& c) {
    const auto& channels = c.controller.channels;
    if (Get32(c.data, 0) != 0xFFFFFFFF) return c.Fail(FW_COMMON_ERROR, Get32(c.data, 0));  // the head's mark
    uint8_t wanted = Get8(c.data, 4), first = Get8(c.data, 5), last = Get8(c.data, 6);
    if (c.data.size() < 12u + 8u * wanted) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if (wanted > 0 && (first > last || last >= channels.size() || last - first + 1 < wanted))
        return c.Fail(FW_COMMON_ERROR, wanted > 0 && last >= channels.size() ? last : first);
    Put8(c.data, 7, static_cast<uint8_t>(channels.size()));
    for (uint8_t i = 0; i < wanted; ++i) {
        const Channel& ch = channels[first + i];
        size_t at = 12 + 8u * i;
        Put32(c.data, at, ch.address);
        Put8(c.data, at + 4, static_cast<uint8_t>(ch.kind));
        Put8(c.data, at + 5, ch.firmwareNumber);
        Put16(c.data, at + 6, ch.portWord);
    }
}

// The channel a channel request names: by address, or, at the fallback address 0x2FFFF
// that callers use without a channel description, by the firmware channel number in the
// data. The number in the data must be the channel's own.
Channel* RequestedChannel(FirmwareCall& c, uint32_t firmwareNumber) {
    Channel* ch = ChannelAt(c.controller, c.address);
    if (!ch && c.address == 0x2FFFF) {
        for (Channel& k : c.controller.channels)
            if (k.firmwareNumber == firmwareNumber) ch = &k;
    }
    if (!ch) {
        c.Fail(FW_UNKNOWN_DEVICE, c.address);
        return nullptr;
    }
    if (ch->firmwareNumber != firmwareNumber) {
        c.Fail(FW_UNKNOWN_DEVICE, firmwareNumber);
        return nullptr;
    }
    return ch;
}

// 10 bytes: u32 firmware channel number (in), u32 device positions, u16 own id and flag.
void ReadChannelHead(FirmwareCall& c) {
    Channel* ch = RequestedChannel(c, Get32(c.data, 0));
    if (!ch) return;
    Put32(c.data, 4, static_cast<uint32_t>(ch->devices.size()));
    Put16(c.data, 8, static_cast<uint16_t>(ch->ownId | (ch->flag << 8)));
}

// The device list: u32 firmware channel number, (not on the oldest firmware) u32 count,
// then one u32 entry a position.
void ReadDeviceList(FirmwareCall& c) {
    Channel* ch = RequestedChannel(c, Get32(c.data, 0));
    if (!ch) return;
    size_t head = GenerationOf(c.controller) == Generation::Oldest ? 4 : 8;
    size_t n = ch->devices.size();
    if (c.data.size() < head + 4 * n) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if (head == 8) {
        uint32_t asked = Get32(c.data, 4);
        if (asked < n) return c.Fail(FW_COMMON_ERROR, asked);
    }
    for (size_t p = 0; p < n; ++p) Put32(c.data, head + 4 * p, ch->devices[p].entry);
}

// The channel information record, 20 bytes (README: "Channel information record"):
// 0 the firmware channel number (in, kept), 1 I/O chip code, 2 chip revision, 3 bus type
// (0 single-ended, 1 LVDS), 4-7 connectors (internal 68 pin, internal 50 pin, external
// 68 pin, external 50 pin: 1 connected, 0 not), 8-11 reserved, 12 narrow and 13 wide
// termination (1 active, 0 inactive), 14-19 reserved. 255: not reported. The controller
// object keeps the record from its byte 1, so these are its bytes 2, 3, 4, 5-8, 13 and 14.
namespace info {
constexpr size_t kChip = 1, kChipRevision = 2, kBusType = 3, kConnectors = 4, kTermination = 12;
}

void ReadChannelInfo(FirmwareCall& c) {
    Channel* ch = RequestedChannel(c, Get8(c.data, 0));
    if (!ch) return;
    Zero(c.data, 1);
    Put8(c.data, info::kChip, ch->chip);
    Put8(c.data, info::kChipRevision, ch->chipRevision);
    Put8(c.data, info::kBusType, ch->busType);
    for (size_t k = 0; k < ch->connectors.size(); ++k) Put8(c.data, info::kConnectors + k, ch->connectors[k]);
    for (size_t k = 0; k < ch->termination.size(); ++k) Put8(c.data, info::kTermination + k, ch->termination[k]);
}

Channel* FibreChannelAt(FirmwareCall& c) {
    Channel* ch = ChannelAt(c.controller, c.address);
    if (ch && ch->kind != ChannelKind::FibreChannel) {
        c.Fail(FW_UNKNOWN_OPERATION, c.subOpcode);
        return nullptr;
    }
    return ch;
}

// The Fibre Channel information record (138 bytes) of a loop channel. What the machine
// file says of the channel (its firmware number, own id and the controller's serial) makes
// the world wide name and the loop address; a 1 Gbit optical loop supplies the rest.
namespace fc {
constexpr size_t kSpeedsAt = 4;    // u16 MBaud each, up to 8, ended by 0
constexpr size_t kMediaAt = 20;    // two u16 media codes
constexpr size_t kGlmNameAt = 36;  // 32 characters
constexpr size_t kGlmRevisionAt = 68;
constexpr size_t kIopNameAt = 70;  // 32 characters
constexpr size_t kIopRevisionAt = 102;
constexpr size_t kWwnAt = 104;  // two u32, high word first
constexpr size_t kAnsiHighestAt = 112;
constexpr size_t kAnsiLowestAt = 113;
constexpr size_t kTopologiesAt = 114;  // up to 4 bytes
constexpr size_t kProtocolsAt = 118;   // up to 8 bytes
constexpr size_t kFrameSizesAt = 126;  // u16 smallest, u16 largest
constexpr size_t kClassesAt = 130;     // up to 8 bytes
constexpr size_t kNameWidth = 32;

constexpr uint16_t kSpeed1Gbit = 1062;
constexpr uint16_t kMediumOptical = 100;
constexpr uint16_t kMediumCopper = 1;
constexpr uint8_t kTopologyLoop = 3;
constexpr uint8_t kProtocolScsiFcp = 8;
constexpr uint16_t kSmallestFrame = 256;
constexpr uint16_t kLargestFrame = 2048;

// Link record (40 bytes): u32 link up, topology, loop address, speed, state (0 ready).
constexpr size_t kLinkUpAt = 0;
constexpr size_t kLinkTopologyAt = 4;
constexpr size_t kLinkAddressAt = 8;
constexpr size_t kLinkSpeedAt = 12;
constexpr size_t kLinkStateAt = 16;

// Port data of a device on a loop, in parameter record bytes the SCSI layout leaves to the
// firmware: port information valid, port A and port B states (1 available), the partner
// port (added to the first loop channel), WWN information valid, u16 frame size, the
// 4-character revision, the two WWN words.
constexpr size_t kPortValidAt = 81;
constexpr size_t kPortAAt = 82;
constexpr size_t kPortBAt = 83;
constexpr size_t kPartnerPortAt = 84;
constexpr size_t kWwnValidAt = 85;
constexpr size_t kPortFrameSizeAt = 86;
constexpr size_t kPortRevisionAt = 88;
constexpr size_t kPortWwnAt = 92;
}  // namespace fc

uint32_t ChannelWwnHigh(const Channel& ch) { return 0x20000000u | ch.firmwareNumber; }
// The low word stays below 0x01000000: its leading zeros must survive the report.
uint32_t ChannelWwnLow(const Controller& k) { return 0x00C00000u | (k.serialNumber & 0xFFFFF); }

void ReadFcInfo(FirmwareCall& c) {
    Channel* ch = FibreChannelAt(c);
    if (!ch) return;
    std::span<uint8_t> r = c.data;
    Zero(r);
    Put16(r, fc::kSpeedsAt, fc::kSpeed1Gbit);
    Put16(r, fc::kMediaAt, fc::kMediumOptical);
    Put16(r, fc::kMediaAt + 2, fc::kMediumCopper);
    PutText(r, fc::kGlmNameAt, fc::kNameWidth, "GLM 1062 OPTICAL");
    Put16(r, fc::kGlmRevisionAt, 12);
    PutText(r, fc::kIopNameAt, fc::kNameWidth, "HPFC5200C");
    Put16(r, fc::kIopRevisionAt, 20);
    Put32(r, fc::kWwnAt, ChannelWwnHigh(*ch));
    Put32(r, fc::kWwnAt + 4, ChannelWwnLow(c.controller));
    Put8(r, fc::kAnsiHighestAt, 43);
    Put8(r, fc::kAnsiLowestAt, 40);
    Put8(r, fc::kTopologiesAt, fc::kTopologyLoop);
    Put8(r, fc::kProtocolsAt, fc::kProtocolScsiFcp);
    Put16(r, fc::kFrameSizesAt, fc::kSmallestFrame);
    Put16(r, fc::kFrameSizesAt + 2, fc::kLargestFrame);
    Put8(r, fc::kClassesAt, 2);
    Put8(r, fc::kClassesAt + 1, 3);
}

void ReadFcLink(FirmwareCall& c) {
    Channel* ch = FibreChannelAt(c);
    if (!ch) return;
    Zero(c.data);
    Put32(c.data, fc::kLinkUpAt, 1);
    Put32(c.data, fc::kLinkTopologyAt, fc::kTopologyLoop);
    Put32(c.data, fc::kLinkAddressAt, ch->ownId);
    Put32(c.data, fc::kLinkSpeedAt, fc::kSpeed1Gbit);
    Put32(c.data, fc::kLinkStateAt, 0);
}

// A disk's node name: its target id in the high word, a hash of its serial number (24 bits,
// so the low word shows leading zeros) in the low word.
uint32_t DiskWwnLow(const PhysicalDevice& d) {
    uint32_t h = 2166136261u;
    for (char ch : d.serial) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    return h & 0x00FFFFFFu;
}

void PutFcPortData(std::span<uint8_t> r, const PhysicalDevice& d) {
    Put8(r, fc::kPortValidAt, 1);
    Put8(r, fc::kPortAAt, d.state.present ? 1 : 0);
    Put8(r, fc::kPortBAt, 0);
    Put8(r, fc::kPartnerPortAt, 1);
    Put8(r, fc::kWwnValidAt, 1);
    Put16(r, fc::kPortFrameSizeAt, fc::kLargestFrame);
    PutText(r, fc::kPortRevisionAt, 4, d.revision);
    Put32(r, fc::kPortWwnAt, 0x20000000u | d.targetId);
    Put32(r, fc::kPortWwnAt + 4, DiskWwnLow(d));
}

// The logical drive that uses a disk, 0xFFFF for none.
uint32_t UserOf(const Controller& k, const Channel& ch, const PhysicalDevice& d) {
    DiskRef ref{static_cast<uint8_t>(&ch - k.channels.data()), static_cast<uint8_t>(&d - ch.devices.data())};
    for (const auto& [n, ld] : k.logicalDrives)
        if (std::find(ld.disks.begin(), ld.disks.end(), ref) != ld.disks.end()) return static_cast<uint32_t>(n);
    return 0xFFFF;
}

// The plugged disk that answers at the place (not held out of a loop), null when none.
const PluggedDisk* PluggedDiskAt(const Controller& k, int channel, uint8_t id, uint8_t lun) {
    if (channel < 0 || static_cast<size_t>(channel) >= k.hotPlug.bypassed.size() ||
        IdMapHas(k.hotPlug.bypassed[static_cast<size_t>(channel)], id))
        return nullptr;
    for (const PluggedDisk& p : k.hotPlug.plugged)
        if (p.channel == channel && p.targetId == id && p.lun == lun) return &p;
    return nullptr;
}

void PutParameterRecord(FirmwareCall& c, const Channel& ch, const PhysicalDevice& d) {
    std::span<uint8_t> r = c.data;
    Zero(r);
    // The inquiry data is what answers at the place: a disk plugged where a pulled one still
    // holds its entry (for the drive that names it, until a replace) answers for it.
    const int channel = static_cast<int>(&ch - c.controller.channels.data());
    const PluggedDisk* answering = d.state.present ? nullptr : PluggedDiskAt(c.controller, channel, d.targetId, d.lun);
    PutText(r, 0, 8, answering ? answering->vendor : d.vendor);
    PutText(r, 8, 16, answering ? answering->product : d.product);
    PutText(r, 24, 4, answering ? answering->revision : d.revision);
    Put32(r, params::kRate, d.syncRate);
    Put32(r, params::kSetRate, d.syncRate);
    Put32(r, 36, UserOf(c.controller, ch, d));
    Put32(r, 40, d.capacityBlocks);
    Put16(r, 44, d.blockSize);
    Put8(r, 46, 1);
    Put8(r, 47, d.initialized ? 1 : 0);
    Put8(r, 103, d.initialized && d.oldFormat ? 1 : 0);
    Put8(r, 48, static_cast<uint8_t>(d.type));
    Put8(r, 50, d.state.writeProtected ? 1 : 0);
    // Byte 51: the device can cache (and queue) its data; a processor device has none.
    const uint8_t cacheAble = d.type == DeviceType::Disk ? 1 : 0;
    Put8(r, 51, cacheAble);
    Put8(r, 57, d.targetId);
    Put8(r, 58, d.lun);
    switch (GenerationOf(c.controller)) {
        case Generation::Oldest: Zero(r, 51); break;
        case Generation::Middle:
            // 52 bytes as the newest, then the last status, the surface check words.
            Put8(r, 51, cacheAble);
            Zero(r, 52);
            Put32(r, 52, d.lastStatus);
            break;
        case Generation::Newest:
            for (int i = 0; i < 5; ++i) Put8(r, params::kReadLevel + i, d.transfer[i]);
            Put32(r, 60, d.lastStatus);
            Put32(r, params::kFlags, d.transferFlags);
            // Only this layout has room for the port data of a disk on a loop.
            if (ch.kind == ChannelKind::FibreChannel && d.type == DeviceType::Disk) PutFcPortData(r, d);
            break;
    }
    if (!d.state.present) Put8(r, 46, 0);  // a pulled disk: its data is not valid
    PutSurfaceCheck(c.controller, static_cast<int>(&ch - c.controller.channels.data()),
                    static_cast<int>(&d - ch.devices.data()), c.now, r);
}

void ReadDeviceParameters(FirmwareCall& c) {
    Channel* ch = nullptr;
    PhysicalDevice* d = DeviceAt(c.controller, c.address, &ch);
    PutParameterRecord(c, *ch, *d);
}

uint8_t CacheFlags(uint8_t old, uint8_t written, uint8_t minor) {
    using namespace params;
    auto set = [](uint8_t flags, uint8_t bit, bool on) {
        return static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
    };
    if (minor < kSplitCachesFrom) return set(old, kReadBothCaches, written & kWriteBothCaches);
    return set(set(old, kReadReadCache, written & kWriteReadCache), kReadWriteCache, written & kWriteWriteCache);
}

// The oldest and the middle layouts carry no transfer settings, only the rate; the newest
// carries them all.
void WriteDeviceParameters(FirmwareCall& c) {
    using namespace params;
    PhysicalDevice* d = DeviceAt(c.controller, c.address);
    d->syncRate = Get32(c.data, kRate);
    c.changed = true;
    // A disk without the controller's initialisation gets it with the parameters, in the
    // disk format of byte 80 (1 the old one, anything else the new one).
    if (d->type == DeviceType::Disk && !d->initialized) {
        d->initialized = true;
        d->oldFormat = Get8(c.data, kWriteFormat) == 1;
    }
    if (GenerationOf(c.controller) != Generation::Newest) return;
    auto field = [&](size_t readAt) -> uint8_t& { return d->transfer[readAt - kReadLevel]; };
    field(kReadLevel) = Get8(c.data, kWriteLevel);
    field(kReadSync) = Get8(c.data, kWriteSync);
    field(kReadDisconnect) = Get8(c.data, kWriteDisconnect);
    field(kReadTagged) = Get8(c.data, kWriteTagged);
    const auto minor = static_cast<uint8_t>(c.controller.firmwareVersion & 0xFF);
    field(kReadCache) = CacheFlags(field(kReadCache), Get8(c.data, kWriteCaches), minor);
    d->transferFlags = Get32(c.data, kFlags);
}

// The presence record: byte 3 nonzero when a device answers at the channel position.
void ReadPresence(FirmwareCall& c) {
    Channel* ch = ChannelAt(c.controller, c.address);
    uint8_t id = Get8(c.data, 1), lun = Get8(c.data, 2);
    int channel = static_cast<int>(ch - c.controller.channels.data());
    Put8(c.data, 3, DeviceAnswersAt(c.controller, channel, id, lun) ? 1 : 0);
}

constexpr FirmwareHandler kChannelHandlers[] = {
    {.subOpcode = 0x5D,
     .name = "read channel description",
     .minLength = 12,
     .maxLength = 12 + 8 * 255,
     .address = AddressKind::Controller,
     .run = ReadChannelDescription},
    {.subOpcode = 0x20000005,
     .name = "read channel head",
     .minLength = 10,
     .maxLength = 10,
     .address = AddressKind::Any,
     .run = ReadChannelHead},
    {.subOpcode = 0x20000006,
     .name = "read device list",
     .minLength = 4,
     .maxLength = 0xFFFF,
     .address = AddressKind::Any,
     .run = ReadDeviceList},
    {.subOpcode = 0x2000003E,
     .name = "read channel information",
     .minLength = 20,
     .maxLength = 20,
     .address = AddressKind::Any,
     .run = ReadChannelInfo},
    {.subOpcode = 0x20000080,
     .name = "read FC channel record",
     .minLength = 138,
     .maxLength = 138,
     .address = AddressKind::Channel,
     .run = ReadFcInfo},
    {.subOpcode = 0x20000081,
     .name = "read FC link record",
     .minLength = 40,
     .maxLength = 40,
     .address = AddressKind::Channel,
     .run = ReadFcLink},
    {.subOpcode = 0x20000000,
     .name = "read device parameters",
     .minLength = 112,
     .maxLength = 112,
     .address = AddressKind::Device,
     .run = ReadDeviceParameters},
    {.subOpcode = 0x20000002,
     .name = "write device parameters",
     .minLength = 112,
     .maxLength = 112,
     .address = AddressKind::Device,
     .run = WriteDeviceParameters},
    {.subOpcode = 0x20000025,
     .name = "read device presence",
     .minLength = 4,
     .maxLength = 4,
     .address = AddressKind::Channel,
     .run = ReadPresence},
};

}  // namespace

std::span<const FirmwareHandler> ChannelHandlers() { return kChannelHandlers; }

}  // namespace sim
