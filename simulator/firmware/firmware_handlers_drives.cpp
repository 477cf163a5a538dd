// The drive configuration: drive numbers, the drive table, logical drive, array drive and
// host drive records, hot fix pool access. Logical drive requests name the drive in the
// address word; array and RAID-1 requests in the parameter word.
#include <algorithm>

#include "simulator/background/array_background.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/partition_seed.h"

namespace sim {
namespace {

// Drives that start a chain: every logical drive that is no later member of a RAID-1.
std::vector<int> ListedDrives(const Controller& c) {
    std::vector<int> out;
    for (const auto& [n, d] : c.logicalDrives) {
        bool later = false;
        for (const auto& [m, e] : c.logicalDrives) later = later || e.next == n;
        if (!later) out.push_back(n);
    }
    return out;
}

void ReadDriveCount(FirmwareCall& c) { Put32(c.data, 0, static_cast<uint32_t>(ListedDrives(c.controller).size())); }

void ReadDriveNumberList(FirmwareCall& c) {
    std::vector<int> list = ListedDrives(c.controller);
    if (c.data.size() < 4 * list.size()) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    Zero(c.data);
    for (size_t i = 0; i < list.size(); ++i) Put32(c.data, 4 * i, static_cast<uint32_t>(list[i]));
}

// One 12-byte drive table entry: byte 0 the number, 4 present, 5 array component,
// 6 the array's master (host drives lie on it), 7 parity component, 8 private hot fix.
void PutTableEntry(const Controller& c, int number, std::span<uint8_t> e) {
    Zero(e);
    if (number == 255 || !c.logicalDrives.count(number)) return;
    Put8(e, 0, static_cast<uint8_t>(number));
    Put8(e, 4, 1);
    for (const auto& [n, a] : c.arrayDrives) {
        auto pos = std::find(a.components.begin(), a.components.end(), number);
        if (pos != a.components.end()) {
            Put8(e, 5, 1);
            Put8(e, 6, pos == a.components.begin() ? 1 : 0);
            Put8(e, 7, a.level == 4 && pos + 1 == a.components.end() ? 1 : 0);
        }
        if (std::find(a.hotFix.begin(), a.hotFix.end(), number) != a.hotFix.end()) Put8(e, 8, 1);
    }
}

void ReadDriveTable(FirmwareCall& c) {
    if (c.data.size() % 12 != 0) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    size_t n = std::min<size_t>(c.data.size() / 12, 256);
    for (size_t i = 0; i < n; ++i) PutTableEntry(c.controller, static_cast<int>(i), c.data.subspan(12 * i, 12));
}

// Head {count, _, first, 16}, then `count` entries from drive number `first`.
void ReadDriveTablePart(FirmwareCall& c) {
    uint32_t count = Get32(c.data, 0), first = Get32(c.data, 8);
    if (Get32(c.data, 12) != 16) return c.Fail(FW_COMMON_ERROR, Get32(c.data, 12));
    if (first > 255 || count > 256 - first) return c.Fail(FW_COMMON_ERROR, first);
    if (c.data.size() < 16 + 12 * size_t{count})
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    for (uint32_t i = 0; i < count; ++i)
        PutTableEntry(c.controller, static_cast<int>(first + i), c.data.subspan(16 + 12 * size_t{i}, 12));
}

// The 57-byte logical drive record; the oldest firmware packs it differently.
void ReadLogicalDriveInfo(FirmwareCall& c) {
    LogicalDrive* d = Logical(c, c.address);
    if (!d) return;
    const Controller& k = c.controller;
    std::span<uint8_t> r = c.data;
    Zero(r);
    uint32_t capacity = LogicalCapacity(k, *d);
    uint32_t kindWord = static_cast<uint32_t>(d->kind) << 12;
    uint8_t flags = d->poolHotFix ? 1 : 0;
    if (GenerationOf(k) == Generation::Oldest) {
        PutText(r, 0, 8, d->chainName);
        Put32(r, 8, d->chainCount);
        Put8(r, 12, d->removable);
        Put8(r, 13, d->readOnly);
        Put32(r, 16, capacity);
        Put32(r, 20, static_cast<uint32_t>(d->disks.size()));
        Put32(r, 24, d->next);
        Put32(r, 28, kindWord);
        PutText(r, 32, 8, d->name);
        Put8(r, 40, d->state);
        return;
    }
    PutText(r, 0, 8, d->chainName);
    Put32(r, 12, d->chainCount);
    Put32(r, 16, d->lastStatus);
    Put8(r, 21, d->removable);
    Put8(r, 22, d->readOnly);
    Put8(r, 23, flags);
    Put32(r, 24, capacity);
    Put32(r, 28, 512);
    Put32(r, 32, static_cast<uint32_t>(d->disks.size()));
    Put32(r, 36, d->next);
    Put32(r, 40, kindWord);
    Put32(r, 44, d->componentStatus);
    PutText(r, 48, 8, d->name);
    Put8(r, 56, d->state);
}

// 8 bytes a member disk: a zero word, then the disk's address word.
void ReadLogicalDriveMembers(FirmwareCall& c) {
    LogicalDrive* d = Logical(c, c.address);
    if (!d) return;
    if (c.data.size() < 8 * d->disks.size()) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    Zero(c.data);
    for (size_t i = 0; i < d->disks.size(); ++i) {
        const Channel& ch = c.controller.channels[d->disks[i].channel];
        Put32(c.data, 8 * i + 4, ch.address | ch.devices[d->disks[i].position].entry);
    }
}

ArrayDrive* ParameterArray(FirmwareCall& c) {
    auto it = c.controller.arrayDrives.find(static_cast<int>(c.parameter));
    if (c.parameter > 254 || it == c.controller.arrayDrives.end()) {
        c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
        return nullptr;
    }
    return &it->second;
}

// Component entry states (entry byte 1): bit 0 failed, bit 1 missing, bit 2 invalid.
constexpr uint8_t kEntryFailed = 0x01, kEntryMissing = 0x02;

// The entries of the array record, in order: the components (master first), then the
// private hot fix drives. A component whose logical drive faulted is failed; one the
// firmware lost (the record names it, but it is no logical drive) is missing. A private hot
// fix drive whose drive failed or is gone is missing, since it can no longer stand in.
std::vector<std::pair<uint8_t, uint8_t>> ArrayEntries(const Controller& k, const ArrayDrive& a) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    auto gone = [&](uint8_t n) {
        return !k.logicalDrives.count(n) || std::find(a.missing.begin(), a.missing.end(), n) != a.missing.end();
    };
    auto faulted = [&](uint8_t n) {
        const auto d = k.logicalDrives.find(n);
        return d != k.logicalDrives.end() && (d->second.state & 1) != 0;
    };
    for (uint8_t n : a.components) out.emplace_back(n, gone(n) ? kEntryMissing : faulted(n) ? kEntryFailed : 0);
    for (uint8_t n : a.hotFix) out.emplace_back(n, gone(n) || faulted(n) ? kEntryMissing : 0);
    if (out.size() > MaxArrayComponents) out.resize(MaxArrayComponents);
    return out;
}

// The 324-byte array record: byte 0 level, 1 data components, 2 state, 3 master, u32 at 4
// the array word, u32 at 8 capacity, u32 at 12 stripe, u32 at 20 the position of the first
// failed or missing component (0xFFFFFFFF none), 24 name; 8-byte entries from 40
// (byte 0 drive number, byte 1 state, u32 at 4 the array word) with their count at 316.
void ReadArrayDriveInfo(FirmwareCall& c) {
    ArrayDrive* a = ParameterArray(c);
    if (!a) return;
    const Controller& k = c.controller;
    std::span<uint8_t> r = c.data;
    Zero(r);
    // Entries run from byte 40 to the count at 316: at most 34, and the end entry only
    // when there is room for it.
    const size_t n = std::min<size_t>(a->components.size(), MaxArrayComponents);
    const auto entries = ArrayEntries(k, *a);
    Put8(r, 0, a->level);
    Put8(r, 1, static_cast<uint8_t>(a->level == 4 ? n - 1 : n));  // data components: RAID-5 spreads its parity
    Put8(r, 2, a->state);
    Put8(r, 3, a->components[0]);
    Put32(r, 4, k.serialNumber);
    Put32(r, 8, ArrayCapacity(k, *a));
    Put32(r, 12, a->stripe);  // sectors of a stripe
    PutText(r, 24, 8, a->name);
    for (size_t i = 0; i < MaxArrayComponents; ++i) {
        const size_t at = 40 + 8 * i;
        if (i < entries.size()) {
            Put8(r, at, entries[i].first);
            Put8(r, at + 1, entries[i].second);
            Put32(r, at + 4, k.serialNumber);
        } else if (i == entries.size()) {
            Put8(r, at, 0xFF);
            Put8(r, at + 1, 0xFF);
        }
    }
    uint32_t firstFailed = 0xFFFFFFFF;
    for (size_t i = n; i-- > 0;)
        if (entries[i].second != 0) firstFailed = static_cast<uint32_t>(i);
    Put32(r, 20, firstFailed);
    Put16(r, 316, static_cast<uint16_t>(entries.size()));
    PutArrayBackgroundBytes(k, static_cast<int>(c.parameter), *a, r);  // verify state, flags, expansion phase
}

// Host drive list: head in {room, 16}; out entry count, 16, heads, sectors, cluster byte,
// owner word; 20 bytes an entry: name, size, number word (number, base, -, attributes), start.
void PutHostDriveList(FirmwareCall& c, int base) {
    uint32_t room = Get32(c.data, 0);
    if (Get32(c.data, 4) != 16) return c.Fail(FW_COMMON_ERROR, Get32(c.data, 4));
    if (c.data.size() < 16 + 20 * size_t{room})
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    const Controller& k = c.controller;
    // The firmware lists host drives in disk order (base drive, then start), not by number.
    std::vector<std::pair<int, const HostDrive*>> list;
    for (const auto& [n, h] : k.hostDrives)
        if (base < 0 || (h.base == base && !h.foreign)) list.emplace_back(n, &h);
    std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) {
        return std::pair(x.second->base, x.second->start) < std::pair(y.second->base, y.second->start);
    });
    if (list.size() > room) return c.Fail(FW_ILLEGAL_OPERATION, room);
    Zero(c.data);
    Put32(c.data, 0, static_cast<uint32_t>(list.size()));
    Put32(c.data, 4, 16);
    const HostGeometry g = HostDriveGeometry(base >= 0 ? BaseCapacity(k, base) : 0);
    Put8(c.data, 8, g.heads);
    Put8(c.data, 9, g.sectors);
    // The cluster type and owner of the host drives on one base; the whole list has none.
    if (base >= 0 && !list.empty()) {
        Put8(c.data, 11, list.front().second->clusterType);
        Put32(c.data, 12, list.front().second->owner);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const HostDrive& h = *list[i].second;
        size_t at = 16 + 20 * i;
        uint32_t under = BaseCapacity(k, h.base);
        uint32_t size = h.size || h.foreign ? h.size : (under > h.start ? under - h.start : 0);
        PutText(c.data, at, 8, h.name);
        Put32(c.data, at + 8, size);
        Put32(c.data, at + 12,
              static_cast<uint32_t>(list[i].first) | (uint32_t{h.base} << 8) | (uint32_t{h.attributes} << 24));
        Put32(c.data, at + 16, h.start);
    }
}

void ReadHostDriveList(FirmwareCall& c) {
    if (!Logical(c, c.parameter)) return;
    PutHostDriveList(c, static_cast<int>(c.parameter));
}
void ReadAllHostDrives(FirmwareCall& c) { PutHostDriveList(c, -1); }

// Cluster bits (byte 0: bit 1 mounted here, bit 0 mounted by its owner) and owner word
// (u32 at 4) of the host drives on the drive the address word names (the first of them
// answers; the cluster type and owner are the base drive's). An address that names no such
// drive but a host drive answers for that host drive. A cluster drive is mounted here unless
// its machine file says otherwise; a drive without host drives answers zeros.
void ReadHostDriveCluster(FirmwareCall& c) {
    const Controller& k = c.controller;
    int n = static_cast<int>(c.address);
    const bool base = k.logicalDrives.count(n) || k.arrayDrives.count(n);
    if (c.address > 254 || (!base && !k.hostDrives.count(n))) return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    Zero(c.data);
    const HostDrive* h = nullptr;
    for (auto it = k.hostDrives.begin(); base && !h && it != k.hostDrives.end(); ++it)
        if (!it->second.foreign && it->second.base == n) h = &it->second;
    if (auto it = k.hostDrives.find(n); !base && it != k.hostDrives.end()) h = &it->second;
    if (!h) return;
    const bool here = h->mountedHere.value_or(h->clusterType == 1);
    Put8(c.data, 0, static_cast<uint8_t>((here ? 2 : 0) | (h->mountedByOwner ? 1 : 0)));
    Put32(c.data, 4, h->owner);
}

// Reading and switching hot fix pool access share a sub-opcode, and the access byte that
// tells them apart never reaches the firmware: the 4-byte value 1 switches the access on and
// 0 off (the values the switch requests carry); any other value asks for the current one.
void HotFixAccess(FirmwareCall& c, uint8_t& access) {
    uint32_t v = Get32(c.data, 0);
    if (v <= 1) {
        if (access != v) c.changed = true;
        access = static_cast<uint8_t>(v);
    }
    Put32(c.data, 0, access);
}

void ArrayHotFixAccess(FirmwareCall& c) {
    if (ArrayDrive* a = ParameterArray(c)) HotFixAccess(c, a->hotFixAccess);
}

void MirrorHotFixAccess(FirmwareCall& c) {
    LogicalDrive* d = Logical(c, c.parameter);
    if (!d) return;
    if (!IsMirrorMaster(c.controller, static_cast<int>(c.parameter))) return c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
    HotFixAccess(c, d->hotFixAccess);
}

constexpr FirmwareHandler kDriveHandlers[] = {
    {.subOpcode = 0x1,
     .name = "read drive count",
     .minLength = 4,
     .maxLength = 4,
     .address = kCtl,
     .run = ReadDriveCount},
    {.subOpcode = 0x2,
     .name = "read drive numbers",
     .minLength = 4,
     .maxLength = 1020,
     .address = kCtl,
     .run = ReadDriveNumberList},
    {.subOpcode = 0x7,
     .name = "read logical drive record",
     .minLength = 57,
     .maxLength = 57,
     .address = kAny,
     .run = ReadLogicalDriveInfo},
    {.subOpcode = 0x63,
     .name = "RAID-1 hot fix pool access",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = MirrorHotFixAccess},
    {.subOpcode = 0x1000000A,
     .name = "array hot fix pool access",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = ArrayHotFixAccess},
    {.subOpcode = 0x1000000F,
     .name = "read drive table",
     .minLength = 12,
     .maxLength = 12 * 256,
     .address = kAny,
     .run = ReadDriveTable},
    {.subOpcode = 0x10000012,
     .name = "read array drive record",
     .minLength = 324,
     .maxLength = 324,
     .address = kAny,
     .run = ReadArrayDriveInfo},
    {.subOpcode = 0x10000034,
     .name = "read drive table part",
     .minLength = 16,
     .maxLength = 16 + 12 * 256,
     .address = kAny,
     .minFirmware = 25,
     .run = ReadDriveTablePart},
    {.subOpcode = 0x10010001,
     .name = "read host drive list",
     .minLength = 16,
     .maxLength = 0xFFFF,
     .address = kAny,
     .minFirmware = 19,
     .run = ReadHostDriveList},
    {.subOpcode = 0x10010002,
     .name = "read host drive list (all)",
     .minLength = 16,
     .maxLength = 0xFFFF,
     .address = kAny,
     .minFirmware = 19,
     .run = ReadAllHostDrives},
    {.subOpcode = 0x10010006,
     .name = "read host drive cluster data",
     .minLength = 8,
     .maxLength = 8,
     .address = kAny,
     .minFirmware = 30,
     .run = ReadHostDriveCluster},
    {.subOpcode = 0x80000005,
     .name = "read logical drive members",
     .minLength = 8,
     .maxLength = 0xFFFF,
     .address = kAny,
     .run = ReadLogicalDriveMembers},
};

}  // namespace

std::span<const FirmwareHandler> DriveHandlers() { return kDriveHandlers; }

LogicalDrive* Logical(FirmwareCall& c, uint32_t number) {
    auto it = c.controller.logicalDrives.find(static_cast<int>(number));
    if (number > 254 || it == c.controller.logicalDrives.end()) {
        c.Fail(FW_DRIVE_NOT_EXIST, number);
        return nullptr;
    }
    return &it->second;
}

}  // namespace sim
