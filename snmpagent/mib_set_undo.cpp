/*
 * Remembers what objects held before they are written, so that a group of writes can be taken back
 * when one fails. Save must run before each write and adds one entry for it. After a failed write,
 * SettleLast drops the newest entry if the object turns out unchanged, and RestoreAll then writes
 * the remaining entries back and empties the list. Values are read and restored through the same
 * Walk that serves names, except device transfer settings, which are restored as a whole set.
 */
#include "snmpagent/mib_set_undo.h"

#include "model/controller/child_index.h"
#include "model/devices/device_sync_rate.h"
#include "model/host.h"
#include "snmpagent/mib_access.h"

#include <algorithm>

namespace snmpagent {

namespace {

// Controller columns 19 to 23 reset statistics: a reset cannot be taken back.
constexpr uint32_t kFirstResetColumn = 19, kLastResetColumn = 23;
// Device columns 17 to 21: rate index, disconnect, SCSI level, caches, tagged queues.
constexpr uint32_t kFirstTransferColumn = 17, kLastTransferColumn = 21;
// Array column 19 starts or aborts a parity verify, or recalculates parity.
constexpr uint32_t kParityCommandColumn = 19;

// The controller's lock covers only the lookup, so the caller can lock the device or call its
// setter afterwards. Null comes back when the host, the controller or the row is not there.
model::CDevice* DeviceOf(CControllerMib& mib, const CControllerMib::Candidate& c) {
    model::CController* k = mib.host ? model::ChildAt(mib.host->controllers, c.controller) : nullptr;
    if (!k) return nullptr;
    auto lock = k->ReadLock();
    return model::ChildAt(k->devices, c.row);
}

bool IsTransferColumn(const CControllerMib::Candidate& c) {
    return c.group == MIB_GROUP_DEVICES && c.column >= kFirstTransferColumn && c.column <= kLastTransferColumn;
}

bool IsResetColumn(const CControllerMib::Candidate& c) {
    return c.group == MIB_GROUP_CONTROLLERS && c.column >= kFirstResetColumn && c.column <= kLastResetColumn;
}

// Compares all fields whatever the type, so a value that comes back with another type counts as
// changed.
bool SameValue(const CMibValue& a, const CMibValue& b) {
    return a.type == b.type && a.intValue == b.intValue && a.uintValue == b.uintValue && a.string == b.string &&
           a.oid.Compare(b.oid) == 0;
}

}  // namespace

bool StartsAction(CControllerMib& mib, const CMibOid& name) {
    CControllerMib::Candidate c;
    // FindCandidate may come back with another name, so its result counts only when the name is
    // exactly the one asked for.
    if (!mib.FindCandidate(name, false, c) || c.name.Compare(name) != 0) return false;
    return IsResetColumn(c) || (c.group == MIB_GROUP_ARRAY_DRIVES && c.column == kParityCommandColumn);
}

// Adds an entry even when the name is not found or cannot be restored. That keeps the last entry
// tied to the latest write, and lets RestoreAll report that not everything was put back.
void MibSetUndo::Save(CControllerMib& mib, const CMibOid& name) {
    Earlier e;
    e.name = name;
    CControllerMib::Candidate c;
    const bool found = mib.FindCandidate(name, false, c) && c.name.Compare(name) == 0;
    if (found) {
        // Also what a failed write is compared with, whether or not it can be put back.
        e.controller = c.controller;
        // Walk gets a copy so that the saved name stays as it was asked for.
        CMibOid read = name;
        e.readable = mib.Walk(read, e.value, MIB_KIND_GET, MIB_PHASE_DO) == MIB_NO_ERROR;
    }
    if (!found || IsResetColumn(c) || (c.group == MIB_GROUP_ARRAY_DRIVES && c.column == kParityCommandColumn)) {
        e.restorable = false;
    } else if (IsTransferColumn(c)) {
        // The whole parameter set is kept instead of the one column, because SetParameters takes
        // all the settings together.
        model::CDevice* d = DeviceOf(mib, c);
        if (!d || !d->controller) {
            e.restorable = false;
        } else {
            const uint8_t minor = model::FirmwareMinorUnderLock(*d->controller);
            auto lock = d->ReadLock();
            e.deviceSettings = true;
            e.settings = model::CurrentParameterInput(d->params, minor);
        }
    } else {
        e.restorable = e.readable;
    }
    saved_.push_back(std::move(e));
}

void MibSetUndo::Rescan(CControllerMib& mib, int32_t index) {
    model::CController* k = mib.host ? model::ChildAt(mib.host->controllers, index) : nullptr;
    if (!k) return;
    // The description too (the cache switches): a write's failed read-back leaves it as far
    // as that read got.
    const bool described = k->Refresh();
    // Rescan stands first in the condition so that it runs even when the refresh failed; a failure
    // of either leads to the check for a lost controller.
    if (!k->Rescan() || !described) mib.NoteIfLost(*k);
}

void MibSetUndo::SettleLast(CControllerMib& mib) {
    if (saved_.empty()) return;
    const Earlier& last = saved_.back();
    // Without an earlier value there is nothing to compare with, so the failed write's entry is
    // dropped.
    if (last.controller < 0 || !last.readable) {
        saved_.pop_back();
        return;
    }
    Rescan(mib, last.controller);
    CMibOid name = last.name;
    CMibValue now;
    const bool read = mib.Walk(name, now, MIB_KIND_GET, MIB_PHASE_DO) == MIB_NO_ERROR;
    // An entry whose object has changed, or can no longer be read, stays for RestoreAll to deal
    // with.
    if (read && SameValue(now, last.value)) saved_.pop_back();
}

bool MibSetUndo::RestoreAll(CControllerMib& mib) {
    bool all = true;
    // Newest first, so an object written twice ends at its oldest value: after 1, 2, 3 the entries
    // hold 1 and 2, and going backwards writes 2 and then 1. A failure does not stop the loop, so
    // as much as possible is put back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (!it->restorable) {
            all = false;
            continue;
        }
        if (it->deviceSettings) {
            // Found again by name: an earlier write may have rescanned and rebuilt the devices.
            CControllerMib::Candidate c;
            model::CDevice* d = nullptr;
            if (mib.FindCandidate(it->name, false, c) && c.name.Compare(it->name) == 0) d = DeviceOf(mib, c);
            if (!d || !d->SetParameters(it->settings)) all = false;
            continue;
        }
        CMibOid name = it->name;
        CMibValue value = it->value;
        if (mib.Walk(name, value, MIB_KIND_SET, MIB_PHASE_DO) != MIB_NO_ERROR) all = false;
    }
    // When something was not put back, each controller involved is read again once, so that the
    // model follows its real state: entries for controllers 0, 1 and 0 cause two rescans.
    if (!all) {
        std::vector<int32_t> rescanned;
        for (const Earlier& e : saved_) {
            if (e.controller < 0 || std::find(rescanned.begin(), rescanned.end(), e.controller) != rescanned.end())
                continue;
            rescanned.push_back(e.controller);
            Rescan(mib, e.controller);
        }
    }
    // Emptied after a failure too, so the next group of writes starts without old entries.
    saved_.clear();
    return all;
}

}  // namespace snmpagent
