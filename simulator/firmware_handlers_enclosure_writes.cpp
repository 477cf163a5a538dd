// Enclosure slot writes. The link records tie a slot of an enclosure processor to a disk
// (0x20010) or leave it empty (0x20012); the controller's slot tables are written in two
// steps, first the table as it was (0x20024: its disks leave those slots), then the table
// that holds from now on (0x20020: the enclosure's slots become exactly its entries).
// Every request is checked whole before anything changes, so a refusal changes nothing.
#include <array>
#include <optional>

#include "simulator/firmware.h"
#include "simulator/le_bytes.h"

namespace sim {
namespace {

constexpr size_t kLinkSize = 56;
constexpr size_t kTableHead = 40;
constexpr size_t kTableEntry = 8;
constexpr uint8_t kNone = 0xFF;  // channel or target id of an empty table entry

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

// The list position of the disk at channel index and target id (lun 0); -1 when none.
int DiskPosition(const Controller& k, uint8_t channel, uint8_t id) {
    if (channel >= k.channels.size()) return -1;
    const auto& devices = k.channels[channel].devices;
    for (size_t p = 0; p < devices.size(); ++p)
        if (devices[p].type == DeviceType::Disk && devices[p].targetId == id && devices[p].lun == 0)
            return static_cast<int>(p);
    return -1;
}

void Empty(EnclosureSlot& s) {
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

// A disk sits in one slot at most: it leaves any slot that holds it (but those of `keep`).
bool Release(Controller& k, uint8_t channel, uint8_t position, const Enclosure* keep = nullptr) {
    bool changed = false;
    for (Enclosure& enc : k.enclosures) {
        if (&enc == keep) continue;
        for (EnclosureSlot& s : enc.slots)
            if (Holds(s, channel, position)) {
                Empty(s);
                changed = true;
            }
    }
    return changed;
}

// ---- slot links ------------------------------------------------------------------------

// 56 bytes: u32 at 4 the disk's address word, byte 40 the slot, bytes 41-43 the enclosure
// processor's channel index, target id and lun, bytes 45 and 46 1 and 48.
struct LinkTarget {
    Enclosure* enclosure = nullptr;
    size_t slot = 0;
};

std::optional<LinkTarget> LinkOf(FirmwareCall& c) {
    if (Get8(c.data, 45) != 1 || Get8(c.data, 46) != 48) {
        c.Fail(FW_COMMON_ERROR, Get8(c.data, 46));
        return std::nullopt;
    }
    const uint8_t channel = Get8(c.data, 41), id = Get8(c.data, 42), lun = Get8(c.data, 43);
    const int e = EnclosureOfProcessor(c.controller, channel, id, lun);
    if (e < 0) {
        c.Fail(FW_UNKNOWN_DEVICE, (uint32_t{channel} << 16) | (uint32_t{id} << 8) | lun);
        return std::nullopt;
    }
    Enclosure& enc = c.controller.enclosures[static_cast<size_t>(e)];
    const uint8_t slot = Get8(c.data, 40);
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
    const uint32_t address = Get32(c.data, 4);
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
    Empty(slot);
    c.changed = true;
}

// ---- slot tables -----------------------------------------------------------------------

// 40 + 8 x entries: word 0 the enclosure's selector, word 7 the entry count; from byte 40
// an entry: channel index, target id (0xFF both: no disk), state byte, slot number, u32
// address word (the state byte and the address word are not looked at).
struct TableEntry {
    size_t slot = 0;
    uint8_t channel = 0;
    uint8_t position = 0;
};

struct Table {
    Enclosure* enclosure = nullptr;
    std::vector<TableEntry> entries;  // the entries naming a disk
};

std::optional<Table> ParseTable(FirmwareCall& c) {
    Controller& k = c.controller;
    const uint32_t selector = Get32(c.data, 0);
    Table t;
    for (size_t e = 0; e < k.enclosures.size(); ++e)
        if (EnclosureAddress(static_cast<int>(e)) == selector) t.enclosure = &k.enclosures[e];
    if (t.enclosure == nullptr) {
        c.Fail(FW_UNKNOWN_DEVICE, selector);
        return std::nullopt;
    }
    const uint32_t count = Get32(c.data, 28);
    const size_t slots = t.enclosure->slots.size();
    if (count > slots) {
        c.Fail(FW_COMMON_ERROR, count);
        return std::nullopt;
    }
    if (c.data.size() < kTableHead + kTableEntry * count) {
        c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
        return std::nullopt;
    }
    std::array<bool, MaxEnclosureSlots> slotSeen{};
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kTableHead + kTableEntry * i;
        const uint8_t channel = Get8(c.data, at), id = Get8(c.data, at + 1), slot = Get8(c.data, at + 3);
        if (slot >= slots || slotSeen[slot]) {
            c.Fail(FW_COMMON_ERROR, slot);
            return std::nullopt;
        }
        slotSeen[slot] = true;
        if (channel == kNone || id == kNone) continue;
        const int position = DiskPosition(k, channel, id);
        if (position < 0) {
            c.Fail(FW_UNKNOWN_DEVICE, (uint32_t{channel} << 8) | id);
            return std::nullopt;
        }
        for (const TableEntry& other : t.entries)
            if (other.channel == channel && other.position == position) {
                c.Fail(FW_COMMON_ERROR, slot);  // one disk in two slots
                return std::nullopt;
            }
        t.entries.push_back({slot, channel, static_cast<uint8_t>(position)});
    }
    return t;
}

// The table being replaced: each of its disks still in the slot it names leaves it.
void ReleaseTable(FirmwareCall& c) {
    auto t = ParseTable(c);
    if (!t) return;
    for (const TableEntry& e : t->entries) {
        EnclosureSlot& s = t->enclosure->slots[e.slot];
        if (!Holds(s, e.channel, e.position)) continue;
        Empty(s);
        c.changed = true;
    }
}

// The table from now on: its slots hold its disks (leaving any slot of another
// enclosure), the others are empty. Vendor and name (bytes 4 to 27) are not kept.
void WriteTable(FirmwareCall& c) {
    auto t = ParseTable(c);
    if (!t) return;
    std::vector<EnclosureSlot> next(t->enclosure->slots.size());
    for (EnclosureSlot& s : next) Empty(s);
    for (const TableEntry& e : t->entries) Hold(next[e.slot], e.channel, e.position);
    for (size_t i = 0; i < next.size(); ++i) {
        const EnclosureSlot& was = t->enclosure->slots[i];
        if (was.occupied != next[i].occupied || was.status != next[i].status ||
            (was.occupied && !Holds(was, next[i].channel, next[i].position)))
            c.changed = true;
    }
    for (const TableEntry& e : t->entries)
        if (Release(c.controller, e.channel, e.position, t->enclosure)) c.changed = true;
    t->enclosure->slots = std::move(next);
}

constexpr AddressKind kCtl = AddressKind::Controller;
constexpr uint32_t kTableMax = kTableHead + kTableEntry * MaxEnclosureSlots;

constexpr FirmwareHandler kHandlers[] = {
    {.subOpcode = 0x20010, .name = "write enclosure slot link", .minLength = kLinkSize, .maxLength = kLinkSize,
     .address = kCtl, .run = WriteLink},
    {.subOpcode = 0x20012, .name = "clear enclosure slot link", .minLength = kLinkSize, .maxLength = kLinkSize,
     .address = kCtl, .run = ClearLink},
    {.subOpcode = 0x20020, .name = "write enclosure table", .minLength = kTableHead, .maxLength = kTableMax,
     .address = kCtl, .run = WriteTable},
    {.subOpcode = 0x20024, .name = "write enclosure slot table", .minLength = kTableHead, .maxLength = kTableMax,
     .address = kCtl, .run = ReleaseTable},
};

}  // namespace

std::span<const FirmwareHandler> EnclosureWriteHandlers() { return kHandlers; }

}  // namespace sim
