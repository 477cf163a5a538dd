// Progress of background operations and the other small drive reads. Background
// operations do not run yet: a drive whose state says an operation runs reports 0 percent,
// any other drive 100 percent (nothing left to do). Array and RAID-1 requests name the
// drive in the parameter word, logical drive requests in the address word.
#include <algorithm>

#include "simulator/firmware.h"
#include "simulator/le_bytes.h"

namespace sim {
namespace {

constexpr uint32_t kDone = 100;

ArrayDrive* Array(FirmwareCall& c, uint32_t number) {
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

bool MirrorBuilding(const Controller& k, const LogicalDrive& master) {
    const LogicalDrive* d = &master;
    for (size_t steps = 0; d && steps <= k.logicalDrives.size(); ++steps) {  // bounded: a chain visits each drive once
        if (d->state & 2) return true;
        auto it = k.logicalDrives.find(d->next);
        d = d->next == 0xFFFF || it == k.logicalDrives.end() ? nullptr : &it->second;
    }
    return false;
}

void Percent(FirmwareCall& c, bool running) { Put32(c.data, 0, running ? 0 : kDone); }

void BuildProgress(FirmwareCall& c) {
    if (ArrayDrive* a = Array(c, c.parameter)) Percent(c, a->state == 2);
}
void RebuildProgress(FirmwareCall& c) {
    if (ArrayDrive* a = Array(c, c.parameter)) Percent(c, a->state == 8 || a->state == 10);
}
// RAID-10 builds and RAID-1 member builds (the caller sends 3).
void PairBuildProgress(FirmwareCall& c) {
    if (const LogicalDrive* m = Mirror(c.controller, c.parameter)) return Percent(c, MirrorBuilding(c.controller, *m));
    if (ArrayDrive* a = Array(c, c.parameter)) Percent(c, a->level == 10 && a->state == 2);
}
void MigrationProgress(FirmwareCall& c) {
    if (Array(c, c.parameter)) Percent(c, false);
}
// The capacity an array can grow to: what it has (no disk offers more room).
void GrowableCapacity(FirmwareCall& c) {
    if (ArrayDrive* a = Array(c, c.parameter)) Put32(c.data, 0, ArrayCapacity(c.controller, *a));
}

// Parity verify: 3 polls (answer byte 2 the percent, byte 3 the verify state, 0 idle);
// 0 starts and 2 aborts a verify, which the firmware does not carry out yet.
void ParityVerify(FirmwareCall& c) {
    if (!Array(c, c.parameter)) return;
    uint32_t command = Get32(c.data, 0);
    if (command == 0 || command == 2) return c.Fail(FW_LOGICAL_FAILURE, c.subOpcode);
    if (command != 3) return c.Fail(FW_COMMON_ERROR, command);
    Put8(c.data, 2, static_cast<uint8_t>(kDone));
    Put8(c.data, 3, 0);
}

// Error information of a RAID-1 drive (0x6F) or an array drive (0x10000032), named in the
// address word: a 24-byte head whose byte 22 counts the 12-byte entries. No errors here.
void PutNoErrors(FirmwareCall& c) {
    Zero(c.data);
    Put8(c.data, 22, 0);
}
void MirrorErrors(FirmwareCall& c) {
    if (!Mirror(c.controller, c.address)) return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    PutNoErrors(c);
}
void ArrayErrors(FirmwareCall& c) {
    if (Array(c, c.address)) PutNoErrors(c);
}

// The 4-byte capacity of a drive number: a logical drive's, 0 for a free number.
void DriveCapacity(FirmwareCall& c) {
    if (c.address > 254) return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    auto it = c.controller.logicalDrives.find(static_cast<int>(c.address));
    Put32(c.data, 0, it == c.controller.logicalDrives.end() ? 0 : LogicalCapacity(c.controller, it->second));
}

// One byte of a logical drive: its state.
void DriveByte(FirmwareCall& c) {
    auto it = c.controller.logicalDrives.find(static_cast<int>(c.address));
    if (c.address > 254 || it == c.controller.logicalDrives.end()) return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    Put8(c.data, 0, it->second.state);
}

constexpr AddressKind kAny = AddressKind::Any;

constexpr FirmwareHandler kHandlers[] = {
    {.subOpcode = 0xB, .name = "read logical drive byte", .minLength = 1, .maxLength = 1, .address = kAny, .run = DriveByte},
    {.subOpcode = 0x1E, .name = "read drive capacity", .minLength = 4, .maxLength = 4, .address = kAny, .run = DriveCapacity},
    {.subOpcode = 0x6F, .name = "read RAID-1 error information", .minLength = 24, .maxLength = 24 + 12 * 255,
     .address = kAny, .run = MirrorErrors},
    {.subOpcode = 0x10000009, .name = "read pair build progress", .minLength = 4, .maxLength = 4, .address = kAny,
     .run = PairBuildProgress},
    {.subOpcode = 0x1000001A, .name = "read build progress", .minLength = 4, .maxLength = 4, .address = kAny,
     .run = BuildProgress},
    {.subOpcode = 0x1000001B, .name = "read rebuild progress", .minLength = 4, .maxLength = 4, .address = kAny,
     .run = RebuildProgress},
    {.subOpcode = 0x1000001C, .name = "parity verify", .minLength = 4, .maxLength = 4, .address = kAny, .run = ParityVerify},
    {.subOpcode = 0x1000002B, .name = "read migration progress", .minLength = 4, .maxLength = 4, .address = kAny,
     .minFirmware = 19, .run = MigrationProgress},
    {.subOpcode = 0x1000002C, .name = "read growable capacity", .minLength = 4, .maxLength = 4, .address = kAny,
     .run = GrowableCapacity},
    {.subOpcode = 0x10000032, .name = "read array error information", .minLength = 24, .maxLength = 24 + 12 * 255,
     .address = kAny, .run = ArrayErrors},
    {.subOpcode = 0x10000033, .name = "read build progress (second form)", .minLength = 4, .maxLength = 4,
     .address = kAny, .run = BuildProgress},
};

}  // namespace

std::span<const FirmwareHandler> ProgressHandlers() { return kHandlers; }

}  // namespace sim
