// Progress of background operations and the other small drive reads. Percents come from
// the running jobs (background.h): 0 to 99 while one runs, 100 when none does (nothing
// left to do). Array and RAID-1 requests name the drive in the parameter word, logical
// drive requests in the address word.
#include <algorithm>

#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/firmware/drive_admin.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_drives.h"

namespace sim {
namespace {

constexpr uint32_t kDone = 100;

ArrayDrive* NumberedArray(FirmwareCall& c, uint32_t number) {
    auto it = c.controller.arrayDrives.find(static_cast<int>(number));
    if (number > 254 || it == c.controller.arrayDrives.end()) {
        c.Fail(FW_DRIVE_NOT_EXIST, number);
        return nullptr;
    }
    return &it->second;
}

// A RAID-1 master: a logical drive that heads a chain.
const LogicalDrive* Mirror(const Controller& k, uint32_t number) {
    if (number > 254 || !IsMirrorMaster(k, static_cast<int>(number))) return nullptr;
    return &k.logicalDrives.at(static_cast<int>(number));
}

// Percent of the member build of a RAID-1 chain: its running job, 0 for a member marked
// building without one; nullopt when no member builds.
std::optional<uint32_t> MirrorBuildPercent(const FirmwareCall& c, const LogicalDrive& master) {
    const Controller& k = c.controller;
    const LogicalDrive* d = &master;
    int number = static_cast<int>(c.parameter);
    for (size_t steps = 0; d && steps <= k.logicalDrives.size(); ++steps) {  // bounded: a chain visits each drive once
        if (const BackgroundJob* j = FindJob(k, JobKind::MirrorBuild, static_cast<uint16_t>(number)))
            return std::min<uint32_t>(JobProgress(*j, c.now), 99);
        if (d->state & 2) return 0;
        auto it = k.logicalDrives.find(d->next);
        number = d->next;
        d = d->next == 0xFFFF || it == k.logicalDrives.end() ? nullptr : &it->second;
    }
    return std::nullopt;
}

void Percent(FirmwareCall& c, std::optional<uint32_t> running) {
    Put32(c.data, drive_progress::PercentAt, running.value_or(kDone));
}

std::optional<uint32_t> BuildPercent(const FirmwareCall& c, const ArrayDrive& a) {
    const int n = static_cast<int>(c.parameter);
    if (auto p = ArrayJobPercent(c.controller, JobKind::ArrayBuild, n, c.now)) return p;
    if (auto p = ArrayJobPercent(c.controller, JobKind::ParityRecalculate, n, c.now)) return p;
    return a.state == ArrayBuild ? std::optional<uint32_t>(0) : std::nullopt;
}

void BuildProgress(FirmwareCall& c) {
    if (ArrayDrive* a = NumberedArray(c, c.parameter)) Percent(c, BuildPercent(c, *a));
}
void RebuildProgress(FirmwareCall& c) {
    ArrayDrive* a = NumberedArray(c, c.parameter);
    if (!a) return;
    auto p = ArrayJobPercent(c.controller, JobKind::ArrayRebuild, static_cast<int>(c.parameter), c.now);
    if (!p && (a->state == ArrayRebuild || a->state == ArrayRebuildMirror)) p = 0;
    Percent(c, p);
}
// RAID-10 builds and RAID-1 member builds (the caller sends 3).
void PairBuildProgress(FirmwareCall& c) {
    if (const LogicalDrive* m = Mirror(c.controller, c.parameter)) return Percent(c, MirrorBuildPercent(c, *m));
    if (ArrayDrive* a = NumberedArray(c, c.parameter)) Percent(c, a->level == 10 ? BuildPercent(c, *a) : std::nullopt);
}
// Over the three phases of an expansion.
void MigrationProgress(FirmwareCall& c) {
    if (NumberedArray(c, c.parameter)) Percent(c, ExpandPercent(c.controller, static_cast<int>(c.parameter), c.now));
}
// The capacity an array can grow to: what its components give.
void GrowableCapacity(FirmwareCall& c) {
    if (ArrayDrive* a = NumberedArray(c, c.parameter))
        Put32(c.data, drive_progress::CapacityAt, FullArrayCapacity(c.controller, *a));
}

// Parity verify, by the command word: 0 starts a verify of a ready parity array with no
// other work on it, 2 aborts the running one, 3 polls. Every answer: u16 at 0 the parity
// errors found (so far), byte 2 the percent (100 when none runs), byte 3 the verify state
// (0 none or aborted, 2 running, 3 finished).
void ParityVerify(FirmwareCall& c) {
    ArrayDrive* a = NumberedArray(c, c.parameter);
    if (!a) return;
    const int n = static_cast<int>(c.parameter);
    using namespace parity_verify;
    const uint32_t command = Get32(c.data, CommandAt);
    if (command != 0 && command != 2 && command != 3) return c.Fail(FW_COMMON_ERROR, command);
    if (command == 0) {
        if (!HasParity(*a) || a->state != ArrayReady || ArrayBusy(c.controller, n))
            return c.Fail(FW_LOGICAL_FAILURE, c.subOpcode);
        StartParityVerify(c.machine, c.controller, n, c.now);
        c.changed = true;
    } else if (command == 2) {
        if (!AbortParityVerify(c.machine, c.controller, n)) return c.Fail(FW_LOGICAL_FAILURE, c.subOpcode);
        c.changed = true;
    }
    auto percent = ArrayJobPercent(c.controller, JobKind::ParityVerify, n, c.now);
    Zero(c.data);
    Put16(c.data, ErrorsAt,
          static_cast<uint16_t>(std::min<uint32_t>(ParityErrorsFound(c.controller, n, c.now), 0xFFFF)));
    Put8(c.data, PercentAt, static_cast<uint8_t>(percent.value_or(kDone)));
    Put8(c.data, StateAt, a->background.verifyState);
}

// Error information of a RAID-1 drive (0x6F) or an array drive (0x10000032), named in the
// address word: a 24-byte head whose byte 22 counts the 12-byte entries.
void PutNoErrors(FirmwareCall& c) {
    Zero(c.data);
    Put8(c.data, error_info::CountAt, 0);
}

// The disk of a failed member that reported the error: the one left in check condition,
// else its first.
const PhysicalDevice* FailedDiskOf(const Controller& k, const LogicalDrive& d, DiskRef& where) {
    const PhysicalDevice* first = nullptr;
    for (const DiskRef& r : d.disks) {
        if (r.channel >= k.channels.size() || r.position >= k.channels[r.channel].devices.size()) continue;
        const PhysicalDevice& dev = k.channels[r.channel].devices[r.position];
        if (dev.lastStatus != 0) return where = r, &dev;
        if (!first) first = &dev, where = r;
    }
    return first;
}

// One entry a failed member, as many as fit (byte 22 counts them all, so that a caller
// with too little room may ask again): u32 at 0 the member's drive number, u32 at 4 1 (it
// failed on a read or write), bytes 8 to 10 the channel index, target id and lun of its
// failed disk.
void MirrorErrors(FirmwareCall& c) {
    if (!Mirror(c.controller, c.address)) return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    PutNoErrors(c);
    const Controller& k = c.controller;
    using namespace error_info;
    const size_t room = std::min<size_t>((c.data.size() - HeadBytes) / EntryBytes, 255);
    size_t n = 0;
    int number = static_cast<int>(c.address);
    for (size_t steps = 0; steps <= k.logicalDrives.size(); ++steps) {  // bounded: a chain visits each drive once
        auto it = k.logicalDrives.find(number);
        if (it == k.logicalDrives.end()) break;
        DiskRef where;
        const PhysicalDevice* disk = (it->second.state & 1) ? FailedDiskOf(k, it->second, where) : nullptr;
        if (disk && n++ < room) {
            const size_t at = HeadBytes + EntryBytes * (n - 1);
            Put32(c.data, at + EntryDriveAt, static_cast<uint32_t>(number));
            Put32(c.data, at + EntryFailedAt, 1);
            Put8(c.data, at + EntryChannelIndexAt, where.channel);
            Put8(c.data, at + EntryIdAt, disk->targetId);
            Put8(c.data, at + EntryLunAt, disk->lun);
        }
        if (it->second.next == 0xFFFF) break;
        number = it->second.next;
    }
    Put8(c.data, CountAt, static_cast<uint8_t>(std::min<size_t>(n, 255)));
}
// The parity errors the last verify found, one 12-byte entry each (as many as fit, at
// most 255): u32 at 0 the stripe, then zeros.
void ArrayErrors(FirmwareCall& c) {
    if (!NumberedArray(c, c.address)) return;
    PutNoErrors(c);
    const uint32_t found = ParityErrorsFound(c.controller, static_cast<int>(c.address), c.now);
    using namespace error_info;
    const size_t room = (c.data.size() - HeadBytes) / EntryBytes;
    const size_t n = std::min<size_t>({found, room, 255});
    Put8(c.data, CountAt, static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i)
        Put32(c.data, HeadBytes + EntryBytes * i + EntryStripeAt, static_cast<uint32_t>(1000 * (i + 1)));
}

// The 4-byte capacity of a drive number: a logical drive's, 0 for a free number. The drive
// is in the address word, or in the parameter word at the controller address (the builder).
void DriveCapacity(FirmwareCall& c) {
    const uint32_t drive = c.address == 0xFFFF ? c.parameter : c.address;
    if (drive > 254) return c.Fail(FW_DRIVE_NOT_EXIST, drive);
    auto it = c.controller.logicalDrives.find(static_cast<int>(drive));
    Put32(c.data, drive_progress::CapacityAt,
          it == c.controller.logicalDrives.end() ? 0 : LogicalCapacity(c.controller, it->second));
}

// One byte of a logical drive: its state. At the controller address: load all drives.
void DriveByte(FirmwareCall& c) {
    if (c.address == 0xFFFF) return LoadAllHostDrives(c);  // drive_admin.h
    auto it = c.controller.logicalDrives.find(static_cast<int>(c.address));
    if (c.address > 254 || it == c.controller.logicalDrives.end()) return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    Put8(c.data, drive_progress::StateAt, it->second.state);
}

constexpr FirmwareHandler kProgressHandlers[] = {
    {.subOpcode = 0xB,
     .name = "read logical drive byte",
     .minLength = 1,
     .maxLength = 1,
     .address = kAny,
     .run = DriveByte},
    {.subOpcode = 0x1E,
     .name = "read drive capacity",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = DriveCapacity},
    {.subOpcode = 0x6F,
     .name = "read RAID-1 error information",
     .minLength = 24,
     .maxLength = 24 + 12 * 255,
     .address = kAny,
     .run = MirrorErrors},
    {.subOpcode = 0x10000009,
     .name = "read pair build progress",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = PairBuildProgress},
    {.subOpcode = 0x1000001A,
     .name = "read build progress",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = BuildProgress},
    {.subOpcode = 0x1000001B,
     .name = "read rebuild progress",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = RebuildProgress},
    {.subOpcode = 0x1000001C,
     .name = "parity verify",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = ParityVerify},
    {.subOpcode = 0x1000002B,
     .name = "read migration progress",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .minFirmware = 19,
     .run = MigrationProgress},
    {.subOpcode = 0x1000002C,
     .name = "read growable capacity",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = GrowableCapacity},
    {.subOpcode = 0x10000032,
     .name = "read array error information",
     .minLength = 24,
     .maxLength = 24 + 12 * 255,
     .address = kAny,
     .run = ArrayErrors},
    {.subOpcode = 0x10000033,
     .name = "read build progress (second form)",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = BuildProgress},
};

}  // namespace

std::span<const FirmwareHandler> ProgressHandlers() { return kProgressHandlers; }

}  // namespace sim
