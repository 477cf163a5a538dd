// Requests that change the drive configuration: logical drives built, named and removed;
// RAID-1 members added, removed and built; host drive lists written and host drives
// removed; maintenance mode in the older (controller-wide) and newer (per drive) forms; the
// configuration saved; drive numbers swapped; array drives built from their record. Change
// requests name their drive in the parameter word, the request's number word.
//
// A change is refused while another process holds a lock or maintenance mode covering the
// drive; without any hold a change goes through (the older firmware never asked for one).
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/background/mirror_build.h"
#include "simulator/event_sources.h"
#include "simulator/firmware/config_holds.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts.h"
#include "simulator/record_layouts_drives.h"

namespace sim {
namespace {

constexpr size_t kListHead = host_drive_list::HeadBytes, kListEntry = host_drive_list::EntryBytes;
constexpr size_t kMaxListEntries = 255;  // host drive numbers 0 to 254: 16 + 255 x 20 = 5116 bytes

std::string TextField(std::span<const uint8_t> b, size_t off, size_t width) {
    std::string s;
    for (size_t i = 0; i < width && off + i < b.size() && b[off + i]; ++i) s += static_cast<char>(b[off + i]);
    return s;
}

// Below x.19 the firmware keeps no host drive lists: a drive's host drives go with it.
void DropImplicitHostDrives(FirmwareCall& c, int drive) {
    if (FirmwareMinor(c.controller) >= 19) return;
    std::erase_if(c.controller.hostDrives, [&](const auto& e) { return !e.second.foreign && e.second.base == drive; });
}

// A drive number the new configuration may take: no logical drive and no host drive has it.
bool NumberFree(const Controller& k, uint32_t number) {
    return number <= 254 && !k.logicalDrives.count(static_cast<int>(number)) &&
           !k.hostDrives.count(static_cast<int>(number));
}

// ---- maintenance mode --------------------------------------------------------------------

void Enter(FirmwareCall& c, uint16_t drive) {
    Controller& k = c.controller;
    if (DropLapsedHolds(k, c.now)) c.changed = true;
    if (HeldByAnother(k, drive, c.now)) return c.Fail(FW_HELD_BY_ANOTHER, drive);
    const int64_t me = CurrentHolder();
    auto mine = std::find_if(k.maintenance.begin(), k.maintenance.end(),
                             [&](const MaintenanceHold& h) { return h.holder == me && h.drive == drive; });
    if (mine != k.maintenance.end()) {
        mine->expires = c.now + HoldSeconds;  // entering again renews it
    } else {
        if (k.maintenance.size() >= MaxHoldsPerController) return c.Fail(FW_NO_ROOM, drive);
        k.maintenance.push_back({drive, me, c.now + HoldSeconds});
    }
    c.changed = true;
}

void Leave(FirmwareCall& c, uint16_t drive) {
    Controller& k = c.controller;
    if (DropLapsedHolds(k, c.now)) c.changed = true;
    const int64_t me = CurrentHolder();
    auto mine = std::find_if(k.maintenance.begin(), k.maintenance.end(),
                             [&](const MaintenanceHold& h) { return h.holder == me && h.drive == drive; });
    if (mine == k.maintenance.end()) return c.Fail(FW_NOT_IN_MAINTENANCE, drive);
    k.maintenance.erase(mine);
    c.changed = true;
}

void EnterMaintenanceOld(FirmwareCall& c) { Enter(c, WholeController); }
void LeaveMaintenanceOld(FirmwareCall& c) { Leave(c, WholeController); }

// The newer form names the drive in its data word: a logical or a host drive, or all ones for
// the whole controller (a change that reaches several drives holds them all).
bool MaintenanceDrive(FirmwareCall& c, uint16_t& drive) {
    uint32_t n = Get32(c.data, drive_number_word::NumberAt);
    if (n == 0xFFFFFFFFu) {
        drive = WholeController;
        return true;
    }
    const Controller& k = c.controller;
    if (n > 254 || (!k.logicalDrives.count(static_cast<int>(n)) && !k.hostDrives.count(static_cast<int>(n)))) {
        c.Fail(FW_DRIVE_NOT_EXIST, n);
        return false;
    }
    drive = static_cast<uint16_t>(n);
    return true;
}
void EnterMaintenanceNew(FirmwareCall& c) {
    if (uint16_t d; MaintenanceDrive(c, d)) Enter(c, d);
}
// A drive removed while held (the host drive Remove enters for) is still left by its number.
void LeaveMaintenanceNew(FirmwareCall& c) {
    const uint32_t n = Get32(c.data, drive_number_word::NumberAt);
    const bool held = std::any_of(c.controller.maintenance.begin(), c.controller.maintenance.end(),
                                  [&](const MaintenanceHold& h) { return n <= 254 && h.drive == n; });
    if (held) return Leave(c, static_cast<uint16_t>(n));
    if (uint16_t d; MaintenanceDrive(c, d)) Leave(c, d);
}

// Settles a drive's pending writes before maintenance or an update: nothing is pending here.
// The request carries a logical drive number in either word: in the parameter (the word a
// request's drive goes in) with the controller's address, or in the address word with
// parameter 0. An address word of 0 to 254 names the drive.
void FlushDrive(FirmwareCall& c) { (void)Logical(c, c.address <= 254 ? c.address : c.parameter); }

void SaveConfiguration(FirmwareCall& c) { (void)MayChange(c, WholeController); }

// ---- logical drives ----------------------------------------------------------------------

void NameLogicalDrive(FirmwareCall& c) {
    LogicalDrive* d = Logical(c, c.parameter);
    if (!d || !MayChange(c, static_cast<uint16_t>(c.parameter))) return;
    std::string name = TextField(c.data, 0, 8);
    d->name = name;
    if (IsMirrorMaster(c.controller, static_cast<int>(c.parameter))) d->chainName = name;
    c.changed = true;
}

// Head {drive number, device count, kind word << 12}, then {parameter, address word} a device.
void BuildLogicalDrive(FirmwareCall& c) {
    Controller& k = c.controller;
    using namespace logical_build;
    const uint32_t number = Get32(c.data, NumberAt), count = Get32(c.data, CountAt),
                   kindWord = Get32(c.data, KindAt) >> 12;
    if (count == 0 || count > MaxPositions * MaxChannels) return c.Fail(FW_COMMON_ERROR, count);
    if (c.data.size() != HeadBytes + EntryBytes * size_t{count})
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    if (number > 254) return c.Fail(FW_COMMON_ERROR, number);
    if (!NumberFree(k, number)) return c.Fail(FW_DRIVE_IN_USE, number);
    if (kindWord != 0 && kindWord != 16 && kindWord != 32) return c.Fail(FW_COMMON_ERROR, kindWord);
    if (kindWord == 0 && count != 1) return c.Fail(FW_COMMON_ERROR, count);
    if (!MayChange(c, static_cast<uint16_t>(number))) return;

    std::set<std::pair<int, int>> used;
    for (const auto& [n, d] : k.logicalDrives)
        for (DiskRef r : d.disks) used.emplace(r.channel, r.position);
    LogicalDrive drive;
    drive.kind = static_cast<LogicalKind>(kindWord);
    drive.formatReserve = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = Get32(c.data, HeadBytes + EntryBytes * size_t{i} + EntryAddressAt);
        Channel* ch = nullptr;
        PhysicalDevice* p = DeviceAt(k, address, &ch);
        if (!p) return c.Fail(FW_UNKNOWN_DEVICE, address);
        if (p->type != DeviceType::Disk) return c.Fail(FW_COMMON_ERROR, address);
        DiskRef r{static_cast<uint8_t>(ch - k.channels.data()), static_cast<uint8_t>(p - ch->devices.data())};
        if (!used.emplace(r.channel, r.position).second) return c.Fail(FW_DRIVE_IN_USE, address);
        drive.disks.push_back(r);
    }
    k.logicalDrives.emplace(static_cast<int>(number), std::move(drive));
    c.changed = true;
}

void RemoveLogicalDrive(FirmwareCall& c) {
    Controller& k = c.controller;
    const int n = static_cast<int>(c.parameter);
    LogicalDrive* d = Logical(c, c.parameter);
    if (!d || !MayChange(c, static_cast<uint16_t>(n))) return;
    if (d->next != kChainEnd || MirrorMasterOf(k, n) >= 0 || InAnyArray(k, n))
        return c.Fail(FW_DRIVE_IN_USE, c.parameter);
    DropImplicitHostDrives(c, n);
    if (CarriesHostDrive(k, n)) return c.Fail(FW_DRIVE_IN_USE, c.parameter);
    StopJob(k, JobKind::MirrorBuild, static_cast<uint16_t>(n));
    k.logicalDrives.erase(n);
    c.changed = true;
}

// ---- RAID-1 members ----------------------------------------------------------------------

// Parameter: the new member; data: the drive it joins (a single drive or a RAID-1 master).
void AddMirrorComponent(FirmwareCall& c) {
    Controller& k = c.controller;
    const int member = static_cast<int>(c.parameter);
    const uint32_t masterNumber = Get32(c.data, drive_number_word::NumberAt);
    LogicalDrive* d = Logical(c, c.parameter);
    if (!d) return;
    LogicalDrive* master = Logical(c, masterNumber);
    if (!master) return;
    const int m = static_cast<int>(masterNumber);
    if (m == member) return c.Fail(FW_COMMON_ERROR, masterNumber);
    if (MirrorMasterOf(k, m) >= 0 && MirrorMasterOf(k, m) != m) return c.Fail(FW_COMMON_ERROR, masterNumber);
    if (!MayChange(c, static_cast<uint16_t>(m)) || !MayChange(c, static_cast<uint16_t>(member))) return;
    if (d->next != kChainEnd || MirrorMasterOf(k, member) >= 0 || InAnyArray(k, member) || d->poolHotFix ||
        (FirmwareMinor(k) >= 19 && CarriesHostDrive(k, member)))
        return c.Fail(FW_DRIVE_IN_USE, c.parameter);
    if (master->poolHotFix) return c.Fail(FW_DRIVE_IN_USE, masterNumber);
    const uint32_t need = LogicalCapacity(k, *master), have = LogicalCapacity(k, *d);
    if (have < need) return c.Fail(FW_COMMON_ERROR, have);  // too small to hold a copy
    DropImplicitHostDrives(c, member);

    int last = m;
    for (size_t steps = 0; k.logicalDrives.at(last).next != kChainEnd && steps < k.logicalDrives.size(); ++steps)
        last = k.logicalDrives.at(last).next;
    if (master->next == kChainEnd) {  // a single drive becomes a RAID-1 master
        master->chainCount = 1;
        master->chainName = master->name;
    }
    k.logicalDrives.at(last).next = static_cast<uint16_t>(member);
    master->chainCount += 1;
    StartMirrorBuild(c.machine, k, m, member, c.now);
    c.changed = true;
}

// Parameter: the member leaving; data in: the drive number it takes as a drive of its own;
// out: that number.
void RemoveMirrorComponent(FirmwareCall& c) {
    Controller& k = c.controller;
    const int member = static_cast<int>(c.parameter);
    const uint32_t fresh = Get32(c.data, drive_number_word::NumberAt);
    if (!Logical(c, c.parameter)) return;
    const int m = MirrorMasterOf(k, member);
    if (m < 0 || m == member) return c.Fail(FW_COMMON_ERROR, c.parameter);  // no member of a RAID-1
    if (fresh > 254) return c.Fail(FW_COMMON_ERROR, fresh);
    if (fresh != c.parameter && !NumberFree(k, fresh)) return c.Fail(FW_DRIVE_IN_USE, fresh);
    if (!MayChange(c, static_cast<uint16_t>(m)) || !MayChange(c, static_cast<uint16_t>(member))) return;

    LogicalDrive& gone = k.logicalDrives.at(member);
    for (auto& [n, d] : k.logicalDrives)
        if (d.next == member) d.next = gone.next;
    LogicalDrive& master = k.logicalDrives.at(m);
    if (master.chainCount > 1) master.chainCount -= 1;
    if (master.next == kChainEnd) master.chainCount = 1;
    StopJob(k, JobKind::MirrorBuild, static_cast<uint16_t>(member));
    LogicalDrive single = gone;
    single.next = kChainEnd;
    single.chainCount = 1;
    single.chainName.clear();
    single.state = static_cast<uint8_t>(single.state & ~2);
    k.logicalDrives.erase(member);
    k.logicalDrives.emplace(static_cast<int>(fresh), std::move(single));
    Put32(c.data, drive_number_word::NumberAt, fresh);
    c.changed = true;
}

// Drops the failed members of a RAID-1 drive: faulted members leave the chain and the
// configuration (their numbers are free and their disks name no drive, so a new disk may
// take a failed one's place), and the count no longer includes members that are gone. A
// master whose every other member is gone is a single drive again.
void RemoveFailedMirrorComponents(FirmwareCall& c) {
    Controller& k = c.controller;
    const int m = static_cast<int>(c.parameter);
    if (!Logical(c, c.parameter)) return;
    if (!IsMirrorMaster(k, m)) return c.Fail(FW_COMMON_ERROR, c.parameter);
    if (!MayChange(c, static_cast<uint16_t>(m))) return;
    uint32_t linked = 1;
    int at = m;
    std::vector<int> dropped;
    for (size_t steps = 0; steps < k.logicalDrives.size(); ++steps) {
        uint16_t next = k.logicalDrives.at(at).next;
        if (next == kChainEnd) break;
        LogicalDrive& n = k.logicalDrives.at(next);
        if (n.state & 1) {
            k.logicalDrives.at(at).next = n.next;
            n.next = kChainEnd;
            StopJob(k, JobKind::MirrorBuild, next);
            dropped.push_back(next);
            continue;
        }
        ++linked;
        at = next;
    }
    for (int n : dropped)
        if (!CarriesHostDrive(k, n)) k.logicalDrives.erase(n);
    k.logicalDrives.at(m).chainCount = linked;
    c.changed = true;
}

// ---- host drives -------------------------------------------------------------------------

// Head {count, 16, heads, sectors, ...}; 20 bytes an entry: name, size, number word (number,
// base, -, attributes), start. The list replaces the host drives on the base drive.
void WriteHostDriveList(FirmwareCall& c) {
    Controller& k = c.controller;
    const int base = static_cast<int>(c.parameter);
    if (c.parameter > 254 || (!k.logicalDrives.count(base) && !k.arrayDrives.count(base)))
        return c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
    using namespace host_drive_list;
    if (Get32(c.data, HeadLengthAt) != HeadBytes) return c.Fail(FW_COMMON_ERROR, Get32(c.data, HeadLengthAt));
    const uint32_t count = Get32(c.data, CountAt);
    if (count > kMaxListEntries) return c.Fail(FW_NO_ROOM, count);
    if (c.data.size() < kListHead + kListEntry * size_t{count})
        return c.Fail(FW_ILLEGAL_OPERATION, static_cast<uint32_t>(c.data.size()));
    // Head byte 11: the cluster type of every host drive on the base (0 none, 1 cluster,
    // 2 private); the word at 12 their owner. Both are the base drive's from this write on.
    const uint8_t clusterType = Get8(c.data, ClusterTypeAt);
    if (clusterType > 2) return c.Fail(FW_COMMON_ERROR, clusterType);
    if (!MayChange(c, static_cast<uint16_t>(base))) return;
    const uint64_t room = BaseCapacity(k, base);
    const uint32_t owner = Get32(c.data, OwnerAt);
    // The mount bits are the cluster's, not the list's: a host drive that stays keeps them.
    auto mountOf = [&](int number) {
        auto kept = k.hostDrives.find(number);
        return kept != k.hostDrives.end() ? std::pair(kept->second.mountedHere, kept->second.mountedByOwner)
                                          : std::pair(std::optional<bool>{}, false);
    };

    std::map<int, HostDrive> list;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kListHead + kListEntry * size_t{i};
        const uint32_t word = Get32(c.data, at + EntryNumberWordAt);
        const int number = static_cast<int>(word & 0xFF);
        HostDrive h;
        h.base = static_cast<uint8_t>(base);
        h.name = TextField(c.data, at, 8);
        h.size = Get32(c.data, at + EntrySizeAt);
        h.start = Get32(c.data, at + EntryStartAt);
        h.attributes = static_cast<uint8_t>(word >> 24);
        h.clusterType = clusterType;
        h.owner = owner;
        std::tie(h.mountedHere, h.mountedByOwner) = mountOf(number);
        if (number == 255 || ((word >> 8) & 0xFF) != static_cast<uint32_t>(base)) return c.Fail(FW_COMMON_ERROR, word);
        if (h.size == 0 || uint64_t{h.start} + h.size > room) return c.Fail(FW_COMMON_ERROR, h.size);
        if (auto other = k.hostDrives.find(number);
            other != k.hostDrives.end() && (other->second.foreign || other->second.base != base))
            return c.Fail(FW_DRIVE_IN_USE, static_cast<uint32_t>(number));
        if (!list.emplace(number, h).second) return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(number));
        spans.emplace_back(h.start, uint64_t{h.start} + h.size);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(spans[i].first));

    std::set<int> before;
    for (const auto& [n, h] : k.hostDrives)
        if (!h.foreign && h.base == base) before.insert(n);
    std::erase_if(k.hostDrives, [&](const auto& e) { return !e.second.foreign && e.second.base == base; });
    for (auto& [n, h] : list) {
        k.hostDrives[n] = h;
        if (!before.count(n)) RaiseDriveEvent(c.machine, k, async9::HOST_DRIVE_CREATED, static_cast<uint16_t>(n));
    }
    c.changed = true;
}

void RemoveHostDrive(FirmwareCall& c) {
    Controller& k = c.controller;
    auto it = k.hostDrives.find(static_cast<int>(c.parameter));
    if (c.parameter > 254 || it == k.hostDrives.end() || it->second.foreign)
        return c.Fail(FW_DRIVE_NOT_EXIST, c.parameter);
    if (!MayChange(c, static_cast<uint16_t>(c.parameter)) || !MayChange(c, it->second.base)) return;
    k.hostDrives.erase(it);
    c.changed = true;
}

// Parameter: a logical drive; data u32: the number it takes. A drive already there takes
// the first number; the host drives on either move with them (below x.19, where a host
// drive is its logical drive, their numbers are exchanged too).
void SwapDriveNumbers(FirmwareCall& c) {
    Controller& k = c.controller;
    const int a = static_cast<int>(c.parameter);
    const uint32_t to = Get32(c.data, drive_number_word::NumberAt);
    if (!Logical(c, c.parameter)) return;
    if (to > 254) return c.Fail(FW_COMMON_ERROR, to);
    const int b = static_cast<int>(to);
    if (a == b) return;
    for (int n : {a, b}) {
        if (!k.logicalDrives.count(n)) continue;
        if (k.logicalDrives.at(n).next != kChainEnd || MirrorMasterOf(k, n) >= 0 || InAnyArray(k, n))
            return c.Fail(FW_DRIVE_IN_USE, static_cast<uint32_t>(n));
    }
    if (!MayChange(c, static_cast<uint16_t>(a)) || !MayChange(c, static_cast<uint16_t>(b))) return;
    SwapKeys(k.logicalDrives, a, b);
    for (auto& [n, h] : k.hostDrives) {
        if (h.foreign) continue;
        if (h.base == a) h.base = static_cast<uint8_t>(b);
        else if (h.base == b) h.base = static_cast<uint8_t>(a);
    }
    if (FirmwareMinor(k) < 19) SwapKeys(k.hostDrives, a, b);
    c.changed = true;
}

// The 324-byte array record: byte 0 level, 3 the master, u32 at 12 the stripe in sectors
// (0: the firmware's own), name at 24, 8-byte component entries from 40 (byte 0 the drive)
// up to the count at 316 or an end entry.
void BuildArrayDrive(FirmwareCall& c) {
    Controller& k = c.controller;
    using namespace array_record;
    const uint8_t level = Get8(c.data, LevelAt);
    if (level != 0 && level != 4 && level != 5 && level != 10) return c.Fail(FW_COMMON_ERROR, level);
    const uint32_t stripe = Get32(c.data, StripeAt);
    if (stripe > kMaxStripe) return c.Fail(FW_COMMON_ERROR, stripe);
    const uint16_t count = Get16(c.data, EntryCountAt);
    if (count < 2 || count > MaxArrayComponents) return c.Fail(FW_COMMON_ERROR, count);
    std::vector<uint8_t> components;
    for (size_t i = 0; i < count; ++i) {
        uint8_t n = Get8(c.data, EntriesAt + EntryBytes * i + EntryDriveAt);
        if (n == 0xFF) break;
        if (std::find(components.begin(), components.end(), n) != components.end()) return c.Fail(FW_COMMON_ERROR, n);
        components.push_back(n);
    }
    if (components.size() < 2) return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(components.size()));
    if (Get8(c.data, MasterAt) != components[0]) return c.Fail(FW_COMMON_ERROR, Get8(c.data, MasterAt));
    for (uint8_t n : components) {
        LogicalDrive* d = Logical(c, n);
        if (!d) return;
        if (!MayChange(c, n)) return;
        const bool mirror = MirrorMasterOf(k, n) >= 0;
        if (level == 10 && !(mirror && IsMirrorMaster(k, n))) return c.Fail(FW_COMMON_ERROR, n);
        if ((level != 10 && mirror) || InAnyArray(k, n) || d->poolHotFix ||
            (FirmwareMinor(k) >= 19 && CarriesHostDrive(k, n)))
            return c.Fail(FW_DRIVE_IN_USE, n);
    }
    for (uint8_t n : components) DropImplicitHostDrives(c, n);
    ArrayDrive a;
    a.level = level;
    a.components = components;
    a.name = TextField(c.data, 24, 8);
    if (stripe != 0) a.stripe = stripe;
    a.state = level == 0 ? 4 : 2;
    const int number = components[0];
    k.arrayDrives[number] = a;
    // Redundancy is built over the clock by the array's background work.
    if (level != 0) StartArrayBuild(c.machine, k, number, JobKind::ArrayBuild, c.now);
    c.changed = true;
}

// The channels that the disks of logical drive `number` lie on, as bits of channel indices,
// with those of the RAID-1 members chained to it. Every drive is visited once, so a chain
// that loops ends.
void LogicalChannels(const Controller& k, int number, uint32_t& mask, std::vector<bool>& seen) {
    if (number < 0 || number > 254 || seen[static_cast<size_t>(number)]) return;
    seen[static_cast<size_t>(number)] = true;
    auto l = k.logicalDrives.find(number);
    if (l == k.logicalDrives.end()) return;
    for (const DiskRef& d : l->second.disks)
        if (d.channel < 32) mask |= 1u << d.channel;
    if (l->second.next != 0xFFFF) LogicalChannels(k, l->second.next, mask, seen);
}

// The same for the base drive of a host drive: an array drive's components, else the
// logical drive (and its RAID-1 chain) of that number.
uint32_t BaseChannels(const Controller& k, int base) {
    uint32_t mask = 0;
    std::vector<bool> seen(255, false);
    if (auto a = k.arrayDrives.find(base); a != k.arrayDrives.end()) {
        for (uint8_t component : a->second.components) LogicalChannels(k, component, mask, seen);
    } else {
        LogicalChannels(k, base, mask, seen);
    }
    return mask;
}

// Whether a host drive (address word) lies on a cluster channel: one byte, 1 when a disk of
// its base drive lies on a channel whose bit the settings block's cluster mask (byte 344)
// sets.
void HostDriveClusterChannel(FirmwareCall& c) {
    auto it = c.controller.hostDrives.find(static_cast<int>(c.address));
    if (c.address > 254 || it == c.controller.hostDrives.end() || it->second.foreign)
        return c.Fail(FW_DRIVE_NOT_EXIST, c.address);
    using settings_block::ClusterMaskAt;
    const std::vector<uint8_t>& settings = c.controller.settings;
    const uint32_t cluster = settings.size() > ClusterMaskAt ? settings[ClusterMaskAt] : 0;
    Put8(c.data, host_drive_cluster_channel::InClusterAt,
         (BaseChannels(c.controller, it->second.base) & cluster) != 0 ? 1 : 0);
}

constexpr FirmwareHandler kConfigHandlers[] = {
    {.subOpcode = 0x3,
     .name = "save configuration",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .run = SaveConfiguration},
    {.subOpcode = 0x8,
     .name = "write logical drive name",
     .minLength = 8,
     .maxLength = 8,
     .address = kAny,
     .run = NameLogicalDrive},
    {.subOpcode = 0x8000000F,
     .name = "write logical drive record",
     .minLength = 8,
     .maxLength = 8,
     .address = kAny,
     .run = NameLogicalDrive},
    {.subOpcode = 0x9,
     .name = "remove failed RAID-1 members",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .run = RemoveFailedMirrorComponents},
    {.subOpcode = 0xC,
     .name = "enter maintenance mode",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .maxFirmware = 22,
     .run = EnterMaintenanceOld},
    {.subOpcode = 0xD,
     .name = "leave maintenance mode",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .maxFirmware = 22,
     .run = LeaveMaintenanceOld},
    {.subOpcode = 0x72,
     .name = "enter drive maintenance mode",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .minFirmware = 23,
     .run = EnterMaintenanceNew},
    {.subOpcode = 0x73,
     .name = "leave drive maintenance mode",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .minFirmware = 23,
     .run = LeaveMaintenanceNew},
    {.subOpcode = 0x12,
     .name = "flush drive before update",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .run = FlushDrive},
    {.subOpcode = 0xE,
     .name = "build logical drive",
     .minLength = 12,
     .maxLength = kAnyLength,
     .address = AddressKind::Controller,
     .run = BuildLogicalDrive},
    {.subOpcode = 0xF,
     .name = "remove logical drive",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .run = RemoveLogicalDrive},
    {.subOpcode = 0x10,
     .name = "add RAID-1 component",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = AddMirrorComponent},
    {.subOpcode = 0x11,
     .name = "remove RAID-1 component",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = RemoveMirrorComponent},
    {.subOpcode = 0x6,
     .name = "swap drive numbers",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .run = SwapDriveNumbers},
    {.subOpcode = 0x10000010,
     .name = "build array drive",
     .minLength = 324,
     .maxLength = 324,
     .address = kAny,
     .run = BuildArrayDrive},
    {.subOpcode = 0x10010003,
     .name = "write host drive list",
     .minLength = 16,
     .maxLength = kAnyLength,
     .address = kAny,
     .minFirmware = 19,
     .run = WriteHostDriveList},
    {.subOpcode = 0x10010005,
     .name = "host drive on a cluster channel",
     .minLength = 1,
     .maxLength = 1,
     .address = kAny,
     .minFirmware = 23,
     .run = HostDriveClusterChannel},
    {.subOpcode = 0x10010004,
     .name = "remove host drive",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .minFirmware = 19,
     .run = RemoveHostDrive},
};

}  // namespace

std::span<const FirmwareHandler> ConfigHandlers() { return kConfigHandlers; }

}  // namespace sim
