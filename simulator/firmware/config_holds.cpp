/*
 * Keeps the time-limited locks by which processes reserve a controller or one of its drives, and
 * tells firmware calls whether a change is allowed. AnswerDriverLock decodes a lock request and
 * applies it through LockOne to one controller or to all of them. MayChange is the check on the
 * firmware side and also respects the maintenance holds kept beside the locks. Holds belong to a
 * process and lapse by the clock passed in, so each path either drops expired ones first or skips
 * them.
 */
#include "simulator/firmware/config_holds.h"

#include <unistd.h>

#include <algorithm>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/machine.h"
#include "simulator/record_layouts_driver.h"

namespace sim {
namespace {

constexpr uint8_t kControllerLock = 1, kHotPlugLock = 2, kDriveLock = 3;

// WholeController on either side overlaps everything, so a lock on one drive also blocks a request
// for the whole controller.
bool Covers(uint16_t held, uint16_t asked) {
    return held == WholeController || asked == WholeController || held == asked;
}

// Maintenance locks (kinds 1 and 3) exclude each other; a hot plug lock only another one.
bool Conflicts(const DriverLock& held, uint8_t kind, uint16_t drive) {
    if ((held.kind == kHotPlugLock) != (kind == kHotPlugLock)) return false;
    return Covers(held.drive, drive);
}

uint32_t LockOne(Controller& c, uint8_t kind, bool take, uint32_t seconds, uint16_t drive, int64_t now, bool& changed) {
    DropLapsedHolds(c, now);
    const int64_t me = CurrentHolder();
    auto& locks = c.locks;
    auto mine = std::find_if(locks.begin(), locks.end(),
                             [&](const DriverLock& l) { return l.holder == me && l.kind == kind && l.drive == drive; });
    if (!take) {
        if (mine != locks.end()) {
            locks.erase(mine);
            changed = true;
            return RC_SUCCESS;
        }
        bool others = std::any_of(locks.begin(), locks.end(), [&](const DriverLock& l) {
            return l.holder != me && l.kind == kind && l.drive == drive;
        });
        return others ? RC_LOCKED : RC_SUCCESS;  // giving back what nobody holds is harmless
    }
    // Only other holders can conflict; one process may hold a controller lock and drive locks
    // together.
    for (const DriverLock& l : locks)
        if (l.holder != me && Conflicts(l, kind, drive)) return RC_LOCKED;
    // Zero seconds selects the default time. A renewal counts from now and can shorten a lock:
    // with 600 seconds left, a request for 10 leaves 10.
    const int64_t expires = now + (seconds ? seconds : HoldSeconds);
    if (mine != locks.end()) {
        mine->expires = expires;
    } else {
        // The limit applies to new entries only, so a holder can still renew when the list is
        // full.
        if (locks.size() >= MaxHoldsPerController) return RC_LOCKED;
        locks.push_back({kind, drive, me, expires});
    }
    changed = true;
    return RC_SUCCESS;
}

}  // namespace

int64_t CurrentHolder() { return static_cast<int64_t>(::getpid()); }

// A hold with expiry 100 is gone at second 100, matching the `expires > now` tests in
// HeldByAnother.
bool DropLapsedHolds(Controller& c, int64_t now) {
    size_t before = c.locks.size() + c.maintenance.size();
    std::erase_if(c.locks, [&](const DriverLock& l) { return l.expires <= now; });
    std::erase_if(c.maintenance, [&](const MaintenanceHold& h) { return h.expires <= now; });
    return c.locks.size() + c.maintenance.size() != before;
}

uint32_t AnswerDriverLock(Machine& m, int controller, std::span<const uint8_t> data, int64_t now, bool& changed) {
    using namespace driver_lock;
    if (data.size() < Bytes) return RC_BAD_LENGTH;
    const uint8_t kind = Get8(data, KindAt);
    const bool take = Get8(data, TakeAt) != 0;
    const uint32_t seconds = Get16(data, SecondsAt);
    // The drive word counts only for drive locks; the other kinds cover the whole controller
    // whatever it holds.
    uint16_t drive = kind == kDriveLock ? Get16(data, DriveAt) : WholeController;
    if (kind != kControllerLock && kind != kHotPlugLock && kind != kDriveLock) return RC_BAD_LOCK;
    if (kind == kDriveLock && drive > 254) return RC_BAD_LOCK;
    if (controller >= 0) {
        Controller* c = m.Find(controller);
        if (!c) return RC_NO_SUCH_CONTROLLER;
        return LockOne(*c, kind, take, seconds, drive, now, changed);
    }
    // The shared device names no controller: the lock covers all of them, or none.
    for (auto& [n, c] : m.controllers) {
        DropLapsedHolds(c, now);
        if (take && HeldByAnother(c, WholeController, now) &&
            std::any_of(c.locks.begin(), c.locks.end(),
                        [&](const DriverLock& l) { return l.holder != CurrentHolder() && Conflicts(l, kind, drive); }))
            return RC_LOCKED;
    }
    uint32_t rc = RC_SUCCESS;
    // The loop goes on after a failure, so a release reaches every controller even when one of
    // them answers RC_LOCKED.
    for (auto& [n, c] : m.controllers) {
        uint32_t one = LockOne(c, kind, take, seconds, drive, now, changed);
        if (one != RC_SUCCESS) rc = one;
    }
    return rc;
}

// Works on a const controller, so lapsed holds are skipped rather than removed. Hot plug locks do
// not stand in the way of changes.
bool HeldByAnother(const Controller& c, uint16_t drive, int64_t now) {
    const int64_t me = CurrentHolder();
    for (const DriverLock& l : c.locks)
        if (l.expires > now && l.holder != me && l.kind != kHotPlugLock && Covers(l.drive, drive)) return true;
    for (const MaintenanceHold& h : c.maintenance)
        if (h.expires > now && h.holder != me && Covers(h.drive, drive)) return true;
    return false;
}

// Dropping lapsed holds counts as a change even when the call is then refused. On refusal the
// failure is already set, with the drive as its detail.
bool MayChange(FirmwareCall& c, uint16_t drive) {
    if (DropLapsedHolds(c.controller, c.now)) c.changed = true;
    if (!HeldByAnother(c.controller, drive, c.now)) return true;
    c.Fail(FW_HELD_BY_ANOTHER, drive);
    return false;
}

}  // namespace sim
