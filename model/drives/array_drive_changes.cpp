// Array drive operations that change the configuration: online expansion and level
// migration, the state patch, hot fix drives, component replacement, removal, the host drive
// over the array and the enclosure slots of its disks. Steps that belong to a component (its
// removal, its own host drive, its devices' patch) are the logical drive's operations.
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/drives/array_drive.h"
#include "model/drives/array_drive_host_drives.h"
#include "model/drives/drive_change_support.h"

namespace model {

namespace {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;

constexpr uint32_t kExpandUnit = 2048;  // sectors; growth below a whole unit is none
constexpr size_t kHotFixListEntries = 35;
constexpr size_t kPrivateHotFixMax = kHotFixListEntries - 1;  // room for the end entry

bool Redundant(uint8_t level) { return level == 4 || level == 5 || level == 10; }

// One 8-byte entry of a hot fix, replace or migration list: u32 array word, drive number,
// state byte.
void PutEntry(std::span<uint8_t> list, size_t entry, uint32_t arrayWord, uint8_t drive, uint8_t state) {
    const size_t at = entry * ARRAY_COMPONENT_SIZE;
    ctrlaccess::PutU32(list, at, arrayWord);
    list[at + 4] = drive;
    list[at + 5] = state;
}

// A private hot fix list: the entries, then end entries {0, 0xFF, 0xFF} to its end.
std::vector<uint8_t> PrivateList(uint32_t arrayWord, const std::vector<uint8_t>& drives) {
    std::vector<uint8_t> list(kHotFixListEntries * ARRAY_COMPONENT_SIZE, 0);
    for (size_t i = 0; i < kHotFixListEntries; ++i) {
        if (i < drives.size()) {
            PutEntry(list, i, arrayWord, drives[i], 0);
        } else {
            PutEntry(list, i, 0, ARRAY_END_ENTRY, ARRAY_END_ENTRY);
        }
    }
    return list;
}

}  // namespace

// ---- expansion and level migration ----

bool CArrayDrive::Expand(ProgressRecord& p) {
    const bool checkOnly = (p.mode & PROGRESS_CHECK_ONLY) != 0;
    const int32_t action = p.mode & 0x7F;
    if (action == PROGRESS_POLL && !checkOnly) return PollExpansion(p);
    const int32_t target = p.percent;
    if (action != PROGRESS_START || (target != 0 && target != 4 && target != 5 && target != 10)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    if (checkOnly) return CanExpand(target, p);
    if (controller == nullptr || !SelectedDrivesExist()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const uint8_t level = record.level();
    bool started = false;
    if (level == 0 && target == 10) {
        started = MigrateToRaid10(p);
    } else if (level == 0 && target != 0) {
        started = MigrateOntoNewComponent(p, static_cast<uint8_t>(target));
    } else if (target == 0 && level != 0) {
        started = MigrateToRaid0(p);
    } else if (!selected.empty() || target != level) {
        started = MigrateLevel(p, static_cast<uint8_t>(target));
    } else {
        started = GrowCapacity(p);
    }
    if (!started) return false;
    const bool ok = Refresh();
    p.state = record.state();
    return ok;
}

bool CArrayDrive::PollExpansion(ProgressRecord& p) {
    // The agent polls from its request thread while the controller's monitor may run.
    const uint8_t minor = FirmwareMinorUnderLock(OwnerUnderLock(*this));
    const ArrayRecord now = LockedRecord();
    if (!CanPollExpansion(minor) || (now.arrayFlags() & ARRAY_FLAG_EXPANDING) == 0) {
        SetLockedStatus(AbsResult(ABS_ALREADY_ACTIVE));
        return false;
    }
    if (now.expandPhase() < 1 || now.expandPhase() > 3) {
        SetLockedStatus(AbsResult(ABS_EXPANSION_ABORTED));
        return false;
    }
    std::array<uint8_t, ProgressAnswer::kSize> answer{};
    const ResultCode rc = ctrlaccess::ReadArrayOp2B(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, answer);
    p.percent = rc == RESULT_OK ? answer[ProgressAnswer::kPercentAt] : 100;
    const bool ok = Refresh();
    p.state = LockedRecord().state();
    return ok;
}

// A growth at the same level also leaves the capacity it can reach in the record's word 3,
// so that the record can start that growth.
bool CArrayDrive::CanExpand(int32_t target, ProgressRecord& p) {
    status = RESULT_OK;
    if (target != record.level() || !selected.empty()) return true;
    std::array<uint8_t, VALUE_BLOCK_SIZE> reachable{};
    status = ctrlaccess::ReadArrayOp2C(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, reachable);
    if (status != RESULT_OK) return false;
    const uint32_t capacity = ctrlaccess::GetU32(reachable, VALUE_BLOCK_WORD_AT);
    p.word = static_cast<int32_t>(capacity);
    return capacity / kExpandUnit > record.capacity() / kExpandUnit;
}

bool CArrayDrive::SelectedDrivesExist() const {
    return std::all_of(selected.begin(), selected.end(), [&](int32_t li) {
        return li >= 0 && static_cast<size_t>(li) < controller->logicalDrives.size();
    });
}

bool CArrayDrive::MigrateToRaid10(ProgressRecord& p) {
    status = ctrlaccess::RunArrayOp30(WireNumber(controllerNumber), number);
    if (status != RESULT_OK) return false;
    p.percent = 0;
    return true;
}

bool CArrayDrive::MigrateOntoNewComponent(ProgressRecord& p, uint8_t target) {
    // The new component is the first selected drive; without one there is nothing to migrate
    // onto. Its host drive goes first: the firmware takes no drive that still carries one into
    // an array.
    if (selected.empty()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const CLogicalDrive& added = controller->logicalDrives[static_cast<size_t>(selected.front())];
    status = RemoveHostDrivesOn(*controller, added.number, false);
    if (status != RESULT_OK) return false;
    const size_t n = record.Components();
    if (n >= ARRAY_MAX_COMPONENTS) {
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    ArrayRecord migrated = record;
    migrated.setLevel(target);
    migrated.SetComponent(n, static_cast<uint8_t>(added.number), 0, record.arrayWord());
    migrated.SetEndEntry(n + 1);
    migrated.setComponentCount(static_cast<uint16_t>(n + 1));
    status = ctrlaccess::WriteArrayOp2E(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, migrated.Span());
    if (status != RESULT_OK) return false;
    p.percent = 0;
    return true;
}

bool CArrayDrive::MigrateToRaid0(ProgressRecord& p) {
    CController& ctl = *controller;
    const auto c = WireNumber(controllerNumber);
    const uint8_t level = record.level();
    // The drives the migration frees are the components the array no longer lists
    // afterwards; they are removed, as they held only parity or spare data.
    std::vector<uint8_t> before;
    for (size_t i = 0; i < record.Components(); ++i) before.push_back(record.ComponentNumber(i));
    status =
        level == 10 ? ctrlaccess::RunArrayOp31(c, number) : ctrlaccess::RunArrayOp2F(c, number, ADDRESS_CONTROLLER);
    if (status != RESULT_OK) return false;
    if (level != 10) {
        if (!Refresh()) return false;
        for (const uint8_t drive : before) {
            bool kept = false;
            for (size_t i = 0; i < record.Components(); ++i) kept = kept || record.ComponentNumber(i) == drive;
            if (kept) continue;
            status = RemoveLogicalDriveConfiguration(ctl, drive);
            if (status != RESULT_OK) return false;
        }
    }
    if (ctl.mirrorDrives.empty() && ctl.arrayDrives.size() == 1 && !ctl.ReleasePoolHotFixDrives(false)) {
        status = ctl.status;
        return false;
    }
    p.percent = 100;
    return true;
}

bool CArrayDrive::MigrateLevel(ProgressRecord& p, uint8_t target) {
    CController& ctl = *controller;
    ArrayRecord migration;
    migration.setLevel(target);
    migration.setArrayWord(record.arrayWord());
    migration.setNameField(record.nameField());
    if (selected.size() > ARRAY_MAX_COMPONENTS) {
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    uint16_t hostNumber = NO_DRIVE_NUMBER;
    if (!selected.empty()) {
        hostNumber = ctl.PickDriveGroup(NO_DRIVE_NUMBER);
        if (hostNumber == NO_DRIVE_NUMBER) {
            status = AbsResult(ABS_NO_FREE_SPACE);
            return false;
        }
    }
    for (size_t i = 0; i < selected.size(); ++i) {
        const CLogicalDrive& d = ctl.logicalDrives[static_cast<size_t>(selected[i])];
        status = RemoveHostDrivesOn(ctl, d.number, false);
        if (status != RESULT_OK) return false;
        // The migration record lists its drives as list entries, not as components.
        PutEntry(migration.Span().subspan(ARRAY_COMPONENTS_AT), i, record.arrayWord(), static_cast<uint8_t>(d.number),
                 0);
    }
    migration.setMigrationHostNumber(hostNumber);
    migration.setComponentCount(static_cast<uint16_t>(selected.size()));
    status = ctrlaccess::WriteArrayOp2A(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, migration.Span());
    if (status != RESULT_OK) return false;
    p.percent = 0;
    return true;
}

bool CArrayDrive::GrowCapacity(ProgressRecord& p) {
    const auto capacity = static_cast<uint32_t>(p.word);
    if (capacity <= record.capacity()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    std::array<uint8_t, VALUE_BLOCK_SIZE> value = ValueBlock(capacity);
    status = ctrlaccess::WriteArrayOp2D(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, value);
    if (status != RESULT_OK) return false;
    if (!controller->builders.empty() && !AddGrowthHostDrive(capacity)) return false;
    p.percent = 100;
    return true;
}

bool CArrayDrive::AddGrowthHostDrive(uint32_t capacity) {
    // The host drive list of the array again, with one more entry over the growth.
    CController& ctl = *controller;
    const uint16_t hostNumber = ctl.PickDriveGroup(NO_DRIVE_NUMBER);
    if (hostNumber == NO_DRIVE_NUMBER) {
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    std::vector<const CHostDrive*> on;
    for (const int32_t hi : hostDrives)
        if (hi >= 0 && static_cast<size_t>(hi) < ctl.hostDrives.size())
            on.push_back(&ctl.hostDrives[static_cast<size_t>(hi)]);
    std::vector<uint8_t> list(HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * (on.size() + 1), 0);
    const DriveGeometry g = ComputeGeometry(capacity);
    ctrlaccess::PutU32(list, HOST_LIST_COUNT_AT, static_cast<uint32_t>(on.size() + 1));
    ctrlaccess::PutU32(list, HOST_LIST_ENTRY_WORD_AT, HOST_LIST_ENTRY_WORD);
    list[HOST_LIST_HEADS_AT] = g.heads;
    list[HOST_LIST_SECTORS_AT] = g.sectors;
    if (!on.empty()) {
        list[HOST_LIST_CLUSTER_TYPE_AT] = on.front()->clusterType;
        ctrlaccess::PutU32(list, HOST_LIST_OWNER_WORD_AT, static_cast<uint32_t>(on.front()->ownerWord));
    }
    size_t at = HOST_LIST_HEAD_SIZE;
    for (const CHostDrive* h : on) {
        std::copy(h->entry.bytes.begin(), h->entry.bytes.end(), list.begin() + static_cast<ptrdiff_t>(at));
        at += HOST_LIST_ENTRY_SIZE;
    }
    HostDriveEntry grown;
    grown.setName(record.name());
    grown.setSize(capacity - record.capacity());
    grown.setHostNumber(static_cast<uint8_t>(hostNumber));
    grown.setBaseNumber(static_cast<uint8_t>(number));
    grown.setStart(record.capacity());
    std::copy(grown.bytes.begin(), grown.bytes.end(), list.begin() + static_cast<ptrdiff_t>(at));
    status = ctrlaccess::WriteHostDriveList(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, list);
    return status == RESULT_OK;
}

// ---- state patch ----

bool CArrayDrive::PatchState(const PatchRequest& request) {
    if ((request.mode & 0x7F) != 1 || request.newState < 0 || request.newState > 0xFF) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const bool checkOnly = (request.mode & PROGRESS_CHECK_ONLY) != 0;
    int32_t unpatched = 0;
    for (const int32_t li : logicalIndices) {
        const bool exists =
            controller != nullptr && li >= 0 && static_cast<size_t>(li) < controller->logicalDrives.size();
        if (!exists || controller->logicalDrives[static_cast<size_t>(li)].IsMissing() ||
            !controller->logicalDrives[static_cast<size_t>(li)].PatchDevices())
            ++unpatched;
    }
    bool componentStateSet = false;
    for (size_t i = 0; i < record.Components(); ++i)
        componentStateSet = componentStateSet || record.ComponentState(i) != 0;

    const uint8_t from = record.state();
    const auto to = static_cast<uint8_t>(request.newState);
    const bool redundant = Redundant(record.level());
    bool allowed = false;
    if (unpatched == 1) {
        allowed = redundant && from == ARRAY_STATE_PATCH && to == ARRAY_STATE_FAIL;
    } else if (unpatched == 0 && redundant) {
        allowed = (from == ARRAY_STATE_FAIL && to == ARRAY_STATE_REBUILD) ||
                  (from == ARRAY_STATE_PATCH && to == ARRAY_STATE_IDLE) ||
                  (from == ARRAY_STATE_IDLE && to == ARRAY_STATE_IDLE && componentStateSet);
    } else if (unpatched == 0) {
        allowed = from == ARRAY_STATE_PATCH && to == ARRAY_STATE_READY;
    }
    if (!allowed) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    status = RESULT_OK;
    if (checkOnly) return true;
    ArrayRecord patched = record;
    patched.setState(to);
    status = ctrlaccess::WriteArrayDriveInfo(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, patched.Span());
    if (status != RESULT_OK) return false;
    return Refresh();
}

// ---- hot fix drives ----

bool CArrayDrive::AddHotFix(bool pool, bool rescan) {
    if (controller == nullptr || selected.empty()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& ctl = *controller;
    const auto c = WireNumber(controllerNumber);
    std::vector<const CLogicalDrive*> chosen;
    for (const int32_t li : selected) {
        if (li < 0 || static_cast<size_t>(li) >= ctl.logicalDrives.size()) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        chosen.push_back(&ctl.logicalDrives[static_cast<size_t>(li)]);
    }
    // A list of more drives than a private list holds goes out as a pool list.
    const bool asPool = pool || chosen.size() > kPrivateHotFixMax;
    if (!pool && asPool) {
        // Asked for private drives, the caller would silently get pool drives: refuse.
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    if (!asPool) {
        // A private hot fix drive must be able to stand in for any one component.
        uint32_t divisor = record.dataCount();
        if (record.level() == 5 && divisor > 1) --divisor;
        if (divisor == 0) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        const uint32_t perComponent = record.capacity() / divisor;
        for (const CLogicalDrive* d : chosen)
            if (d->record.capacity() < perComponent) {
                status = AbsResult(ABS_CAPACITY_TOO_LOW);
                return false;
            }
    }
    for (const CLogicalDrive* d : chosen) {
        status = RemoveHostDrivesOn(ctl, d->number, false);
        if (status != RESULT_OK) return false;
    }
    if (asPool) {
        std::vector<uint8_t> list((chosen.size() + 1) * POOL_ENTRY_SIZE, 0);
        for (size_t i = 0; i < chosen.size(); ++i)
            ctrlaccess::PutU32(list, i * POOL_ENTRY_SIZE + POOL_ENTRY_DRIVE_AT, chosen[i]->number);
        ctrlaccess::PutU32(list, chosen.size() * POOL_ENTRY_SIZE + POOL_ENTRY_DRIVE_AT, POOL_LIST_END);
        status = ctrlaccess::AddPoolHotFix(c, list);
        if (status != RESULT_OK) return false;
        status = ctrlaccess::EnableArrayHotFixAccess(c, number, ADDRESS_CONTROLLER);
        if (status != RESULT_OK) return false;
    } else {
        std::vector<uint8_t> drives;
        for (const CLogicalDrive* d : chosen) drives.push_back(static_cast<uint8_t>(d->number));
        std::vector<uint8_t> list = PrivateList(record.arrayWord(), drives);
        status = ctrlaccess::AddArrayHotFix(c, number, list);
        if (status != RESULT_OK) return false;
    }
    // The rescan rebuilds the controller's arrays, this object among them: nothing of it is
    // touched after it, and a failed rescan is found in the controller's status.
    if (rescan) return RescanAfterChange(ctl, false) == RESULT_OK;
    return true;
}

bool CArrayDrive::RemoveHotFix(int32_t logicalIndex, bool remove, bool rescan) {
    if (controller == nullptr || logicalIndex < 0 ||
        static_cast<size_t>(logicalIndex) >= controller->logicalDrives.size()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& ctl = *controller;
    const auto c = WireNumber(controllerNumber);
    CLogicalDrive& d = ctl.logicalDrives[static_cast<size_t>(logicalIndex)];
    const uint16_t drive = d.number;
    const uint8_t minor = FirmwareMinor(ctl);
    if (d.IsPoolHotFix()) {
        std::array<uint8_t, 2 * POOL_ENTRY_SIZE> list{};
        ctrlaccess::PutU32(list, POOL_ENTRY_DRIVE_AT, drive);
        ctrlaccess::PutU32(list, POOL_ENTRY_SIZE + POOL_ENTRY_DRIVE_AT, POOL_LIST_END);
        status = ctrlaccess::RemovePoolHotFix(c, list);
    } else {
        std::vector<uint8_t> list = PrivateList(record.arrayWord(), {static_cast<uint8_t>(drive)});
        status = ctrlaccess::RemoveArrayHotFix(c, number, list);
    }
    if (status != RESULT_OK) return false;
    if (remove) {
        status = RemoveLogicalDriveConfiguration(ctl, drive);
    } else if (HasHostDriveLists(minor) && !ctl.builders.empty()) {
        const uint16_t hostNumber = ctl.PickDriveGroup(drive);
        status = hostNumber == NO_DRIVE_NUMBER        ? AbsResult(ABS_NO_FREE_SPACE)
                 : d.CreateWholeHostDrive(hostNumber) ? RESULT_OK
                                                      : d.status;
    }
    if (status != RESULT_OK) return false;
    // The rescan rebuilds the controller's arrays, this object among them: nothing of it is
    // touched after it, and a failed rescan is found in the controller's status.
    if (rescan) return RescanAfterChange(ctl, false) == RESULT_OK;
    return true;
}

// ---- component replacement and removal ----

bool CArrayDrive::ReplaceComponent(int32_t position, int32_t logicalIndex, bool rescan) {
    if (controller == nullptr || position < 0 || static_cast<size_t>(position) >= record.Components() ||
        logicalIndex < 0 || static_cast<size_t>(logicalIndex) >= controller->logicalDrives.size()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& ctl = *controller;
    const auto c = WireNumber(controllerNumber);
    const CLogicalDrive& fresh = ctl.logicalDrives[static_cast<size_t>(logicalIndex)];
    // The new drive's own host drive goes before it joins the array, not after.
    const bool isComponent =
        std::find(logicalIndices.begin(), logicalIndices.end(), logicalIndex) != logicalIndices.end();
    if (!fresh.IsPoolHotFix() && !isComponent) {
        status = RemoveHostDrivesOn(ctl, fresh.number, false);
        if (status != RESULT_OK) return false;
    }
    std::array<uint8_t, 16> request{};
    const auto at = static_cast<size_t>(position);
    PutEntry(request, 0, record.arrayWord(), record.ComponentNumber(at), record.ComponentState(at));
    PutEntry(request, 1, record.arrayWord(), static_cast<uint8_t>(fresh.number), 0);
    status = ctrlaccess::ReplaceArrayComponent(c, number, ADDRESS_CONTROLLER, request);
    if (status != RESULT_OK) return false;
    // The rescan rebuilds the controller's arrays, this object among them: nothing of it is
    // touched after it, and a failed rescan is found in the controller's status.
    if (rescan) return RescanAfterChange(ctl, false) == RESULT_OK;
    return true;
}

bool CArrayDrive::Remove(bool removeComponents, bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& ctl = *controller;
    const auto c = WireNumber(controllerNumber);
    const uint8_t minor = FirmwareMinor(ctl);
    std::vector<CLogicalDrive*> components;
    for (const int32_t li : logicalIndices) {
        if (li < 0 || static_cast<size_t>(li) >= ctl.logicalDrives.size()) continue;
        CLogicalDrive& d = ctl.logicalDrives[static_cast<size_t>(li)];
        if (d.IsMissing()) continue;
        // A RAID-1 component is removed through its RAID-1 drive: it must be one this
        // controller lists.
        if (removeComponents && d.mirrorIndex >= 0 && static_cast<size_t>(d.mirrorIndex) >= ctl.mirrorDrives.size()) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        components.push_back(&d);
    }
    // The pool hot fix drives go back when no RAID-1 drive is left and this was the only
    // array: RAID-1 components left standing keep them.
    const bool lastRedundancy =
        ctl.arrayDrives.size() == 1 &&
        (ctl.mirrorDrives.empty() ||
         (removeComponents && std::all_of(ctl.mirrorDrives.begin(), ctl.mirrorDrives.end(), [&](const CMirrorDrive& m) {
              return m.arrayIndex >= 0 && &ctl.arrayDrives[static_cast<size_t>(m.arrayIndex)] == this;
          })));

    // The host drives on the array go first (from x.19), by the numbers the scan found.
    status = RemoveHostDrivesOn(ctl, number);
    if (status != RESULT_OK) return false;
    status = ctrlaccess::RemoveArrayDrive(c, number, ADDRESS_CONTROLLER);
    if (status != RESULT_OK) return false;
    // Each component's new host drive has the component's number unless another drive's
    // host drive has it; the array's own host drives are gone by now.
    std::vector<int32_t> freed;
    for (const int32_t hi : hostDrives)
        if (hi >= 0 && static_cast<size_t>(hi) < ctl.hostDrives.size())
            freed.push_back(ctl.hostDrives[static_cast<size_t>(hi)].number);
    std::set<int32_t> given;
    for (CLogicalDrive* d : components) {
        if (removeComponents && d->mirrorIndex >= 0) {
            CMirrorDrive& mirror = ctl.mirrorDrives[static_cast<size_t>(d->mirrorIndex)];
            const bool removed = mirror.RemoveComponent(true, false, -1);
            status = removed ? RESULT_OK : mirror.status;
        } else if (removeComponents) {
            status = RemoveLogicalDriveConfiguration(ctl, d->number);
        } else if (HasHostDriveLists(minor)) {
            const uint16_t hostNumber = LeavingDriveHostNumber(ctl, d->number, freed, given);
            if (hostNumber == NO_DRIVE_NUMBER) {
                status = AbsResult(ABS_NO_FREE_SPACE);
                return false;
            }
            given.insert(hostNumber);
            status = d->CreateWholeHostDrive(hostNumber) ? RESULT_OK : d->status;
        }
        if (status != RESULT_OK) return false;
    }
    if (lastRedundancy && !ctl.ReleasePoolHotFixDrives(false)) {
        status = ctl.status;
        return false;
    }
    status = RESULT_OK;
    // As above: this object does not outlive the scan.
    if (rescan) return RescanAfterChange(ctl, true) == RESULT_OK;
    return true;
}

// ---- host drive and enclosure slots ----

bool CArrayDrive::CreateHostDrive(int32_t hostNumber) {
    if (controller == nullptr || hostNumber < 0 || hostNumber > 0xFF) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& ctl = *controller;
    const uint32_t reserve = HostDriveReserve(ctl, HasOldDiskFormat());
    if (reserve >= record.capacity()) {
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    const uint8_t cluster = NewHostDriveClusterByte(ctl);
    const uint32_t size = record.capacity() - reserve;
    std::vector<uint8_t> list = HostDriveListOf(record.name(), size, reserve, size, static_cast<uint8_t>(hostNumber),
                                                static_cast<uint8_t>(number), cluster);
    status = ctrlaccess::WriteHostDriveList(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, list);
    if (status != RESULT_OK) return false;

    HostDriveSetup setup;
    std::copy(list.begin() + HOST_LIST_HEAD_SIZE, list.end(), setup.entry.bytes.begin());
    setup.entry.setBaseNumber(static_cast<uint8_t>(number));
    const DriveGeometry g = ComputeGeometry(size);
    setup.heads = g.heads;
    setup.sectors = g.sectors;
    setup.cylinders = g.cylinders;
    setup.clusterType = cluster;
    setup.baseKind = HOST_BASE_ARRAY;
    Editable(ctl.hostDrives).emplace_back(controllerNumber, setup, &ctl);
    hostDrives.push_back(static_cast<int32_t>(ctl.hostDrives.size()) - 1);
    return true;
}

}  // namespace model
