// Hot plug: the pause, the announcement of the disk to come, what the firmware sees of a
// plugged disk, the Fibre Channel port requests, and the create and replace requests that
// give the new disk a drive. Records name channels by index and disks by target id (lun 0).
#include <algorithm>

#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/event_sources.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_hotplug.h"

namespace sim {
namespace {

uint32_t ChannelIdWord(uint8_t channel, uint8_t id) { return (uint32_t{channel} << 8) | id; }

bool ChannelIndexOk(FirmwareCall& c, uint32_t channel) {
    if (channel < c.controller.channels.size()) return true;
    c.Fail(FW_COMMON_ERROR, channel);
    return false;
}

// Requests of a hot plug need its pause on their channel.
bool PausedOn(FirmwareCall& c, uint8_t channel) {
    if (c.controller.hotPlug.pausedChannel == channel) return true;
    c.Fail(FW_COMMON_ERROR, channel);
    return false;
}

// Parameter: the channel. A second pause while one holds is refused with the paused channel.
void BeginPause(FirmwareCall& c) {
    HotPlugState& h = c.controller.hotPlug;
    if (!ChannelIndexOk(c, c.parameter)) return;
    if (h.pausedChannel >= 0) return c.Fail(FW_BUSY, static_cast<uint32_t>(h.pausedChannel));
    h.pausedChannel = static_cast<int>(c.parameter);
    c.changed = true;
}

// Ends the pause (also when none holds: ending is always safe) and forgets the announced
// disk and the ports held out of the loop.
void EndPause(FirmwareCall& c) {
    HotPlugState& h = c.controller.hotPlug;
    if (!ChannelIndexOk(c, c.parameter)) return;
    if (h.pausedChannel < 0 && h.expectedChannel < 0 && h.bypassNew == 0) return;
    h.pausedChannel = -1;
    h.expectedChannel = -1;
    h.expectedDrive = -1;
    h.bypassNew = 0;
    c.changed = true;
}

// {channel, target id, 0, n, n host drive numbers (low bytes), 0}; add-to-drive names the
// logical drive in the parameter word.
void Announce(FirmwareCall& c, int drive) {
    using namespace hot_plug_announce;
    uint8_t channel = Get8(c.data, ChannelIndexAt), id = Get8(c.data, IdAt), n = Get8(c.data, HostCountAt);
    if (c.data.size() != size_t{n} + FixedBytes)
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if (!ChannelIndexOk(c, channel)) return;
    if (id > 127 || id == c.controller.channels[channel].ownId) return c.Fail(FW_COMMON_ERROR, id);
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t host = Get8(c.data, HostsAt + size_t{i});
        if (!c.controller.hostDrives.count(host)) return c.Fail(FW_DRIVE_NOT_EXIST, host);
    }
    if (!PausedOn(c, channel)) return;
    HotPlugState& h = c.controller.hotPlug;
    h.expectedChannel = channel;
    h.expectedId = id;
    h.expectedDrive = drive;
    c.changed = true;
}

void AddDisk(FirmwareCall& c) { Announce(c, -1); }

bool DriveOrLostComponent(FirmwareCall& c) {
    if (c.parameter <= 254 && (c.controller.logicalDrives.count(static_cast<int>(c.parameter)) ||
                               ArrayMissing(c.controller, static_cast<int>(c.parameter))))
        return true;
    c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
    return false;
}

void AddDiskToDrive(FirmwareCall& c) {
    if (DriveOrLostComponent(c)) Announce(c, static_cast<int>(c.parameter));
}

// A pulled disk at the id (lun 0) whose place in the list a logical drive still names.
bool PulledDriveDiskAt(const Controller& k, uint8_t channel, uint8_t id) {
    const auto& devices = k.channels[channel].devices;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].targetId == id && devices[i].lun == 0 && !devices[i].state.present &&
            LogicalDriveOf(k, channel, static_cast<int>(i)) >= 0)
            return true;
    return false;
}

// 172 bytes, {channel, target id} in: bytes 4 to 7 the four presence flags (answers on the
// bus, spun up, ready, free for a drive), u32 at 8 capacity in blocks, u16 at 12 block
// size, then vendor (16, 8 bytes), product (24, 16), revision (40, 4), serial (44, 16).
// A new disk that answers here has been found: from now on the channel's device list
// carries it, before any drive is made of it; but where it would take the place of a pulled
// disk a drive still names, it waits for the replacement that puts it there.
void ReadHotPlugDisk(FirmwareCall& c) {
    using namespace hot_plug_disk;
    uint8_t channel = Get8(c.data, ChannelIndexAt), id = Get8(c.data, IdAt);
    if (!ChannelIndexOk(c, channel)) return;
    Zero(c.data, AnswerAt);
    if (!DeviceAnswersAt(c.controller, channel, id, 0)) return;
    if (!PulledDriveDiskAt(c.controller, channel, id) && AdoptPluggedDisks(c.controller, channel, id, 0) > 0)
        c.changed = true;
    const Controller& k = c.controller;
    std::string vendor, product, revision, serial;
    uint32_t capacity = 0;
    uint16_t blockSize = 0;
    bool free = true;
    bool listed = false;
    const auto& devices = k.channels[channel].devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        const PhysicalDevice& d = devices[i];
        if (d.targetId != id || d.lun != 0 || !d.state.present) continue;
        vendor = d.vendor, product = d.product, revision = d.revision, serial = d.serial;
        capacity = d.capacityBlocks, blockSize = d.blockSize;
        free = d.type == DeviceType::Disk && LogicalDriveOf(k, channel, static_cast<int>(i)) < 0;
        listed = true;
    }
    if (!listed) {
        for (const PluggedDisk& p : k.hotPlug.plugged) {
            if (p.channel != channel || p.targetId != id || p.lun != 0) continue;
            vendor = p.vendor, product = p.product, revision = p.revision, serial = p.serial;
            capacity = p.capacityBlocks, blockSize = p.blockSize;
        }
    }
    for (size_t f = SetFrom; f < SetTo; ++f) Put8(c.data, f, 1);
    Put8(c.data, FreeAt, free ? 1 : 0);
    Put32(c.data, CapacityAt, capacity);
    Put16(c.data, BlockSizeAt, blockSize);
    PutText(c.data, VendorAt, VendorBytes, vendor);
    PutText(c.data, ProductAt, ProductBytes, product);
    PutText(c.data, RevisionAt, RevisionBytes, revision);
    PutText(c.data, SerialAt, SerialBytes, serial);
}

// The new disk of a create or replace: taken into the device list; its position, or -1
// (the request failed) when no disk answers at the id that is free or `replaced`'s.
int NewDisk(FirmwareCall& c, uint8_t channel, uint8_t id, int replaced = -1) {
    int position = TakeDiskAt(c.controller, channel, id, 0);
    if (position < 0) {
        c.Fail(FW_UNKNOWN_DEVICE, ChannelIdWord(channel, id));
        return -1;
    }
    c.changed = true;
    const PhysicalDevice& d = c.controller.channels[channel].devices[static_cast<size_t>(position)];
    int user = LogicalDriveOf(c.controller, channel, position);
    if (d.type != DeviceType::Disk || (user >= 0 && user != replaced)) {
        c.Fail(FW_COMMON_ERROR, ChannelIdWord(channel, id));
        return -1;
    }
    return position;
}

bool FreeNumber(FirmwareCall& c, uint32_t number) {
    if (number <= 254 && !c.controller.logicalDrives.count(static_cast<int>(number))) return true;
    c.Fail(FW_COMMON_ERROR, number);
    return false;
}

// (n+3) x 4 bytes, n = u16 at 4: {1, 0, channel, target id, drive number, value}. The new
// disk becomes a single-disk logical drive with that number.
void CreateDrive(FirmwareCall& c) {
    using namespace hot_plug_change;
    if (c.data.size() != (size_t{Get16(c.data, WordsAt)} + HeadWords) * 4)
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    uint8_t op = Get8(c.data, CreateOpAt), channel = Get8(c.data, CreateChannelIndexAt), id = Get8(c.data, CreateIdAt),
            number = Get8(c.data, CreateNumberAt);
    if (op != 1) return c.Fail(FW_COMMON_ERROR, op);
    if (!ChannelIndexOk(c, channel) || !PausedOn(c, channel) || !FreeNumber(c, number)) return;
    int position = NewDisk(c, channel, id);
    if (position < 0) return;
    LogicalDrive ld;
    ld.kind = LogicalKind::Disk;
    ld.disks = {DiskRef{channel, static_cast<uint8_t>(position)}};
    ld.formatReserve = true;
    c.controller.logicalDrives[number] = ld;
    c.controller.channels[channel].devices[static_cast<size_t>(position)].initialized = true;
    c.controller.hotPlug.expectedChannel = -1;
}

// The array or RAID-1 drive the logical drive is a component or member of starts building
// the new disk's data.
void StartRebuildOver(FirmwareCall& c, int logical) {
    Controller& k = c.controller;
    for (auto& [n, a] : k.arrayDrives) {
        if (std::find(a.components.begin(), a.components.end(), logical) == a.components.end()) continue;
        // The rebuild runs over the new disk at once: it takes the place of a wait for a hot
        // fix drive that the failure may have started.
        if (a.state == 6) StartArrayRebuild(c.machine, k, n, c.now);
        return;
    }
    LogicalDrive& ld = k.logicalDrives[logical];
    bool mirrored = IsMirrorMaster(k, logical) ? ld.next != 0xFFFF : false;
    for (const auto& [n, other] : k.logicalDrives) mirrored = mirrored || other.next == logical;
    if (mirrored) {
        ld.state = static_cast<uint8_t>((ld.state & ~1u) | 2u);
        StartJob(
            k,
            BackgroundJob{
                .kind = JobKind::MirrorBuild, .target = static_cast<uint16_t>(logical), .start = c.now, .seconds = 60});
        RaiseDriveEvent(c.machine, k, async9::RAID1_BUILD_STARTED, static_cast<uint16_t>(logical));
    }
}

// A component the firmware lost gets its logical drive back, on the new disk: the disk must
// hold as much as the smallest component that is there. The array rebuilds over it.
void ReplaceLostComponent(FirmwareCall& c, ArrayDrive& a, uint8_t channel, uint8_t id) {
    Controller& k = c.controller;
    const int position = NewDisk(c, channel, id);
    if (position < 0) return;
    LogicalDrive back;
    back.kind = LogicalKind::Disk;
    back.disks = {DiskRef{channel, static_cast<uint8_t>(position)}};
    back.formatReserve = true;
    uint32_t need = 0;
    for (uint8_t n : a.components)
        if (auto d = k.logicalDrives.find(n); d != k.logicalDrives.end())
            need = need == 0 ? LogicalCapacity(k, d->second) : std::min(need, LogicalCapacity(k, d->second));
    if (const uint32_t have = LogicalCapacity(k, back); have < need) return c.Fail(FW_COMMON_ERROR, have);
    const int logical = static_cast<int>(c.parameter);
    std::erase(a.missing, static_cast<uint8_t>(logical));
    k.logicalDrives[logical] = back;
    k.channels[channel].devices[static_cast<size_t>(position)].initialized = true;
    k.hotPlug.expectedChannel = -1;
    StartRebuildOver(c, logical);
}

// What a replace may put a new disk under: a component of a ready array, or of a failed
// array only its failed component, as the array record marks it (the component entry's
// state); a RAID-1 member, or a working drive of its own. A failed drive that no array or
// RAID-1 drive names (a component a hot fix drive has taken the place of) has nothing to
// rebuild.
bool Replaceable(const Controller& k, int logical) {
    const LogicalDrive& ld = k.logicalDrives.at(logical);
    const bool failed = (ld.state & 1) != 0;
    for (const auto& [n, a] : k.arrayDrives) {
        if (std::find(a.components.begin(), a.components.end(), logical) == a.components.end()) continue;
        return a.state == ArrayReady || (a.state == ArrayFail && failed);
    }
    if (IsMirrorMaster(k, logical) && ld.next != 0xFFFF) return true;
    for (const auto& [n, other] : k.logicalDrives)
        if (other.next == logical) return true;
    return !failed;
}

// Parameter: the logical drive whose disk is replaced, or an array component the firmware
// lost; (n+3) x 4 bytes, n = u16 at 4: {free drive number, channel, target id, 1, 0, 0,
// disk format}. The logical drive takes the new disk and loses its fault; an old disk still
// present becomes the free number's (faulted) drive; the drive above starts rebuilding.
void ReplaceDisk(FirmwareCall& c) {
    Controller& k = c.controller;
    if (!DriveOrLostComponent(c)) return;
    using namespace hot_plug_change;
    if (c.data.size() != (size_t{Get16(c.data, WordsAt)} + HeadWords) * 4)
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    uint8_t free = Get8(c.data, ReplaceFreeAt), channel = Get8(c.data, ReplaceChannelIndexAt),
            id = Get8(c.data, ReplaceIdAt), format = Get8(c.data, ReplaceFormatAt);
    if (Get8(c.data, ReplaceOneAt) != 1) return c.Fail(FW_COMMON_ERROR, Get8(c.data, ReplaceOneAt));
    if (format != 1 && format != 2) return c.Fail(FW_COMMON_ERROR, format);
    if (!ChannelIndexOk(c, channel) || !PausedOn(c, channel) || !FreeNumber(c, free)) return;
    if (ArrayDrive* lost = ArrayMissing(k, static_cast<int>(c.parameter)))
        return ReplaceLostComponent(c, *lost, channel, id);
    int logical = static_cast<int>(c.parameter);
    LogicalDrive& ld = k.logicalDrives[logical];
    if (ld.kind != LogicalKind::Disk || ld.disks.size() != 1) return c.Fail(FW_COMMON_ERROR, c.parameter);
    if (!Replaceable(k, logical)) return c.Fail(FW_COMMON_ERROR, c.parameter);
    DiskRef old = ld.disks[0];
    int position = NewDisk(c, channel, id, logical);
    if (position < 0) return;
    DiskRef fresh{channel, static_cast<uint8_t>(position)};
    const PhysicalDevice* before = DiskAt(k, old);
    if (!(old == fresh) && before && before->state.present) {
        LogicalDrive left;
        left.kind = LogicalKind::Disk;
        left.disks = {old};
        left.state = 1;
        k.logicalDrives[free] = left;
    }
    LogicalDrive& target = k.logicalDrives[logical];
    target.disks = {fresh};
    target.state = static_cast<uint8_t>(target.state & ~1u);
    target.lastStatus = 0;
    k.channels[channel].devices[static_cast<size_t>(position)].initialized = true;
    k.hotPlug.expectedChannel = -1;
    StartRebuildOver(c, logical);
}

// The ids that answer on a Fibre Channel loop now; `all` also those held out of it.
IdMap LoopIds(const Controller& k, uint8_t channel, bool all) {
    IdMap m{};
    for (uint8_t id = 0; id < 128; ++id)
        if (DeviceAnswersAt(k, channel, id, 0)) IdMapSet(m, id, true);
    if (all)
        for (const PluggedDisk& p : k.hotPlug.plugged)
            if (p.channel == channel && p.lun == 0) IdMapSet(m, p.targetId, true);
    return m;
}

// 32 bytes at a Fibre Channel channel address: mode, 32, the channel's port, then a
// 16-byte bitmap of target ids from byte 3. Modes: 1 the ports on the loop, 2 the ports
// answering (not held out), 3 hold out the ports in the bitmap, 4 hold out ports that
// appear from now on, 5 let every port in again.
void FcPortRequest(FirmwareCall& c) {
    Channel* ch = ChannelAt(c.controller, c.address);
    if (ch->kind != ChannelKind::FibreChannel) return c.Fail(FW_UNKNOWN_OPERATION, c.subOpcode);
    using namespace fc_port_request;
    uint8_t mode = Get8(c.data, ModeAt);
    if (Get8(c.data, LengthAt) != Length) return c.Fail(FW_COMMON_ERROR, Get8(c.data, LengthAt));
    size_t index = static_cast<size_t>(ch - c.controller.channels.data());
    HotPlugState& h = c.controller.hotPlug;
    IdMap& held = h.bypassed[index];
    auto putMap = [&](const IdMap& m) {
        for (size_t i = 0; i < IdMapBytes; ++i) Put8(c.data, MapAt + i, m[i]);
    };
    switch (mode) {
        case 1: putMap(LoopIds(c.controller, static_cast<uint8_t>(index), true)); break;
        case 2: putMap(LoopIds(c.controller, static_cast<uint8_t>(index), false)); break;
        case 3:
            for (size_t i = 0; i < IdMapBytes; ++i) held[i] = static_cast<uint8_t>(held[i] | Get8(c.data, MapAt + i));
            c.changed = true;
            break;
        case 4:
            h.bypassNew = static_cast<uint8_t>(h.bypassNew | (1u << index));
            c.changed = true;
            break;
        case 5:
            held = IdMap{};
            h.bypassNew = static_cast<uint8_t>(h.bypassNew & ~(1u << index));
            c.changed = true;
            break;
        default: return c.Fail(FW_COMMON_ERROR, mode);
    }
}

constexpr FirmwareHandler kHotPlugHandlers[] = {
    {.subOpcode = 0x20,
     .name = "begin hot plug pause",
     .minLength = 0,
     .maxLength = 0,
     .address = kCtl,
     .run = BeginPause},
    {.subOpcode = 0x21, .name = "end hot plug pause", .minLength = 0, .maxLength = 0, .address = kCtl, .run = EndPause},
    {.subOpcode = 0x23,
     .name = "read hot plug disk",
     .minLength = 172,
     .maxLength = 172,
     .address = kCtl,
     .run = ReadHotPlugDisk},
    {.subOpcode = 0x24,
     .name = "hot plug: create drive",
     .minLength = 12,
     .maxLength = kAnyLength,
     .address = kCtl,
     .run = CreateDrive},
    {.subOpcode = 0x10000002,
     .name = "hot plug: add disk",
     .minLength = 5,
     .maxLength = kAnyLength,
     .address = AddressKind::Any,
     .run = AddDisk},
    {.subOpcode = 0x10000003,
     .name = "hot plug: add disk to a drive",
     .minLength = 5,
     .maxLength = kAnyLength,
     .address = AddressKind::Any,
     .run = AddDiskToDrive},
    {.subOpcode = 0x10000004,
     .name = "hot plug: replace disk",
     .minLength = 12,
     .maxLength = kAnyLength,
     .address = AddressKind::Any,
     .run = ReplaceDisk},
    {.subOpcode = 0x20000082,
     .name = "Fibre Channel port request",
     .minLength = 32,
     .maxLength = 32,
     .address = AddressKind::Channel,
     .run = FcPortRequest},
};

}  // namespace

std::span<const FirmwareHandler> HotPlugHandlers() { return kHotPlugHandlers; }

}  // namespace sim
