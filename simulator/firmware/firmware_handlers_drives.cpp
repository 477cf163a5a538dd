// The drive configuration: drive numbers, the drive table, logical drive, array drive and
// host drive records, hot fix pool access. Logical drive requests name the drive in the
// address word; array and RAID-1 requests in the parameter word.
#include <algorithm>

#include "simulator/background/array_background.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/partition_seed.h"
#include "simulator/record_layouts_drives.h"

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

void ReadDriveCount(FirmwareCall& c) {
    Put32(c.data, drive_numbers::CountAt, static_cast<uint32_t>(ListedDrives(c.controller).size()));
}

void ReadDriveNumberList(FirmwareCall& c) {
    std::vector<int> list = ListedDrives(c.controller);
    if (c.data.size() < drive_numbers::EntryBytes * list.size())
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    Zero(c.data);
    for (size_t i = 0; i < list.size(); ++i)
        Put32(c.data, drive_numbers::EntryBytes * i, static_cast<uint32_t>(list[i]));
}

// One 12-byte drive table entry: byte 0 the number, 4 present, 5 array component,
// 6 the array's master (host drives lie on it), 7 parity component, 8 private hot fix.
void PutTableEntry(const Controller& c, int number, std::span<uint8_t> e) {
    Zero(e);
    if (number == 255 || !c.logicalDrives.count(number)) return;
    using namespace drive_table;
    Put8(e, NumberAt, static_cast<uint8_t>(number));
    Put8(e, PresentAt, 1);
    for (const auto& [n, a] : c.arrayDrives) {
        auto pos = std::find(a.components.begin(), a.components.end(), number);
        if (pos != a.components.end()) {
            Put8(e, ComponentAt, 1);
            Put8(e, MasterAt, pos == a.components.begin() ? 1 : 0);
            Put8(e, ParityAt, a.level == 4 && pos + 1 == a.components.end() ? 1 : 0);
        }
        if (std::find(a.hotFix.begin(), a.hotFix.end(), number) != a.hotFix.end()) Put8(e, PrivateHotFixAt, 1);
    }
}

void ReadDriveTable(FirmwareCall& c) {
    using drive_table::EntryBytes;
    if (c.data.size() % EntryBytes != 0) return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    size_t n = std::min<size_t>(c.data.size() / EntryBytes, 256);
    for (size_t i = 0; i < n; ++i)
        PutTableEntry(c.controller, static_cast<int>(i), c.data.subspan(EntryBytes * i, EntryBytes));
}

// Head {count, _, first, 16}, then `count` entries from drive number `first`.
void ReadDriveTablePart(FirmwareCall& c) {
    using namespace drive_table;
    uint32_t count = Get32(c.data, PartCountAt), first = Get32(c.data, PartFirstAt);
    if (Get32(c.data, PartHeadLengthAt) != PartHeadBytes)
        return c.Fail(FW_COMMON_ERROR, Get32(c.data, PartHeadLengthAt));
    if (first > 255 || count > 256 - first) return c.Fail(FW_COMMON_ERROR, first);
    if (c.data.size() < PartHeadBytes + EntryBytes * size_t{count})
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    for (uint32_t i = 0; i < count; ++i)
        PutTableEntry(c.controller, static_cast<int>(first + i),
                      c.data.subspan(PartHeadBytes + EntryBytes * size_t{i}, EntryBytes));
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
        using namespace logical_record_oldest;
        using logical_record::NameBytes;
        PutText(r, ChainNameAt, NameBytes, d->chainName);
        Put32(r, ChainCountAt, d->chainCount);
        Put8(r, RemovableAt, d->removable);
        Put8(r, ReadOnlyAt, d->readOnly);
        Put32(r, CapacityAt, capacity);
        Put32(r, DisksAt, static_cast<uint32_t>(d->disks.size()));
        Put32(r, NextAt, d->next);
        Put32(r, KindAt, kindWord);
        PutText(r, NameAt, NameBytes, d->name);
        Put8(r, StateAt, d->state);
        return;
    }
    using namespace logical_record;
    PutText(r, ChainNameAt, NameBytes, d->chainName);
    Put32(r, ChainCountAt, d->chainCount);
    Put32(r, LastStatusAt, d->lastStatus);
    Put8(r, RemovableAt, d->removable);
    Put8(r, ReadOnlyAt, d->readOnly);
    Put8(r, FlagsAt, flags);
    Put32(r, CapacityAt, capacity);
    Put32(r, BlockSizeAt, BlockSize);
    Put32(r, DisksAt, static_cast<uint32_t>(d->disks.size()));
    Put32(r, NextAt, d->next);
    Put32(r, KindAt, kindWord);
    Put32(r, ComponentStatusAt, d->componentStatus);
    PutText(r, NameAt, NameBytes, d->name);
    Put8(r, StateAt, d->state);
}

// 8 bytes a member disk: a zero word, then the disk's address word.
void ReadLogicalDriveMembers(FirmwareCall& c) {
    LogicalDrive* d = Logical(c, c.address);
    if (!d) return;
    using namespace drive_members;
    if (c.data.size() < EntryBytes * d->disks.size())
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    Zero(c.data);
    for (size_t i = 0; i < d->disks.size(); ++i) {
        const Channel& ch = c.controller.channels[d->disks[i].channel];
        Put32(c.data, EntryBytes * i + AddressAt, ch.address | ch.devices[d->disks[i].position].entry);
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
    using array_record::EntryFailed, array_record::EntryMissing;
    for (uint8_t n : a.components) out.emplace_back(n, gone(n) ? EntryMissing : faulted(n) ? EntryFailed : 0);
    for (uint8_t n : a.hotFix) out.emplace_back(n, gone(n) || faulted(n) ? EntryMissing : 0);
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
    using namespace array_record;
    Put8(r, LevelAt, a->level);
    Put8(r, DataComponentsAt, static_cast<uint8_t>(a->level == 4 ? n - 1 : n));  // RAID-5 spreads its parity
    Put8(r, StateAt, a->state);
    Put8(r, MasterAt, a->components[0]);
    Put32(r, ArrayWordAt, k.serialNumber);
    Put32(r, CapacityAt, ArrayCapacity(k, *a));
    Put32(r, StripeAt, a->stripe);
    PutText(r, NameAt, NameBytes, a->name);
    for (size_t i = 0; i < MaxArrayComponents; ++i) {
        const size_t at = EntriesAt + EntryBytes * i;
        if (i < entries.size()) {
            Put8(r, at + EntryDriveAt, entries[i].first);
            Put8(r, at + EntryStateAt, entries[i].second);
            Put32(r, at + EntryArrayWordAt, k.serialNumber);
        } else if (i == entries.size()) {
            Put8(r, at + EntryDriveAt, 0xFF);
            Put8(r, at + EntryStateAt, 0xFF);
        }
    }
    uint32_t firstFailed = 0xFFFFFFFF;
    for (size_t i = n; i-- > 0;)
        if (entries[i].second != 0) firstFailed = static_cast<uint32_t>(i);
    Put32(r, FirstFailedAt, firstFailed);
    Put16(r, EntryCountAt, static_cast<uint16_t>(entries.size()));
    PutArrayBackgroundBytes(k, static_cast<int>(c.parameter), *a, r);  // verify state, flags, expansion phase
}

// Host drive list: head in {room, 16}; out entry count, 16, heads, sectors, cluster byte,
// owner word; 20 bytes an entry: name, size, number word (number, base, -, attributes), start.
void PutHostDriveList(FirmwareCall& c, int base) {
    using namespace host_drive_list;
    uint32_t room = Get32(c.data, RoomAt);
    if (Get32(c.data, HeadLengthAt) != HeadBytes) return c.Fail(FW_COMMON_ERROR, Get32(c.data, HeadLengthAt));
    if (c.data.size() < HeadBytes + EntryBytes * size_t{room})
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
    Put32(c.data, CountAt, static_cast<uint32_t>(list.size()));
    Put32(c.data, HeadLengthAt, HeadBytes);
    const HostGeometry g = HostDriveGeometry(base >= 0 ? BaseCapacity(k, base) : 0);
    Put8(c.data, HeadsAt, g.heads);
    Put8(c.data, SectorsAt, g.sectors);
    // The cluster type and owner of the host drives on one base; the whole list has none.
    if (base >= 0 && !list.empty()) {
        Put8(c.data, ClusterTypeAt, list.front().second->clusterType);
        Put32(c.data, OwnerAt, list.front().second->owner);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const HostDrive& h = *list[i].second;
        size_t at = HeadBytes + EntryBytes * i;
        uint32_t under = BaseCapacity(k, h.base);
        uint32_t size = h.size || h.foreign ? h.size : (under > h.start ? under - h.start : 0);
        PutText(c.data, at + EntryNameAt, EntryNameBytes, h.name);
        Put32(c.data, at + EntrySizeAt, size);
        Put32(c.data, at + EntryNumberWordAt,
              static_cast<uint32_t>(list[i].first) | (uint32_t{h.base} << 8) | (uint32_t{h.attributes} << 24));
        Put32(c.data, at + EntryStartAt, h.start);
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
    Put8(c.data, host_drive_cluster::BitsAt, static_cast<uint8_t>((here ? 2 : 0) | (h->mountedByOwner ? 1 : 0)));
    Put32(c.data, host_drive_cluster::OwnerAt, h->owner);
}

// Reading and switching hot fix pool access share a sub-opcode, and the access byte that
// tells them apart never reaches the firmware: the 4-byte value 1 switches the access on and
// 0 off (the values the switch requests carry); any other value asks for the current one.
void HotFixAccess(FirmwareCall& c, uint8_t& access) {
    uint32_t v = Get32(c.data, hot_fix_access::ValueAt);
    if (v <= 1) {
        if (access != v) c.changed = true;
        access = static_cast<uint8_t>(v);
    }
    Put32(c.data, hot_fix_access::ValueAt, access);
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
