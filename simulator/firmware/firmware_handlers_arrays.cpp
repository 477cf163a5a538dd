// Requests that change array drives: build, name, record write (state patch, parity
// recalculation), hot fix drives of an array and of the pool, component replacement,
// removal, capacity growth and level migrations. Each is refused in the states a
// controller refuses it (FW_LOGICAL_FAILURE with the sub-opcode), and a drive that cannot
// serve gets FW_COMMON_ERROR with its number. Layouts of the data are in README.md.
#include <algorithm>

#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/event_sources.h"
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_drives.h"

namespace sim {
namespace {

constexpr uint8_t kLogicalFaulted = 0x01, kLogicalBuilding = 0x02;  // logical drive state bits
constexpr uint8_t kRaidFlag10 = 0x02;                               // the controller does RAID-10

ArrayDrive* ArrayNamed(FirmwareCall& c, uint32_t number) {
    auto it = c.controller.arrayDrives.find(static_cast<int>(number));
    if (number > 254 || it == c.controller.arrayDrives.end()) {
        c.Fail(FW_DRIVE_NOT_EXIST, number);
        return nullptr;
    }
    return &it->second;
}

bool Refuse(FirmwareCall& c) {
    c.Fail(FW_LOGICAL_FAILURE, c.subOpcode);
    return false;
}

std::string TextAt(std::span<const uint8_t> b, size_t at, size_t width) {
    std::string s;
    for (size_t i = 0; i < width && at + i < b.size() && b[at + i]; ++i) s += static_cast<char>(b[at + i]);
    return s;
}

bool InChain(const Controller& k, int n) {
    const LogicalDrive& d = k.logicalDrives.at(n);
    if (d.next != 0xFFFF) return true;
    return std::any_of(k.logicalDrives.begin(), k.logicalDrives.end(),
                       [&](const auto& kv) { return kv.second.next == n; });
}

// A RAID-1 drive every member of which holds a full copy: none failed, none still building.
bool MirrorWorks(const Controller& k, int master) {
    int at = master;
    for (size_t steps = 0; steps <= k.logicalDrives.size(); ++steps) {
        auto it = k.logicalDrives.find(at);
        if (it == k.logicalDrives.end() || (it->second.state & (kLogicalFaulted | kLogicalBuilding))) return false;
        if (it->second.next == 0xFFFF) return true;
        at = it->second.next;
    }
    return false;  // a chain that loops
}

// A logical drive that may join an array or the pool: working, on its own (no array, no
// RAID-1 chain, no pool, no host drive of its own).
bool FreeDrive(const Controller& k, int n, bool poolAllowed = false) {
    auto it = k.logicalDrives.find(n);
    if (n < 0 || n > 254 || it == k.logicalDrives.end()) return false;
    const LogicalDrive& d = it->second;
    if ((d.state & 1) || (d.poolHotFix && !poolAllowed)) return false;
    return !InAnyArray(k, n) && !InChain(k, n) && !CarriesHostDrive(k, n) && !k.arrayDrives.count(n);
}

uint32_t SizeOf(const Controller& k, int n) { return LogicalCapacity(k, k.logicalDrives.at(n)); }

// The room each component gives the array's data.
uint32_t PerComponent(const Controller& k, const ArrayDrive& a) {
    size_t data = HasParity(a) ? a.components.size() - 1 : a.components.size();
    return data ? static_cast<uint32_t>(FullArrayCapacity(k, a) / data) : 0;
}

// Drive numbers of the 8-byte entries {u32 array word, u32 drive number} from byte 40,
// `count` at byte 316. Empty (and a failure) when a count or number is out of range.
std::optional<std::vector<uint8_t>> AddedDrives(FirmwareCall& c) {
    uint16_t count = Get16(c.data, array_record::EntryCountAt);
    if (count > MaxArrayComponents) {
        c.Fail(FW_COMMON_ERROR, count);
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t n = Get8(c.data, array_record::EntriesAt + array_record::EntryBytes * i + array_change::AddedDriveAt);
        if (!FreeDrive(c.controller, static_cast<int>(n)) ||
            std::find(out.begin(), out.end(), static_cast<uint8_t>(n)) != out.end()) {
            c.Fail(FW_COMMON_ERROR, n);
            return std::nullopt;
        }
        out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

// Changes that need a quiet array: ready, no work running on it.
bool Quiet(FirmwareCall& c, const ArrayDrive& a) {
    return a.state == ArrayReady && !ArrayBusy(c.controller, static_cast<int>(c.parameter)) ? true : Refuse(c);
}

// ---- build, name, record ----------------------------------------------------------------

void WriteName(FirmwareCall& c) {
    if (ArrayDrive* a = ArrayNamed(c, c.parameter)) {
        a->name = TextAt(c.data, 0, 8);
        c.changed = true;
    }
}

// A component the firmware lost stays lost through a patch: a redundant array can run
// without one of them (0x80 to fail), never without more, nor be made whole by a patch.
bool PatchKeepsLostComponents(const ArrayDrive& a, uint8_t from, uint8_t to) {
    const size_t lost = LostComponents(a);
    if (lost == 0) return true;
    return lost == 1 && a.level != 0 && from == ArrayPatch && to == ArrayFail;
}

// A private hot fix drive taken from the array: a lost one leaves the record's missing list too.
void DropHotFix(ArrayDrive& a, uint8_t n) {
    a.hotFix.erase(std::remove(a.hotFix.begin(), a.hotFix.end(), n), a.hotFix.end());
    a.missing.erase(std::remove(a.missing.begin(), a.missing.end(), n), a.missing.end());
}

// A written record carries a new state. From ready to idle on a parity array: the parity
// is recalculated. Otherwise only the state patches a controller takes: 0x80 to fail, idle
// or ready; fail to rebuild (which starts the rebuild); idle to idle clearing the
// component states. Anything while work runs is refused.
void WriteArrayRecord(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a) return;
    Controller& k = c.controller;
    const int number = static_cast<int>(c.parameter);
    const uint8_t from = a->state, to = Get8(c.data, array_record::StateAt);
    if (ArrayBusy(k, number)) return (void)Refuse(c);
    const bool redundant = a->level != 0;
    if (from == ArrayReady && to == ArrayIdle && HasParity(*a)) {
        a->background.verifyState = VerifyNone;
        StartArrayBuild(c.machine, k, number, JobKind::ParityRecalculate, c.now);
        c.changed = true;
        return;
    }
    const bool patch = (from == ArrayPatch && to == ArrayFail && redundant) ||
                       (from == ArrayFail && to == ArrayRebuild && redundant) ||
                       (from == ArrayPatch && to == ArrayIdle && redundant) ||
                       (from == ArrayIdle && to == ArrayIdle && redundant) ||
                       (from == ArrayPatch && to == ArrayReady && !redundant);
    if (!patch || !PatchKeepsLostComponents(*a, from, to)) return (void)Refuse(c);
    a->background.flags |= ArrayFlagPatched;
    // The patched state holds, not an expansion stopped before it.
    a->background.flags &= static_cast<uint8_t>(~ArrayFlagExpanding);
    for (uint8_t n : a->components)
        if (auto it = k.logicalDrives.find(n); it != k.logicalDrives.end())
            it->second.state &= static_cast<uint8_t>(~1);
    if (to == ArrayRebuild) StartArrayRebuild(c.machine, k, number, c.now);
    else a->state = to;
    c.changed = true;
}

// ---- hot fix drives -------------------------------------------------------------------

// Private hot fix lists: 8-byte entries {u32 array word, byte drive number, byte state}
// up to the end entry (drive number and state 0xFF) or the end of the data; the address
// word names the array.
std::optional<std::vector<uint8_t>> PrivateList(FirmwareCall& c) {
    std::vector<uint8_t> out;
    using namespace array_change;
    for (size_t at = 0; at + HotFixEntryBytes <= c.data.size(); at += HotFixEntryBytes) {
        const uint8_t n = Get8(c.data, at + PrivateDriveAt);
        if (n == 0xFF && Get8(c.data, at + PrivateStateAt) == 0xFF) break;
        out.push_back(n);
    }
    if (out.size() > MaxArrayComponents) {
        c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(out.size()));
        return std::nullopt;
    }
    return out;
}

void AddArrayHotFix(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.address);
    if (!a) return;
    auto list = PrivateList(c);
    if (!list) return;
    if (!HasParity(*a) && a->level != 10) return (void)Refuse(c);  // nothing a stand-in could rebuild
    // Components and private hot fix drives share the record's 34 entries.
    if (a->components.size() + a->hotFix.size() + list->size() > MaxArrayComponents)
        return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(list->size()));
    const uint32_t room = PerComponent(c.controller, *a);
    for (uint8_t n : *list)
        if (!FreeDrive(c.controller, n) || SizeOf(c.controller, n) < room) return c.Fail(FW_COMMON_ERROR, n);
    a->hotFix.insert(a->hotFix.end(), list->begin(), list->end());
    ScheduleHotFixTakeOvers(c.controller, c.now);
    c.changed = true;
}

void RemoveArrayHotFix(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.address);
    if (!a) return;
    auto list = PrivateList(c);
    if (!list) return;
    for (uint8_t n : *list)
        if (std::find(a->hotFix.begin(), a->hotFix.end(), n) == a->hotFix.end()) return c.Fail(FW_COMMON_ERROR, n);
    for (uint8_t n : *list) DropHotFix(*a, n);
    c.changed = true;
}

// Pool lists: 8-byte entries {u32 0, u32 drive number} up to {0, 0xFFFF} or the data's end.
std::vector<uint32_t> PoolList(FirmwareCall& c) {
    std::vector<uint32_t> out;
    using namespace array_change;
    for (size_t at = 0; at + HotFixEntryBytes <= c.data.size(); at += HotFixEntryBytes) {
        const uint32_t n = Get32(c.data, at + PoolDriveAt);
        if (n == 0xFFFF) break;
        out.push_back(n);
    }
    return out;
}

void AddPoolHotFix(FirmwareCall& c) {
    std::vector<uint32_t> list = PoolList(c);
    for (uint32_t n : list)
        if (!FreeDrive(c.controller, static_cast<int>(n)) ||
            c.controller.logicalDrives.at(static_cast<int>(n)).poolHotFix)
            return c.Fail(FW_COMMON_ERROR, n);
    for (uint32_t n : list) c.controller.logicalDrives.at(static_cast<int>(n)).poolHotFix = true;
    ScheduleHotFixTakeOvers(c.controller, c.now);
    c.changed = true;
}

void RemovePoolHotFix(FirmwareCall& c) {
    std::vector<uint32_t> list = PoolList(c);
    for (uint32_t n : list) {
        auto it = c.controller.logicalDrives.find(static_cast<int>(n));
        if (it == c.controller.logicalDrives.end() || !it->second.poolHotFix) return c.Fail(FW_COMMON_ERROR, n);
    }
    for (uint32_t n : list) c.controller.logicalDrives.at(static_cast<int>(n)).poolHotFix = false;
    c.changed = true;
}

// ---- replacement and removal ----------------------------------------------------------

// 16 bytes: {u32 array word, byte component, byte its state, 2 bytes} then {u32 array
// word, byte the new drive, 3 bytes}. Only a failed component of a failed array is
// replaced; the new drive (free, or a pool hot fix drive) must hold a component's room, and
// the rebuild starts.
void ReplaceComponent(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a) return;
    Controller& k = c.controller;
    const int number = static_cast<int>(c.parameter);
    const uint8_t old = Get8(c.data, array_change::ReplacedAt), fresh = Get8(c.data, array_change::ReplacementAt);
    auto at = std::find(a->components.begin(), a->components.end(), old);
    if (at == a->components.end()) return c.Fail(FW_COMMON_ERROR, old);
    const bool lost = std::find(a->missing.begin(), a->missing.end(), old) != a->missing.end();
    const bool faulty = lost || !k.logicalDrives.count(old) || (k.logicalDrives.at(old).state & 1);
    if (a->state != ArrayFail || !faulty || ArrayBusy(k, number)) return (void)Refuse(c);
    if (!FreeDrive(k, fresh, true) || SizeOf(k, fresh) < PerComponent(k, *a)) return c.Fail(FW_COMMON_ERROR, fresh);
    *at = fresh;
    a->missing.erase(std::remove(a->missing.begin(), a->missing.end(), old), a->missing.end());
    k.logicalDrives.at(fresh).poolHotFix = false;
    const int now = FollowMaster(k, number);
    RaiseDriveEvent(c.machine, k, async9::ARRAY_REPLACED, U16(now), fresh);
    StartArrayRebuild(c.machine, k, now, c.now);
    c.changed = true;
}

// From x.19 an array's host drives are removed on their own (0x10010004) before the
// array, so host drives still on it refuse the removal there; older firmware drops them with the array. Refused while
// the array expands. Other work on it ends with it.
void RemoveArray(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a) return;
    Controller& k = c.controller;
    const int number = static_cast<int>(c.parameter);
    const bool hosts = CarriesHostDrive(k, number);
    if (FindJob(k, JobKind::ArrayExpand, U16(number)) || (hosts && (k.firmwareVersion & 0xFF) >= 19))
        return (void)Refuse(c);
    for (auto it = k.hostDrives.begin(); it != k.hostDrives.end();)
        it = it->second.base == number && !it->second.foreign ? k.hostDrives.erase(it) : std::next(it);
    for (JobKind kind : {JobKind::ArrayBuild, JobKind::ArrayRebuild, JobKind::ParityVerify, JobKind::ParityRecalculate})
        StopJob(k, kind, U16(number));
    k.arrayDrives.erase(number);
    c.changed = true;
}

// ---- growth and migrations ------------------------------------------------------------

// u32 the capacity the array uses, at most what its components give; it holds at once, so
// the host drive list written next may cover it. A new array (building, or level 0 with no
// host drive yet) takes any size; one that carries host drives only grows, and a ready one
// then runs an expansion over the added room.
void Grow(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a) return;
    Controller& k = c.controller;
    const int number = static_cast<int>(c.parameter);
    const bool building = a->state == ArrayBuild && FindJob(k, JobKind::ArrayBuild, U16(number));
    const bool quiet = a->state == ArrayReady && !ArrayBusy(k, number);
    if (!building && !quiet) return (void)Refuse(c);
    const uint32_t want = Get32(c.data, array_change::CapacityAt), before = ArrayCapacity(k, *a),
                   full = FullArrayCapacity(k, *a);
    if (want == 0 || want > full || (CarriesHostDrive(k, number) && want <= before))
        return c.Fail(FW_COMMON_ERROR, want);
    a->background.sizeLimit = want == full ? 0 : want;
    if (quiet && want > before) StartArrayExpand(c.machine, k, number, a->background.sizeLimit, c.now);
    c.changed = true;
}

// The components join at once; the array keeps its old size until the expansion ends.
void Migrate(FirmwareCall& c, ArrayDrive& a, uint8_t level, const std::vector<uint8_t>& added, uint8_t host) {
    a.background.sizeLimit = ArrayCapacity(c.controller, a);
    a.level = level;
    a.components.insert(a.components.end(), added.begin(), added.end());
    a.background.newHostDrive = host;
    StartArrayExpand(c.machine, c.controller, static_cast<int>(c.parameter), 0, c.now);
    c.changed = true;
}

// The 324-byte record: byte 0 the new level, added drives as {u32 array word, byte drive
// number, 3 bytes 0} entries from byte 40 with their count at 316, the name at 24, u16 at
// 36 the host drive to create over the added room (0xFFFF none). Levels 0, 4 and 5 only (RAID-10 has its
// own migrations); a parity level keeps at least three components.
void MigrateWithDrives(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a || !Quiet(c, *a)) return;
    const uint8_t level = Get8(c.data, array_record::LevelAt);
    if (a->level == 10 || (level != 0 && level != 4 && level != 5)) return (void)Refuse(c);
    if (a->level == 0 && level != 0) return (void)Refuse(c);  // from level 0 through its own request
    auto added = AddedDrives(c);
    if (!added) return;
    if (a->components.size() + a->hotFix.size() + added->size() > MaxArrayComponents)
        return c.Fail(FW_COMMON_ERROR, static_cast<uint32_t>(added->size()));
    if (level == 0 && a->level != 0) return (void)Refuse(c);  // to level 0 through its own request
    if (added->empty() && level == a->level) return (void)Refuse(c);
    const uint16_t wanted = Get16(c.data, array_change::NewHostDriveAt);
    if (wanted != 0xFFFF && (wanted > 254 || c.controller.hostDrives.count(wanted)))
        return c.Fail(FW_COMMON_ERROR, wanted);
    const uint8_t host = wanted == 0xFFFF ? 0xFF : static_cast<uint8_t>(wanted);
    a->name = TextAt(c.data, array_record::NameAt, array_record::NameBytes).empty()
                  ? a->name
                  : TextAt(c.data, array_record::NameAt, array_record::NameBytes);
    Migrate(c, *a, level, *added, host);
}

// Level 0 to 4 or 5: the array record with the new level and the drive that takes the
// parity appended to its components (drive number at byte 0 of each entry, the count at
// 316 one more than the array has). The parity is built once the expansion ends.
void MigrateFromLevel0(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a || !Quiet(c, *a)) return;
    const uint8_t level = Get8(c.data, array_record::LevelAt);
    if (a->level != 0 || (level != 4 && level != 5)) return (void)Refuse(c);
    const uint16_t count = Get16(c.data, array_record::EntryCountAt);
    if (count != a->components.size() + 1 || count > MaxArrayComponents) return c.Fail(FW_COMMON_ERROR, count);
    for (size_t i = 0; i < a->components.size(); ++i)
        if (Get8(c.data, array_record::EntriesAt + array_record::EntryBytes * i) != a->components[i])
            return c.Fail(FW_COMMON_ERROR, Get8(c.data, array_record::EntriesAt + array_record::EntryBytes * i));
    const uint8_t added = Get8(c.data, array_record::EntriesAt + array_record::EntryBytes * a->components.size());
    if (!FreeDrive(c.controller, added) || SizeOf(c.controller, added) < PerComponent(c.controller, *a))
        return c.Fail(FW_COMMON_ERROR, added);
    Migrate(c, *a, level, {added}, 0xFF);
    a->background.buildAfterExpand = true;
}

// Level 4 or 5 to 0: the parity component leaves the array at once and stays a free
// logical drive; the data stays where it is.
void MigrateToLevel0(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.parameter);
    if (!a || !Quiet(c, *a)) return;
    if (!HasParity(*a)) return (void)Refuse(c);
    const uint32_t size = ArrayCapacity(c.controller, *a);
    a->components.pop_back();
    while (!a->hotFix.empty()) DropHotFix(*a, a->hotFix.back());  // nothing left to stand in for
    a->level = 0;
    a->background.sizeLimit = size;
    StartArrayExpand(c.machine, c.controller, static_cast<int>(c.parameter), 0, c.now);
    c.changed = true;
}

// RAID-10 to RAID-0, the array in the address word: each RAID-1 component keeps its
// master; the other members leave as drives of their own.
void MigrateMirrorsToLevel0(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.address);
    if (!a) return;
    Controller& k = c.controller;
    const int number = static_cast<int>(c.address);
    if (a->level != 10 || a->state != ArrayReady || ArrayBusy(k, number)) return (void)Refuse(c);
    for (uint8_t master : a->components) {
        auto it = k.logicalDrives.find(master);
        for (size_t steps = 0; it != k.logicalDrives.end() && steps <= k.logicalDrives.size(); ++steps) {
            const uint16_t next = it->second.next;
            it->second.next = 0xFFFF;
            it->second.chainCount = 1;
            it = next == 0xFFFF ? k.logicalDrives.end() : k.logicalDrives.find(next);
        }
    }
    a->level = 0;
    StartArrayExpand(c.machine, k, number, a->background.sizeLimit, c.now);  // the size it uses stays
    c.changed = true;
}

// Level 0 to RAID-10, the array in the address word: every component must already be a
// working RAID-1 drive (mirrors are added before the migration), so the data stays where it is
// and only the array's layout changes over the expansion; the capacity does not change.
void MigrateLevel0ToMirrors(FirmwareCall& c) {
    ArrayDrive* a = ArrayNamed(c, c.address);
    if (!a) return;
    Controller& k = c.controller;
    const int number = static_cast<int>(c.address);
    if (!(k.raidFlags & kRaidFlag10) || a->level != 0 || a->state != ArrayReady || ArrayBusy(k, number))
        return (void)Refuse(c);
    for (uint8_t master : a->components)
        if (!IsMirrorMaster(k, master) || !MirrorWorks(k, master)) return (void)Refuse(c);
    a->level = 10;
    StartArrayExpand(c.machine, k, number, a->background.sizeLimit, c.now);
    c.changed = true;
}

constexpr FirmwareHandler kArrayHandlers[] = {
    {.subOpcode = 0x60,
     .name = "add pool hot fix drive",
     .minLength = 8,
     .maxLength = kAnyLength,
     .address = kAny,
     .run = AddPoolHotFix},
    {.subOpcode = 0x61,
     .name = "remove pool hot fix drive",
     .minLength = 8,
     .maxLength = kAnyLength,
     .address = kAny,
     .run = RemovePoolHotFix},
    {.subOpcode = 0x10000011,
     .name = "remove array drive",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .run = RemoveArray},
    {.subOpcode = 0x10000013,
     .name = "write array drive name",
     .minLength = 8,
     .maxLength = 8,
     .address = kAny,
     .run = WriteName},
    {.subOpcode = 0x10000015,
     .name = "add array hot fix drive",
     .minLength = 8,
     .maxLength = kAnyLength,
     .address = kAny,
     .run = AddArrayHotFix},
    {.subOpcode = 0x10000016,
     .name = "remove array hot fix drive",
     .minLength = 8,
     .maxLength = kAnyLength,
     .address = kAny,
     .run = RemoveArrayHotFix},
    {.subOpcode = 0x10000018,
     .name = "replace array component",
     .minLength = 16,
     .maxLength = 16,
     .address = kAny,
     .run = ReplaceComponent},
    {.subOpcode = 0x10000028,
     .name = "write array drive record",
     .minLength = 324,
     .maxLength = 324,
     .address = kAny,
     .run = WriteArrayRecord},
    {.subOpcode = 0x1000002A,
     .name = "migrate array drive",
     .minLength = 324,
     .maxLength = 324,
     .address = kAny,
     .minFirmware = 19,
     .run = MigrateWithDrives},
    {.subOpcode = 0x1000002D,
     .name = "grow array drive",
     .minLength = 4,
     .maxLength = 4,
     .address = kAny,
     .minFirmware = 19,
     .run = Grow},
    {.subOpcode = 0x1000002E,
     .name = "migrate array drive from level 0",
     .minLength = 324,
     .maxLength = 324,
     .address = kAny,
     .minFirmware = 19,
     .run = MigrateFromLevel0},
    {.subOpcode = 0x1000002F,
     .name = "migrate array drive to level 0",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .minFirmware = 19,
     .run = MigrateToLevel0},
    {.subOpcode = 0x10000031,
     .name = "migrate level 10 to level 0",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .minFirmware = 19,
     .run = MigrateMirrorsToLevel0},
    {.subOpcode = 0x10000030,
     .name = "migrate level 0 to level 10",
     .minLength = 0,
     .maxLength = 0,
     .address = kAny,
     .minFirmware = 19,
     .run = MigrateLevel0ToMirrors},
};

}  // namespace

std::span<const FirmwareHandler> ArrayHandlers() { return kArrayHandlers; }

}  // namespace sim
