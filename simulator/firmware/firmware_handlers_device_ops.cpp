// Operations on one disk at its device address: the surface check (a background job on the
// machine clock), lock and unlock of the medium, deinitialisation, the low-level format and
// the usage record.
#include <algorithm>

#include "simulator/firmware/device_ops.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_channels.h"

namespace sim {
namespace {

struct Located {
    PhysicalDevice* device = nullptr;
    int channel = -1, position = -1;
};

Located LocateDevice(FirmwareCall& c) {
    Located l;
    Channel* ch = nullptr;
    l.device = DeviceAt(c.controller, c.address, &ch);
    l.channel = static_cast<int>(ch - c.controller.channels.data());
    l.position = static_cast<int>(l.device - ch->devices.data());
    return l;
}

uint16_t JobTarget(const Located& l) { return static_cast<uint16_t>((l.channel << 8) | l.position); }

// A disk that is there: anything else is refused with its address.
bool UsableDisk(FirmwareCall& c, const Located& l) {
    if (!l.device->state.present) {
        c.Fail(FW_UNKNOWN_DEVICE, c.address);
        return false;
    }
    if (l.device->type != DeviceType::Disk) {
        c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(l.device->type));
        return false;
    }
    return true;
}

void StartSurfaceCheck(FirmwareCall& c) {
    Located l = LocateDevice(c);
    if (!UsableDisk(c, l)) return;
    if (FindJob(c.controller, JobKind::SurfaceCheck, JobTarget(l))) return c.Fail(FW_BUSY, c.address);
    l.device->state.surfaceRan = true;
    l.device->state.surfaceCompletion = 0;
    l.device->state.surfaceWord = 0;
    StartJob(c.controller, BackgroundJob{.kind = JobKind::SurfaceCheck,
                                         .target = JobTarget(l),
                                         .start = c.now,
                                         .seconds = SurfaceCheckSeconds(*l.device)});
    c.changed = true;
}

void StopSurfaceCheck(FirmwareCall& c) {
    Located l = LocateDevice(c);
    BackgroundJob* job = FindJob(c.controller, JobKind::SurfaceCheck, JobTarget(l));
    if (!job) return c.Fail(FW_COMMON_ERROR, c.address);
    uint64_t done = uint64_t{l.device->capacityBlocks} * JobProgress(*job, c.now, 1000) / 1000;
    StopJob(c.controller, JobKind::SurfaceCheck, JobTarget(l));
    l.device->state.surfaceCompletion = 2;
    l.device->state.surfaceWord = static_cast<uint32_t>(done);
    c.changed = true;
}

// Lock and unlock act on a removable medium (bit 0 of the removable byte). The record's
// bit 2 is the medium lock: set while the medium is open, clear while it is locked.
void SetLock(FirmwareCall& c, bool on) {
    Located l = LocateDevice(c);
    DeviceState& s = l.device->state;
    if (!s.present) return c.Fail(FW_UNKNOWN_DEVICE, c.address);
    if (!(s.removable & kRemovableMedium)) return c.Fail(FW_COMMON_ERROR, s.removable);
    const auto removable = static_cast<uint8_t>(on ? s.removable & ~kMediumOpen : s.removable | kMediumOpen);
    if (s.locked != on || s.removable != removable) {
        s.locked = on;
        s.removable = removable;
        c.changed = true;
    }
}
void LockDisk(FirmwareCall& c) { SetLock(c, true); }
void UnlockDisk(FirmwareCall& c) { SetLock(c, false); }

// Takes the controller's initialisation off a free disk. A disk of a logical drive is
// refused with that drive's number; one under a surface check is busy.
void Deinitialize(FirmwareCall& c) {
    Located l = LocateDevice(c);
    if (!UsableDisk(c, l)) return;
    if (int ld = LogicalDriveOf(c.controller, l.channel, l.position); ld >= 0)
        return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(ld));
    if (FindJob(c.controller, JobKind::SurfaceCheck, JobTarget(l))) return c.Fail(FW_BUSY, c.address);
    if (l.device->initialized) {
        l.device->initialized = false;
        c.changed = true;
    }
}

// A low-level format of a free disk, done at once: the controller's initialisation is gone
// and, with bit 0 of the data byte, the grown defect list too.
void FormatDisk(FirmwareCall& c) {
    Located l = LocateDevice(c);
    if (!UsableDisk(c, l)) return;
    if (int ld = LogicalDriveOf(c.controller, l.channel, l.position); ld >= 0)
        return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(ld));
    if (FindJob(c.controller, JobKind::SurfaceCheck, JobTarget(l))) return c.Fail(FW_BUSY, c.address);
    l.device->initialized = false;
    if (c.data[format_request::FlagsAt] & format_request::DropGrownDefects) l.device->grownDefects = 0;
    c.changed = true;
}

// What uses a disk, 0 free, 1 single-disk drive, 2 array component, 3 RAID-1 member,
// 4 hot fix drive (pool or private).
uint32_t UsageKind(const Controller& k, int logical) {
    if (logical < 0) return 0;
    const LogicalDrive& ld = k.logicalDrives.at(logical);
    for (const auto& [n, a] : k.arrayDrives) {
        if (std::find(a.hotFix.begin(), a.hotFix.end(), logical) != a.hotFix.end()) return 4;
        if (std::find(a.components.begin(), a.components.end(), logical) != a.components.end()) return 2;
    }
    if (ld.poolHotFix) return 4;
    if (ld.next != 0xFFFF) return 3;
    for (const auto& [n, other] : k.logicalDrives)
        if (other.next == logical) return 3;
    return 1;
}

// 16 bytes, address word -1, u32 the device address (in): u16 at 4 the logical drive that
// uses it (0xFFFF none), u16 at 6 1 when another controller on the bus holds the disk, u32
// at 8 the number of host drives on that drive, u32 at 12 the kind of use here (UsageKind).
void ReadUsage(FirmwareCall& c) {
    if (c.address != 0xFFFFFFFFu) return c.Fail(FW_UNKNOWN_DEVICE, c.address);
    uint32_t address = Get32(c.data, usage_record::AddressAt);
    Channel* ch = nullptr;
    PhysicalDevice* d = DeviceAt(c.controller, address, &ch);
    if (!d) return c.Fail(FW_UNKNOWN_DEVICE, address);
    int channel = static_cast<int>(ch - c.controller.channels.data());
    int logical = LogicalDriveOf(c.controller, channel, static_cast<int>(d - ch->devices.data()));
    uint32_t hosts = 0;
    if (logical >= 0) {
        // Host drives lie on the drive at the top: the array, or the RAID-1 master.
        int top = logical;
        for (const auto& [n, a] : c.controller.arrayDrives)
            if (std::find(a.components.begin(), a.components.end(), logical) != a.components.end()) top = n;
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& [n, other] : c.controller.logicalDrives)
                if (other.next == top) top = n, moved = true;
        }
        for (const auto& [n, h] : c.controller.hostDrives)
            if (!h.foreign && h.base == top) ++hosts;
    }
    using namespace usage_record;
    Zero(c.data, LogicalAt);
    Put16(c.data, LogicalAt, logical < 0 ? 0xFFFF : static_cast<uint16_t>(logical));
    Put16(c.data, ElsewhereAt, d->state.usedElsewhere ? 1 : 0);
    Put32(c.data, HostsAt, hosts);
    Put32(c.data, KindAt, UsageKind(c.controller, logical));
}

constexpr AddressKind kDev = AddressKind::Device;

constexpr FirmwareHandler kDeviceOperationHandlers[] = {
    {.subOpcode = 0x20000013,
     .name = "start surface check",
     .minLength = 0,
     .maxLength = 0,
     .address = kDev,
     .run = StartSurfaceCheck},
    {.subOpcode = 0x20000018,
     .name = "stop surface check",
     .minLength = 0,
     .maxLength = 0,
     .address = kDev,
     .run = StopSurfaceCheck},
    {.subOpcode = 0x2000000D,
     .name = "unlock disk",
     .minLength = 0,
     .maxLength = 0,
     .address = kDev,
     .run = UnlockDisk},
    {.subOpcode = 0x2000000E, .name = "lock disk", .minLength = 0, .maxLength = 0, .address = kDev, .run = LockDisk},
    {.subOpcode = 0x20000008,
     .name = "deinitialize disk",
     .minLength = 0,
     .maxLength = 0,
     .address = kDev,
     .run = Deinitialize},
    {.subOpcode = 0x20000012,
     .name = "format disk",
     .minLength = 1,
     .maxLength = 1,
     .address = kDev,
     .run = FormatDisk},
    {.subOpcode = 0x10010007,
     .name = "read disk usage",
     .minLength = 16,
     .maxLength = 16,
     .address = AddressKind::Any,
     .run = ReadUsage},
};

}  // namespace

std::span<const FirmwareHandler> DeviceOperationHandlers() { return kDeviceOperationHandlers; }

uint8_t RemovableByte(const DeviceState& s) {
    return s.locked ? static_cast<uint8_t>(s.removable & ~kMediumOpen) : s.removable;
}

uint32_t SurfaceCheckSeconds(const PhysicalDevice& d) { return std::max<uint32_t>(10, d.capacityBlocks >> 20); }

void PutSurfaceCheck(const Controller& c, int channel, int position, int64_t now, std::span<uint8_t> record) {
    const PhysicalDevice& d = c.channels[static_cast<size_t>(channel)].devices[static_cast<size_t>(position)];
    const BackgroundJob* job = FindJob(c, JobKind::SurfaceCheck, static_cast<uint16_t>((channel << 8) | position));
    // Once a check has ended (finished or stopped) the percent reads 100; a disk never
    // checked reads 0 and not running.
    uint8_t percent = job                  ? static_cast<uint8_t>(std::min<uint32_t>(99, JobProgress(*job, now, 100)))
                      : d.state.surfaceRan ? 100
                                           : 0;
    using namespace params;
    Put8(record, kRemovable, RemovableByte(d.state));
    if (GenerationOf(c) == Generation::Oldest) return;
    if (GenerationOf(c) == Generation::Middle) {
        Put32(record, kMiddleSurfaceCompletion, d.state.surfaceCompletion);
        Put8(record, kMiddleSurfacePercent, percent);
        Put8(record, kMiddleSurfaceRunning, job ? 1 : 0);
        return;
    }
    Put8(record, kSurfaceCompletion, d.state.surfaceCompletion);
    Put32(record, kSurfaceWord, d.state.surfaceWord);
    Put8(record, kSurfacePercent, percent);
    Put8(record, kSurfaceRunning, job ? 1 : 0);
}

}  // namespace sim
