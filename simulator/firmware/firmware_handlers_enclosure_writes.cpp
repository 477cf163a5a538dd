// Enclosure slot writes. The link records tie a slot of an enclosure processor to a disk
// (0x20010) or leave it empty (0x20012). Every request is checked whole before anything
// changes, so a refusal changes nothing.
#include <optional>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_enclosures.h"

namespace sim {
namespace {

constexpr size_t kLinkSize = 56;

// The enclosure whose processor answers at channel index, target id and lun; -1 when none.
int EnclosureOfProcessor(const Controller& k, uint8_t channel, uint8_t id, uint8_t lun) {
    for (size_t e = 0; e < k.enclosures.size(); ++e) {
        const Enclosure& enc = k.enclosures[e];
        if (enc.channel != channel) continue;
        const PhysicalDevice* p = DiskAt(k, DiskRef{enc.channel, enc.position});
        if (p != nullptr && p->targetId == id && p->lun == lun) return static_cast<int>(e);
    }
    return -1;
}

// The slot keeps reporting the target id of the disk that leaves it: the id belongs to
// the slot, so a disk can be linked to it again.
void Empty(const Controller& k, EnclosureSlot& s) {
    if (s.occupied) s.emptyId = DiskAt(k, DiskRef{s.channel, s.position})->targetId;
    s.occupied = false;
    s.status = 0;
}

void Hold(EnclosureSlot& s, uint8_t channel, uint8_t position) {
    s.occupied = true;
    s.channel = channel;
    s.position = position;
    s.status = 1;
}

bool Holds(const EnclosureSlot& s, uint8_t channel, uint8_t position) {
    return s.occupied && s.channel == channel && s.position == position;
}

// A disk sits in one slot at most: it leaves any slot that holds it.
void Release(Controller& k, uint8_t channel, uint8_t position) {
    for (Enclosure& enc : k.enclosures)
        for (EnclosureSlot& s : enc.slots)
            if (Holds(s, channel, position)) Empty(k, s);
}

// ---- slot links ------------------------------------------------------------------------

// 56 bytes: u32 at 4 the disk's address word, byte 40 the slot, bytes 41-43 the enclosure
// processor's channel index, target id and lun, bytes 45 and 46 1 and 48.
struct LinkTarget {
    Enclosure* enclosure = nullptr;
    size_t slot = 0;
};

std::optional<LinkTarget> LinkOf(FirmwareCall& c) {
    using namespace slot_link;
    if (Get8(c.data, KindAt) != Kind || Get8(c.data, LengthAt) != Length) {
        c.Fail(FW_COMMON_ERROR, Get8(c.data, LengthAt));
        return std::nullopt;
    }
    const uint8_t channel = Get8(c.data, ChannelIndexAt), id = Get8(c.data, IdAt), lun = Get8(c.data, LunAt);
    const int e = EnclosureOfProcessor(c.controller, channel, id, lun);
    if (e < 0) {
        c.Fail(FW_UNKNOWN_DEVICE, (uint32_t{channel} << 16) | (uint32_t{id} << 8) | lun);
        return std::nullopt;
    }
    Enclosure& enc = c.controller.enclosures[static_cast<size_t>(e)];
    const uint8_t slot = Get8(c.data, SlotAt);
    if (slot >= enc.slots.size()) {
        c.Fail(FW_COMMON_ERROR, slot);
        return std::nullopt;
    }
    return LinkTarget{&enc, slot};
}

void WriteLink(FirmwareCall& c) {
    auto target = LinkOf(c);
    if (!target) return;
    Channel* channel = nullptr;
    const uint32_t address = Get32(c.data, slot_link::DiskAddressAt);
    const PhysicalDevice* disk = DeviceAt(c.controller, address, &channel);
    if (disk == nullptr || disk->type != DeviceType::Disk) return c.Fail(FW_UNKNOWN_DEVICE, address);
    const auto channelIndex = static_cast<uint8_t>(channel - c.controller.channels.data());
    const auto position = static_cast<uint8_t>(disk - channel->devices.data());
    EnclosureSlot& slot = target->enclosure->slots[target->slot];
    if (Holds(slot, channelIndex, position)) return;
    Release(c.controller, channelIndex, position);
    Hold(slot, channelIndex, position);
    c.changed = true;
}

void ClearLink(FirmwareCall& c) {
    auto target = LinkOf(c);
    if (!target) return;
    EnclosureSlot& slot = target->enclosure->slots[target->slot];
    if (!slot.occupied && slot.status == 0) return;
    Empty(c.controller, slot);
    c.changed = true;
}

constexpr FirmwareHandler kEnclosureWriteHandlers[] = {
    {.subOpcode = 0x20010,
     .name = "write enclosure slot link",
     .minLength = kLinkSize,
     .maxLength = kLinkSize,
     .address = kCtl,
     .run = WriteLink},
    {.subOpcode = 0x20012,
     .name = "clear enclosure slot link",
     .minLength = kLinkSize,
     .maxLength = kLinkSize,
     .address = kCtl,
     .run = ClearLink},
};

}  // namespace

std::span<const FirmwareHandler> EnclosureWriteHandlers() { return kEnclosureWriteHandlers; }

}  // namespace sim
