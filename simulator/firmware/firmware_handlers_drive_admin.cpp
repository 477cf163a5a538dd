// Drive administration requests: a host drive unloaded for the server (and every one loaded
// again), a logical drive's used capacity set, array drive numbers exchanged. Like the other
// configuration changes they name their drive in the parameter word and are refused while
// another process holds a lock or maintenance mode covering a drive they touch; a refusal
// leaves the machine unchanged.
#include <algorithm>

#include "simulator/background/background.h"
#include "simulator/background/mirror_build.h"
#include "simulator/event_sources.h"
#include "simulator/firmware/config_holds.h"
#include "simulator/firmware/drive_admin.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_drives.h"

namespace sim {
namespace {

// ---- unload ------------------------------------------------------------------------------

// Parameter: the host drive. It goes off line for the server; its configuration stays.
void UnloadHostDrive(FirmwareCall& c) {
    Controller& k = c.controller;
    auto it = k.hostDrives.find(static_cast<int>(c.parameter));
    if (c.parameter > 254 || it == k.hostDrives.end() || it->second.foreign)
        return c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
    HostDrive& h = it->second;
    if (!MayChange(c, static_cast<int>(c.parameter)) || !MayChange(c, h.base)) return;
    if (h.unloaded) return;  // already off line: nothing more to do, nothing to announce
    h.unloaded = true;
    RaiseDriveEvent(c.machine, k, async9::HOST_DRIVE_OFFLINE, U16(static_cast<int>(c.parameter)));
    c.changed = true;
}

// ---- used capacity -----------------------------------------------------------------------

// Parameter: a logical drive; data u32: the sectors it is to use, at most what its disks
// give (that much uses them all again). Only a drive nothing is built on yet can change
// size: a RAID-1 member, an array component or hot fix drive, a pool hot fix drive or a
// drive that carries host drives is in use.
void SetDriveCapacity(FirmwareCall& c) {
    Controller& k = c.controller;
    const int n = static_cast<int>(c.parameter);
    LogicalDrive* d = Logical(c, c.parameter);
    if (!d) return;
    const uint32_t sectors = Get32(c.data, drive_capacity::SectorsAt), full = DisksCapacity(k, *d);
    if (sectors == 0 || sectors > full) return c.Fail(FW_COMMON_ERROR, sectors);
    if (d->next != kChainEnd || MirrorMasterOf(k, n) >= 0 || InAnyArray(k, n) || d->poolHotFix ||
        CarriesHostDrive(k, n))
        return c.Fail(FW_DRIVE_IN_USE, c.parameter);
    if (!MayChange(c, n)) return;
    d->usedCapacity = sectors == full ? 0 : sectors;
    c.changed = true;
}

// ---- array drive numbers -----------------------------------------------------------------

// The array drive a number belongs to (it is one, or a component or hot fix drive of one);
// -1 when none.
int ArrayOfNumber(const Controller& k, int n) {
    if (k.arrayDrives.count(n)) return n;
    for (const auto& [number, a] : k.arrayDrives) {
        if (std::find(a.components.begin(), a.components.end(), n) != a.components.end()) return number;
        if (std::find(a.hotFix.begin(), a.hotFix.end(), n) != a.hotFix.end()) return number;
    }
    return -1;
}

// Parameter: a drive; data u32: the number it takes. A drive already there takes the first
// number. At least one of the two must be an array drive or belong to one (the plain swap
// is 0x6). An array's number is its master's, so it follows the master.
void SwapArrayDriveNumbers(FirmwareCall& c) {
    Controller& k = c.controller;
    const int a = static_cast<int>(c.parameter);
    const uint32_t to = Get32(c.data, drive_number_word::NumberAt);
    if (c.parameter > 254 || (!k.logicalDrives.count(a) && !k.arrayDrives.count(a)))
        return c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
    if (to > 254) return c.Fail(FW_COMMON_ERROR, to);
    const int b = static_cast<int>(to);
    if (a == b) return;
    const int arrays[] = {ArrayOfNumber(k, a), ArrayOfNumber(k, b)};
    if (arrays[0] < 0 && arrays[1] < 0) return c.Fail(FW_COMMON_ERROR, c.parameter);
    for (int n : {a, b}) {
        const int master = MirrorMasterOf(k, n);
        // A missing component's number is taken; a RAID-1 member is named by its chain.
        if (ArrayMissing(k, n) != nullptr || (master >= 0 && master != n))
            return c.Fail(FW_DRIVE_IN_USE, static_cast<uint32_t>(n));
    }
    for (int array : arrays)
        if (array >= 0 && FindJob(k, JobKind::ArrayExpand, U16(array)))  // its layout is being rewritten
            return c.Fail(FW_DRIVE_IN_USE, static_cast<uint32_t>(array));
    for (int n : {a, b, arrays[0], arrays[1]})
        if (n >= 0 && !MayChange(c, n)) return;
    ExchangeDriveNumbers(k, a, b, FirmwareMinor(k) < 19);
    c.changed = true;
}

constexpr FirmwareHandler kDriveAdminHandlers[] = {
    {.subOpcode = 0xA,
     .name = "unload host drive",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .run = UnloadHostDrive},
    {.subOpcode = 0x1F,
     .name = "set drive capacity",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = SetDriveCapacity},
    {.subOpcode = 0x10000019,
     .name = "swap array drive numbers",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = SwapArrayDriveNumbers},
};

}  // namespace

void LoadAllHostDrives(FirmwareCall& c) {
    Controller& k = c.controller;
    if (!MayChange(c, WholeController)) return;
    for (auto& [n, h] : k.hostDrives) {
        if (!h.unloaded) continue;
        h.unloaded = false;
        c.changed = true;
    }
}

void ExchangeDriveNumbers(Controller& k, int a, int b, bool hostNumbersToo) {
    auto other = [&](int n) { return n == a ? b : n == b ? a : n; };
    auto other8 = [&](uint8_t& n) { n = static_cast<uint8_t>(other(n)); };
    SwapKeys(k.logicalDrives, a, b);
    SwapKeys(k.arrayDrives, a, b);
    SwapKeys(k.io.logicalDrives, a, b);
    for (auto& [n, d] : k.logicalDrives)
        if (d.next != kChainEnd) d.next = U16(other(d.next));
    for (auto& [n, array] : k.arrayDrives) {
        std::for_each(array.components.begin(), array.components.end(), other8);
        std::for_each(array.hotFix.begin(), array.hotFix.end(), other8);
        std::for_each(array.missing.begin(), array.missing.end(), other8);
        if (hostNumbersToo && array.background.newHostDrive != 0xFF) other8(array.background.newHostDrive);
    }
    for (auto& [n, h] : k.hostDrives)
        if (!h.foreign) other8(h.base);
    if (hostNumbersToo) {
        SwapKeys(k.hostDrives, a, b);
        SwapKeys(k.io.hostDrives, a, b);
    }
    for (BackgroundJob& j : k.jobs)
        if (j.kind != JobKind::SurfaceCheck) j.target = U16(other(j.target));
}

std::span<const FirmwareHandler> DriveAdminHandlers() { return kDriveAdminHandlers; }

}  // namespace sim
