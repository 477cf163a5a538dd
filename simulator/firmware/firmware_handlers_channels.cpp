// Channels and the devices on them, named by address words.
#include <algorithm>

#include "simulator/firmware/device_ops.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_channels.h"

namespace sim {
namespace {

// Head: u32 -1, u8 entries wanted, u8 first, u8 last, u8 channel count (out), u32 12;
// then 8 bytes a channel: u32 address, u8 kind, u8 firmware channel number, u16 port word.
void ReadChannelDescription(FirmwareCall& c) {
    const auto& channels = c.controller.channels;
    using namespace channel_description;
    if (Get32(c.data, MarkAt) != Mark) return c.Fail(FW_COMMON_ERROR, Get32(c.data, MarkAt));
    uint8_t wanted = Get8(c.data, WantedAt), first = Get8(c.data, FirstAt), last = Get8(c.data, LastAt);
    if (c.data.size() < HeadBytes + EntryBytes * wanted)
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if (wanted > 0 && (first > last || last >= channels.size() || last - first + 1 < wanted))
        return c.Fail(FW_COMMON_ERROR, wanted > 0 && last >= channels.size() ? last : first);
    Put8(c.data, CountAt, static_cast<uint8_t>(channels.size()));
    for (uint8_t i = 0; i < wanted; ++i) {
        const Channel& ch = channels[first + i];
        size_t at = HeadBytes + EntryBytes * i;
        Put32(c.data, at + EntryAddressAt, ch.address);
        Put8(c.data, at + EntryKindAt, static_cast<uint8_t>(ch.kind));
        Put8(c.data, at + EntryFirmwareNumberAt, ch.firmwareNumber);
        Put16(c.data, at + EntryPortWordAt, ch.portWord);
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
    Channel* ch = RequestedChannel(c, Get32(c.data, channel_head::FirmwareNumberAt));
    if (!ch) return;
    Put32(c.data, channel_head::PositionsAt, static_cast<uint32_t>(ch->devices.size()));
    Put16(c.data, channel_head::OwnIdAt, static_cast<uint16_t>(ch->ownId | (ch->flag << 8)));
}

// The device list: u32 firmware channel number, (not on the oldest firmware) u32 count,
// then one u32 entry a position.
void ReadDeviceList(FirmwareCall& c) {
    using namespace device_list;
    Channel* ch = RequestedChannel(c, Get32(c.data, FirmwareNumberAt));
    if (!ch) return;
    size_t head = GenerationOf(c.controller) == Generation::Oldest ? OldestHeadBytes : HeadBytes;
    size_t n = ch->devices.size();
    if (c.data.size() < head + EntryBytes * n)
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if (head == HeadBytes) {
        uint32_t asked = Get32(c.data, CountAt);
        if (asked < n) return c.Fail(FW_COMMON_ERROR, asked);
    }
    for (size_t p = 0; p < n; ++p) Put32(c.data, head + EntryBytes * p, ch->devices[p].entry);
}

void ReadChannelInfo(FirmwareCall& c) {
    using namespace channel_info;
    Channel* ch = RequestedChannel(c, Get8(c.data, FirmwareNumberAt));
    if (!ch) return;
    Zero(c.data, ChipAt);
    Put8(c.data, ChipAt, ch->chip);
    Put8(c.data, ChipRevisionAt, ch->chipRevision);
    Put8(c.data, BusTypeAt, ch->busType);
    for (size_t k = 0; k < ch->connectors.size(); ++k) Put8(c.data, ConnectorsAt + k, ch->connectors[k]);
    for (size_t k = 0; k < ch->termination.size(); ++k) Put8(c.data, TerminationAt + k, ch->termination[k]);
}

Channel* FibreChannelAt(FirmwareCall& c) {
    Channel* ch = ChannelAt(c.controller, c.address);
    if (ch && ch->kind != ChannelKind::FibreChannel) {
        c.Fail(FW_UNKNOWN_OPERATION, c.subOpcode);
        return nullptr;
    }
    return ch;
}

// The Fibre Channel information record of a loop channel. What the machine
// file says of the channel (its firmware number, own id and the controller's serial) makes
// the world wide name and the loop address; a 1 Gbit optical loop supplies the rest.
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
    using namespace params;
    PutText(r, kVendor, kVendorBytes, answering ? answering->vendor : d.vendor);
    PutText(r, kProduct, kProductBytes, answering ? answering->product : d.product);
    PutText(r, kRevision, kRevisionBytes, answering ? answering->revision : d.revision);
    Put32(r, kRate, d.syncRate);
    Put32(r, kSetRate, d.syncRate);
    Put32(r, kUser, UserOf(c.controller, ch, d));
    Put32(r, kCapacity, d.capacityBlocks);
    Put16(r, kBlockSize, d.blockSize);
    Put8(r, kValid, 1);
    Put8(r, kInitialized, d.initialized ? 1 : 0);
    Put8(r, kOldFormat, d.initialized && d.oldFormat ? 1 : 0);
    Put8(r, kType, static_cast<uint8_t>(d.type));
    Put8(r, kWriteProtected, d.state.writeProtected ? 1 : 0);
    // A processor device has no cache.
    const uint8_t cacheAble = d.type == DeviceType::Disk ? 1 : 0;
    Put8(r, kCacheAble, cacheAble);
    Put8(r, kTargetId, d.targetId);
    Put8(r, kLun, d.lun);
    switch (GenerationOf(c.controller)) {
        case Generation::Oldest: Zero(r, kOldestBytes); break;
        case Generation::Middle:
            // 52 bytes as the newest, then the last status, the surface check words.
            Put8(r, kCacheAble, cacheAble);
            Zero(r, kMiddleHeadBytes);
            Put32(r, kMiddleLastStatus, d.lastStatus);
            break;
        case Generation::Newest:
            for (size_t i = 0; i < kTransferBytes; ++i) Put8(r, kReadLevel + i, d.transfer[i]);
            Put32(r, kLastStatus, d.lastStatus);
            Put32(r, kFlags, d.transferFlags);
            // Only this layout has room for the port data of a disk on a loop.
            if (ch.kind == ChannelKind::FibreChannel && d.type == DeviceType::Disk) PutFcPortData(r, d);
            break;
    }
    if (!d.state.present) Put8(r, kValid, 0);  // a pulled disk: its data is not valid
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
    uint8_t id = Get8(c.data, id_request::IdAt), lun = Get8(c.data, id_request::LunAt);
    int channel = static_cast<int>(ch - c.controller.channels.data());
    Put8(c.data, id_request::AnswerAt, DeviceAnswersAt(c.controller, channel, id, lun) ? 1 : 0);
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
