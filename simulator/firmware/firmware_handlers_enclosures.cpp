// Enclosure services of the enclosure processors. An enclosure is named by its address word
// (0x30000 | number) in word 0 of the request; the devices by channel index, target id and
// lun, or by their firmware address word.
#include <string>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_enclosures.h"

namespace sim {
namespace {

int EnclosureNamed(const Controller& k, uint32_t word) {
    for (size_t e = 0; e < k.enclosures.size(); ++e)
        if (EnclosureAddress(static_cast<int>(e)) == word) return static_cast<int>(e);
    return -1;
}

Enclosure* RequestedEnclosure(FirmwareCall& c) {
    int e = EnclosureNamed(c.controller, Get32(c.data, enclosure_request::EnclosureAt));
    if (e < 0) {
        c.Fail(FW_UNKNOWN_DEVICE, Get32(c.data, enclosure_request::EnclosureAt));
        return nullptr;
    }
    return &c.controller.enclosures[static_cast<size_t>(e)];
}

const PhysicalDevice* DiskAtPosition(const Controller& k, uint8_t channel, uint8_t position) {
    return DiskAt(k, DiskRef{channel, position});
}

uint32_t AddressOf(const Controller& k, uint8_t channel, uint8_t position) {
    return k.channels[channel].address | k.channels[channel].devices[position].entry;
}

// 51 bytes: bytes 0-2 channel, id, lun (in); byte 3 the enclosure's flag (1 SAF-TE
// processor, 2 enclosure-services device), u32 at 4
// its enclosure address, identity words at 12 (the controller's serial number) and 16, u32
// at 40 the slot count. Other devices answer with byte 3 = 0.
void ReadDeviceInfo(FirmwareCall& c) {
    using namespace enclosure_device;
    const Controller& k = c.controller;
    uint8_t channel = Get8(c.data, ChannelIndexAt), id = Get8(c.data, IdAt), lun = Get8(c.data, LunAt);
    int position = -1;
    if (channel < k.channels.size()) {
        const auto& devices = k.channels[channel].devices;
        for (size_t p = 0; p < devices.size(); ++p)
            if (devices[p].targetId == id && devices[p].lun == lun) position = static_cast<int>(p);
    }
    if (position < 0) return c.Fail(FW_UNKNOWN_DEVICE, (uint32_t{channel} << 16) | (uint32_t{id} << 8) | lun);
    Zero(c.data, FlagAt);
    for (size_t e = 0; e < k.enclosures.size(); ++e) {
        const Enclosure& enc = k.enclosures[e];
        if (enc.channel != channel || enc.position != position) continue;
        Put8(c.data, FlagAt, enc.flag);
        Put32(c.data, AddressAt, EnclosureAddress(static_cast<int>(e)));
        Put32(c.data, SerialNumberAt, k.serialNumber);
        Put32(c.data, IdentityAt, enc.identity);
        Put32(c.data, SlotsAt, static_cast<uint32_t>(enc.slots.size()));
    }
}

// 10 bytes: enclosure address (in); slots, power supplies, fans, temperature sensors,
// door lock fitted, alarm fitted.
void ReadConfiguration(FirmwareCall& c) {
    const Enclosure* e = RequestedEnclosure(c);
    if (!e) return;
    using namespace enclosure_config;
    Zero(c.data, SlotsAt);
    Put8(c.data, SlotsAt, static_cast<uint8_t>(e->slots.size()));
    Put8(c.data, PowerSuppliesAt, static_cast<uint8_t>(e->powerSupplies.size()));
    Put8(c.data, FansAt, static_cast<uint8_t>(e->fans.size()));
    Put8(c.data, SensorsAt, static_cast<uint8_t>(e->temperatures.size()));
    Put8(c.data, DoorLockAt, e->doorLock ? 1 : 0);
    Put8(c.data, AlarmAt, e->alarm ? 1 : 0);
}

// Enclosure services page request: word 0 the enclosure, byte 8 the page, byte 9 the
// offset of the answer (12). Pages 0 alarm, 1 door lock, 2 slot ids (the target id of the
// slot's disk; an empty slot the id a disk there answers at, as far as the enclosure has
// seen one, else 0xFF), 3 slot states (4 bytes
// a slot, bit 0 of the fourth in use), 4 power supplies, 5 fans, 6 sensors (i16 Celsius and
// a state byte each, then the overall state byte); 16 and 17 set the alarm and the door
// lock to byte 12.
void EnclosureCommand(FirmwareCall& c) {
    Enclosure* e = RequestedEnclosure(c);
    if (!e) return;
    using namespace enclosure_page;
    uint8_t page = Get8(c.data, PageAt);
    if (Get8(c.data, AnswerOffsetAt) != AnswerAt) return c.Fail(FW_COMMON_ERROR, Get8(c.data, AnswerOffsetAt));
    const Controller& k = c.controller;
    size_t need = 0;
    switch (page) {
        case 0:
        case 1:
        case 16:
        case 17: need = 1; break;
        case 2: need = e->slots.size(); break;
        case 3: need = SlotStateBytes * e->slots.size(); break;
        case 4: need = e->powerSupplies.size(); break;
        case 5: need = e->fans.size(); break;
        case 6: need = SensorBytes * e->temperatures.size() + 1; break;
        default: return c.Fail(FW_COMMON_ERROR, page);
    }
    if (c.data.size() < AnswerAt + need) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if ((page == 0 || page == 16) && !e->alarm) return c.Fail(FW_COMMON_ERROR, page);
    if ((page == 1 || page == 17) && !e->doorLock) return c.Fail(FW_COMMON_ERROR, page);
    if (page == 16 || page == 17) {
        uint8_t v = Get8(c.data, AnswerAt);
        uint8_t& field = page == 16 ? e->alarmOn : e->doorLocked;
        if (v > 1) return c.Fail(FW_COMMON_ERROR, v);
        c.changed = c.changed || field != v;
        field = v;
        return;
    }
    Zero(c.data, AnswerAt);
    std::span<uint8_t> out = c.data.subspan(AnswerAt);
    switch (page) {
        case 0: out[SwitchStateAt] = e->alarmOn; break;
        case 1: out[SwitchStateAt] = e->doorLocked; break;
        case 2:
            for (size_t s = 0; s < e->slots.size(); ++s) {
                const EnclosureSlot& slot = e->slots[s];
                out[s] = slot.occupied ? DiskAtPosition(k, slot.channel, slot.position)->targetId : slot.emptyId;
            }
            break;
        case 3:
            for (size_t s = 0; s < e->slots.size(); ++s) out[SlotStateBytes * s + SlotStatusAt] = e->slots[s].status;
            break;
        case 4:
            for (size_t i = 0; i < e->powerSupplies.size(); ++i) out[i] = e->powerSupplies[i];
            break;
        case 5:
            for (size_t i = 0; i < e->fans.size(); ++i) out[i] = e->fans[i];
            break;
        case 6:
            for (size_t i = 0; i < e->temperatures.size(); ++i) {
                Put16(out, SensorBytes * i, static_cast<uint16_t>(e->temperatures[i]));
                Put8(out, SensorBytes * i + SensorStateAt, 0);  // within range
            }
            Put8(out, SensorBytes * e->temperatures.size(), 0);
            break;
    }
}

// 56-byte slot link record of a disk: u32 at 4 the disk's address (in), bytes 45 and 46
// 1 and 48 (in). Out, in the link record's layout: u32 0 the time stamp (0: the firmware
// keeps none), from 8 the enclosure record's words from its byte 12 (the identity words at
// 8 and 12), u32 at 36 the enclosure's slot count (its byte 40), byte 40 the slot, bytes
// 41-43 the enclosure processor's channel, id and lun, byte 44 the high word of the
// enclosure address (3 for 0x3000n). A disk in no slot has no link.
void ReadEnclosureLink(FirmwareCall& c) {
    using namespace slot_link;
    const Controller& k = c.controller;
    uint32_t address = Get32(c.data, DiskAddressAt);
    if (Get8(c.data, KindAt) != Kind || Get8(c.data, LengthAt) != Length)
        return c.Fail(FW_COMMON_ERROR, Get8(c.data, LengthAt));
    for (size_t e = 0; e < k.enclosures.size(); ++e) {
        const Enclosure& enc = k.enclosures[e];
        for (size_t s = 0; s < enc.slots.size(); ++s) {
            const EnclosureSlot& slot = enc.slots[s];
            if (!slot.occupied || AddressOf(k, slot.channel, slot.position) != address) continue;
            Zero(c.data);
            Put32(c.data, DiskAddressAt, address);
            Put32(c.data, SerialNumberAt, k.serialNumber);
            Put32(c.data, IdentityAt, enc.identity);
            Put32(c.data, SlotsAt, static_cast<uint32_t>(enc.slots.size()));
            Put8(c.data, SlotAt, static_cast<uint8_t>(s));
            const PhysicalDevice* p = DiskAtPosition(k, enc.channel, enc.position);
            Put8(c.data, ChannelIndexAt, enc.channel);
            Put8(c.data, IdAt, p->targetId);
            Put8(c.data, LunAt, p->lun);
            Put8(c.data, EnclosureHighAt, static_cast<uint8_t>(EnclosureAddress(static_cast<int>(e)) >> 16));
            Put8(c.data, KindAt, Kind);
            Put8(c.data, LengthAt, Length);
            return;
        }
    }
    c.Fail(FW_UNKNOWN_DEVICE, address);
}

// One byte sent before and after repairs: a marker the enclosure firmware keeps nothing of.
void AcceptRepairMarker(FirmwareCall&) {}

constexpr FirmwareHandler kEnclosureHandlers[] = {
    {.subOpcode = 0x20000,
     .name = "read enclosure device record",
     .minLength = 51,
     .maxLength = 51,
     .address = kCtl,
     .run = ReadDeviceInfo},
    {.subOpcode = 0x20001,
     .name = "read enclosure configuration",
     .minLength = 10,
     .maxLength = 10,
     .address = kCtl,
     .run = ReadConfiguration},
    {.subOpcode = 0x20002,
     .name = "enclosure services page",
     .minLength = 12,
     .maxLength = 0xFFFF,
     .address = kCtl,
     .run = EnclosureCommand},
    {.subOpcode = 0x20011,
     .name = "read device enclosure link",
     .minLength = 56,
     .maxLength = 56,
     .address = kCtl,
     .run = ReadEnclosureLink},
    {.subOpcode = 0x20026,
     .name = "repair begins",
     .minLength = 1,
     .maxLength = 1,
     .address = kCtl,
     .run = AcceptRepairMarker},
    {.subOpcode = 0x20027,
     .name = "repair ends",
     .minLength = 1,
     .maxLength = 1,
     .address = kCtl,
     .run = AcceptRepairMarker},
};

}  // namespace

std::span<const FirmwareHandler> EnclosureHandlers() { return kEnclosureHandlers; }

}  // namespace sim
