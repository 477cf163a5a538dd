// Device and channel requests beyond the parameter records: id rescans and the free id
// map, defect lists, identification, the fault bus. Channel records name the channel by its
// index in byte 0.
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_channels.h"

namespace sim {
namespace {

const PhysicalDevice* DeviceById(const Channel& ch, uint8_t id, uint8_t lun) {
    for (const PhysicalDevice& d : ch.devices)
        if (d.targetId == id && d.lun == lun) return &d;
    return nullptr;
}

// {channel, id (255: all), lun, out: devices found}: disks plugged since the last rescan
// (ctrlsim disk plug) join the channel's device list.
void RescanIds(FirmwareCall& c) {
    using namespace id_request;
    uint8_t channel = Get8(c.data, ChannelIndexAt), id = Get8(c.data, IdAt), lun = Get8(c.data, LunAt);
    if (channel >= c.controller.channels.size()) return c.Fail(FW_COMMON_ERROR, channel);
    if (id > 127 && id != 255) return c.Fail(FW_COMMON_ERROR, id);
    if (lun > 7) return c.Fail(FW_COMMON_ERROR, lun);
    int found = AdoptPluggedDisks(c.controller, channel, id, lun);
    c.changed = c.changed || found > 0;
    Put8(c.data, AnswerAt, static_cast<uint8_t>(found));
}

// At a channel address: {channel, id, lun, out: 1 when a device answers there}.
void RescanOneId(FirmwareCall& c) {
    Channel* ch = ChannelAt(c.controller, c.address);
    uint8_t id = Get8(c.data, id_request::IdAt), lun = Get8(c.data, id_request::LunAt);
    if (id > 127) return c.Fail(FW_COMMON_ERROR, id);
    if (lun > 7) return c.Fail(FW_COMMON_ERROR, lun);
    int channel = static_cast<int>(ch - c.controller.channels.data());
    c.changed = AdoptPluggedDisks(c.controller, channel, id, lun) > 0 || c.changed;
    const PhysicalDevice* d = DeviceById(*ch, id, lun);
    Put8(c.data, id_request::AnswerAt, d && d->state.present ? 1 : 0);
}

// 20 bytes: byte 0 channel (in), byte 1 ids on the bus (16 SCSI, 126 Fibre Channel), from
// byte 4 a bitmap of 128 ids, a set bit for a free id (no device known there, not the own
// id; a pulled disk's id is free, a plugged disk the firmware has not found is not known).
void ReadIdMap(FirmwareCall& c) {
    uint8_t channel = Get8(c.data, id_map::ChannelIndexAt);
    if (channel >= c.controller.channels.size()) return c.Fail(FW_COMMON_ERROR, channel);
    const Channel& ch = c.controller.channels[channel];
    uint8_t ids = ch.kind == ChannelKind::FibreChannel ? 126 : 16;
    Zero(c.data, id_map::IdsAt);
    Put8(c.data, id_map::IdsAt, ids);
    for (uint8_t id = 0; id < ids; ++id) {
        bool used = id == ch.ownId;
        for (const PhysicalDevice& d : ch.devices) used = used || (d.targetId == id && d.state.present);
        if (!used) c.data[id_map::MapAt + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    }
}

// At a device address, list format in the parameter (8 grown, 16 primary): u32 the number
// of defects, u32 the format.
void ReadDefects(FirmwareCall& c) {
    const PhysicalDevice* d = DeviceAt(c.controller, c.address);
    if (d->type != DeviceType::Disk) return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(d->type));
    if (c.parameter != 8 && c.parameter != 16) return c.Fail(FW_COMMON_ERROR, c.parameter);
    Zero(c.data);
    Put32(c.data, defect_count::CountAt, c.parameter == 8 ? d->grownDefects : d->primaryDefects);
    Put32(c.data, defect_count::FormatAt, c.parameter);
}

// Identification at a channel address: bytes 0, 2, 3 = 1, u32 count at 8, u32 10 at 12,
// then 8 bytes a device from byte 24 (channel index, id, lun). Every device must exist.
void Identify(FirmwareCall& c) {
    using namespace identify_request;
    uint32_t count = Get32(c.data, CountAt);
    if (count == 0 || count > MaxPositions * MaxChannels) return c.Fail(FW_COMMON_ERROR, count);
    if (c.data.size() < EntriesAt + EntryBytes * size_t{count})
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = EntriesAt + EntryBytes * size_t{i};
        uint8_t channel = Get8(c.data, at + EntryChannelAt), id = Get8(c.data, at + EntryIdAt),
                lun = Get8(c.data, at + EntryLunAt);
        uint32_t named = (uint32_t{channel} << 16) | (uint32_t{id} << 8) | lun;
        if (channel >= c.controller.channels.size() || !DeviceById(c.controller.channels[channel], id, lun))
            return c.Fail(FW_UNKNOWN_DEVICE, named);
    }
}

// Fault bus states (46 bytes, byte 0 the channel in). A channel without a fault bus reads
// all zero. With one: byte 1 set (the bus runs), byte 2 the SHELF reports OK, u32 at 4 the
// swap count, and from byte 14 one pattern word an id: 0 off, 0x0FFF on, 0x0041 slow,
// 0x0555 quick blinking, 0xFFFE no such id; a running LED test shows its pattern on every id.
uint16_t LedPattern(uint8_t code) {
    switch (code) {
        case 0: return 0;
        case 1: return 0x0FFF;
        case 2: return 0x0041;
        case 3: return 0x0555;
        default: return 0xFFFE;
    }
}

void ReadFaultBus(FirmwareCall& c) {
    using namespace fault_bus;
    uint8_t channel = Get8(c.data, ChannelIndexAt);
    if (channel >= c.controller.channels.size()) return c.Fail(FW_COMMON_ERROR, channel);
    Zero(c.data, RunsAt);
    const Channel& ch = c.controller.channels[channel];
    if (!ch.faultBus) return;
    Put8(c.data, RunsAt, 1);
    Put8(c.data, ShelfOkAt, ch.faultBusShelfOk ? 1 : 0);
    Put32(c.data, SwapsAt, ch.faultBusSwaps);
    for (size_t i = 0; i < ch.faultBusLeds.size(); ++i)
        Put16(c.data, PatternsAt + PatternBytes * i,
              ch.faultBusTest != 0 ? ch.faultBusTest : LedPattern(ch.faultBusLeds[i]));
}

constexpr FirmwareHandler kDeviceHandlers[] = {
    {.subOpcode = 0x50,
     .name = "read fault bus states",
     .minLength = 46,
     .maxLength = 46,
     .address = AddressKind::Controller,
     .run = ReadFaultBus},
    {.subOpcode = 0x74,
     .name = "rescan channel ids",
     .minLength = 4,
     .maxLength = 4,
     .address = AddressKind::Any,
     .minFirmware = 23,
     .run = RescanIds},
    {.subOpcode = 0x75,
     .name = "read channel id map",
     .minLength = 20,
     .maxLength = 20,
     .address = AddressKind::Any,
     .minFirmware = 23,
     .run = ReadIdMap},
    {.subOpcode = 0x20000014,
     .name = "rescan one id",
     .minLength = 4,
     .maxLength = 4,
     .address = AddressKind::Channel,
     .maxFirmware = 22,
     .run = RescanOneId},
    {.subOpcode = 0x20000015,
     .name = "read defect count",
     .minLength = 8,
     .maxLength = 8,
     .address = AddressKind::Device,
     .run = ReadDefects},
    {.subOpcode = 0x20000054,
     .name = "identify devices",
     .minLength = 24,
     .maxLength = 0xFFFF,
     .address = AddressKind::Channel,
     .run = Identify},
};

}  // namespace

std::span<const FirmwareHandler> DeviceHandlers() { return kDeviceHandlers; }

}  // namespace sim
