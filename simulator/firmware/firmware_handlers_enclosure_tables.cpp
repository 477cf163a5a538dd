// The records of the enclosures without processor, named by selector 0x30000 | number in
// word 0. A record: the selector, vendor (bytes 4-15) and name (bytes 16-27), u32 at 28 the
// entry count, then from byte 32 an entry of 8 bytes per configured slot: u32 the enclosure
// number, 3, the disk's channel index, its target id, the slot; 8 x entries + 40 bytes in
// all. A record is replaced in two steps, first the record as it was (0x20024: its entries
// leave the enclosure), then the record that holds from now on (0x20020). Every request is
// checked whole before anything changes, so a refusal changes nothing.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_enclosures.h"

namespace sim {
namespace {

using plain_enclosure_record::kEntry, plain_enclosure_record::kEntryAt, plain_enclosure_record::kEntryCountAt,
    plain_enclosure_record::kEntryKind, plain_enclosure_record::kRecordHead;

int PlainEnclosureAt(const Controller& k, uint32_t selector) {
    for (size_t e = 0; e < k.plainEnclosures.size(); ++e)
        if (EnclosureAddress(static_cast<int>(e)) == selector) return static_cast<int>(e);
    return -1;
}

// The enclosure the request's word 0 names; the call fails when none.
int EnclosureOf(FirmwareCall& c) {
    using namespace plain_enclosure_record;
    const int e = PlainEnclosureAt(c.controller, Get32(c.data, SelectorAt));
    if (e < 0) c.Fail(FW_UNKNOWN_DEVICE, Get32(c.data, SelectorAt));
    return e;
}

bool IsDisk(const Controller& k, uint8_t channel, uint8_t id) {
    if (channel >= k.channels.size()) return false;
    for (const PhysicalDevice& d : k.channels[channel].devices)
        if (d.type == DeviceType::Disk && d.targetId == id && d.lun == 0) return true;
    return false;
}

std::string Text(std::span<const uint8_t> b, size_t at) {
    std::string s;
    for (size_t i = 0; i < PlainEnclosureTextSize && b[at + i] != 0; ++i) s += static_cast<char>(b[at + i]);
    return s;
}

void PutEnclosureText(std::span<uint8_t> b, size_t at, const std::string& s) {
    for (size_t i = 0; i < PlainEnclosureTextSize && i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

bool SameEntry(const PlainEnclosureEntry& a, const PlainEnclosureEntry& b) {
    return a.channel == b.channel && a.targetId == b.targetId && a.slot == b.slot;
}

// 8 bytes: the selector (in), u32 the entry count.
void ReadHead(FirmwareCall& c) {
    using namespace plain_enclosure_record;
    const int e = EnclosureOf(c);
    if (e < 0) return;
    Put32(c.data, HeadCountAt,
          static_cast<uint32_t>(c.controller.plainEnclosures[static_cast<size_t>(e)].entries.size()));
}

// The record; word 7 the room in entries (in).
void ReadRecord(FirmwareCall& c) {
    using namespace plain_enclosure_record;
    const int e = EnclosureOf(c);
    if (e < 0) return;
    const PlainEnclosure& enc = c.controller.plainEnclosures[static_cast<size_t>(e)];
    const uint32_t room = Get32(c.data, kEntryCountAt);
    const size_t n = enc.entries.size();
    if (room < n) return c.Fail(FW_COMMON_ERROR, room);
    if (c.data.size() < kRecordHead + kEntry * n)
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    const uint32_t selector = Get32(c.data, SelectorAt);
    Zero(c.data);
    Put32(c.data, SelectorAt, selector);
    PutEnclosureText(c.data, VendorAt, enc.vendor);
    PutEnclosureText(c.data, NameAt, enc.name);
    Put32(c.data, kEntryCountAt, static_cast<uint32_t>(n));
    for (size_t k = 0; k < n; ++k) {
        const size_t at = kEntryAt + kEntry * k;
        Put32(c.data, at + EntryEnclosureAt, static_cast<uint32_t>(e));
        Put8(c.data, at + EntryKindAt, kEntryKind);
        Put8(c.data, at + EntryChannelAt, enc.entries[k].channel);
        Put8(c.data, at + EntryIdAt, enc.entries[k].targetId);
        Put8(c.data, at + EntrySlotAt, enc.entries[k].slot);
    }
}

struct Record {
    size_t enclosure = 0;
    std::string vendor, name;
    std::vector<PlainEnclosureEntry> entries;
};

// A record sent: its enclosure, size and entries checked; `disks` also asks that each entry
// names a disk on the bus, once.
std::optional<Record> ParseRecord(FirmwareCall& c, bool disks) {
    using namespace plain_enclosure_record;
    const int e = EnclosureOf(c);
    if (e < 0) return std::nullopt;
    const Controller& k = c.controller;
    const uint32_t slots = k.plainEnclosures[static_cast<size_t>(e)].slots;
    const uint32_t count = Get32(c.data, kEntryCountAt);
    auto fail = [&](uint16_t status, uint32_t info) {
        c.Fail(status, info);
        return std::nullopt;
    };
    if (count > slots) return fail(FW_COMMON_ERROR, count);
    if (c.data.size() < kRecordHead + kEntry * count)
        return fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    Record r{static_cast<size_t>(e), Text(c.data, VendorAt), Text(c.data, NameAt), {}};
    std::array<bool, MaxEnclosureSlots> slotSeen{};
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kEntryAt + kEntry * i;
        if (Get32(c.data, at + EntryEnclosureAt) != static_cast<uint32_t>(e))
            return fail(FW_COMMON_ERROR, Get32(c.data, at + EntryEnclosureAt));
        if (Get8(c.data, at + EntryKindAt) != kEntryKind) return fail(FW_COMMON_ERROR, Get8(c.data, at + EntryKindAt));
        const PlainEnclosureEntry entry{Get8(c.data, at + EntryChannelAt), Get8(c.data, at + EntryIdAt),
                                        Get8(c.data, at + EntrySlotAt)};
        if (entry.slot >= slots || slotSeen[entry.slot]) return fail(FW_COMMON_ERROR, entry.slot);
        slotSeen[entry.slot] = true;
        if (disks) {
            if (!IsDisk(k, entry.channel, entry.targetId))
                return fail(FW_UNKNOWN_DEVICE, (uint32_t{entry.channel} << 8) | entry.targetId);
            for (const PlainEnclosureEntry& other : r.entries)
                if (other.channel == entry.channel && other.targetId == entry.targetId)
                    return fail(FW_COMMON_ERROR, entry.slot);  // one disk in two slots
        }
        r.entries.push_back(entry);
    }
    return r;
}

// The record being replaced: each of its entries still kept leaves the enclosure.
void ReleaseRecord(FirmwareCall& c) {
    auto r = ParseRecord(c, false);
    if (!r) return;
    auto& kept = c.controller.plainEnclosures[r->enclosure].entries;
    const size_t before = kept.size();
    std::erase_if(kept, [&](const PlainEnclosureEntry& k) {
        return std::any_of(r->entries.begin(), r->entries.end(), [&](const auto& e) { return SameEntry(k, e); });
    });
    c.changed = c.changed || kept.size() != before;
}

// The record from now on: vendor, name and entries; a disk it names leaves the slot of any
// other enclosure without processor.
void WriteEnclosureRecord(FirmwareCall& c) {
    auto r = ParseRecord(c, true);
    if (!r) return;
    auto& all = c.controller.plainEnclosures;
    for (size_t e = 0; e < all.size(); ++e) {
        if (e == r->enclosure) continue;
        const size_t before = all[e].entries.size();
        std::erase_if(all[e].entries, [&](const PlainEnclosureEntry& k) {
            return std::any_of(r->entries.begin(), r->entries.end(),
                               [&](const auto& n) { return n.channel == k.channel && n.targetId == k.targetId; });
        });
        c.changed = c.changed || all[e].entries.size() != before;
    }
    PlainEnclosure& enc = all[r->enclosure];
    const bool same = enc.vendor == r->vendor && enc.name == r->name && enc.entries.size() == r->entries.size() &&
                      std::equal(enc.entries.begin(), enc.entries.end(), r->entries.begin(), SameEntry);
    c.changed = c.changed || !same;
    enc.vendor = std::move(r->vendor);
    enc.name = std::move(r->name);
    enc.entries = std::move(r->entries);
}

constexpr uint32_t kRecordMax = kRecordHead + kEntry * MaxEnclosureSlots;

constexpr FirmwareHandler kEnclosureTableHandlers[] = {
    {.subOpcode = 0x20020,
     .name = "write enclosure record",
     .minLength = kRecordHead,
     .maxLength = kRecordMax,
     .address = kCtl,
     .run = WriteEnclosureRecord},
    {.subOpcode = 0x20021,
     .name = "read enclosure record",
     .minLength = kRecordHead,
     .maxLength = kRecordMax,
     .address = kCtl,
     .run = ReadRecord},
    {.subOpcode = 0x20022,
     .name = "read enclosure head",
     .minLength = 8,
     .maxLength = 8,
     .address = kCtl,
     .run = ReadHead},
    {.subOpcode = 0x20024,
     .name = "write old enclosure record",
     .minLength = kRecordHead,
     .maxLength = kRecordMax,
     .address = kCtl,
     .run = ReleaseRecord},
};

}  // namespace

std::span<const FirmwareHandler> EnclosureTableHandlers() { return kEnclosureTableHandlers; }

}  // namespace sim
