// The monitor intervals the SNMP agent sets: a first nonzero interval starts the object's
// monitor, 0 stops it and waits for it, a change between two nonzero values only changes the
// pause the running monitor reads next.

#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/devices/device.h"
#include "model/drives/array_drive.h"
#include "model/drives/host_drive.h"
#include "model/drives/logical_drive.h"
#include "model/drives/mirror_drive.h"
#include "model/scan/refresh_interval_carry.h"

namespace model {

namespace {

// `slot` is the monitor's kept slot index (the controller's), or null for an object whose
// monitor is its only slot. The interval is stored before a start, so the new monitor's
// first pause already uses it; a monitor that cannot start puts the old value back.
template <class Object>
bool ChangeInterval(Object& object, std::atomic<int32_t>& interval, int32_t seconds, int32_t type, int32_t* slot) {
    if (seconds < 0) {
        auto lock = object.WriteLock();
        object.status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const int32_t old = interval.exchange(seconds);
    if (old != 0 && seconds == 0) {
        if (!slot) {
            static_cast<void>(object.Stop(-1, true));  // refused only for an index that names no slot
        } else if (*slot >= 0) {
            // No kept slot (-1) means no monitor of this kind runs: Stop(-1) would end the
            // other monitor as well.
            static_cast<void>(object.Stop(*slot, true));  // a kept slot index names a slot
            *slot = -1;
        }
    } else if (old == 0 && seconds != 0) {
        const int32_t started = object.Start(type, 0, 0);
        if (started < 0) {
            interval.store(old);
            auto lock = object.WriteLock();
            object.status = AbsResult(ABS_NO_MEMORY);
            return false;
        }
        if (slot) *slot = started;
    }
    return true;
}

}  // namespace

bool CController::SetRefreshInterval1(int32_t seconds) {
    return ChangeInterval(*this, refreshInterval, seconds, 1, &refreshSlot);
}

bool CController::SetRefreshInterval2(int32_t seconds) {
    return ChangeInterval(*this, statusInterval, seconds, 2, &statusSlot);
}

bool CHostDrive::SetRefreshInterval(int32_t seconds) {
    return ChangeInterval(*this, refreshInterval, seconds, 1, nullptr);
}
bool CArrayDrive::SetRefreshInterval(int32_t seconds) {
    return ChangeInterval(*this, refreshInterval, seconds, 1, nullptr);
}
bool CMirrorDrive::SetRefreshInterval(int32_t seconds) {
    return ChangeInterval(*this, refreshInterval, seconds, 1, nullptr);
}
bool CLogicalDrive::SetRefreshInterval(int32_t seconds) {
    return ChangeInterval(*this, refreshInterval, seconds, 1, nullptr);
}
bool CDevice::SetRefreshInterval(int32_t seconds) {
    return ChangeInterval(*this, refreshInterval, seconds, 1, nullptr);
}

namespace {

// Starts the monitor of each new object whose old counterpart had one. `key` reads what
// identifies an old object, under that object's own lock: its monitor may still be
// refreshing it. `find` gives the new object's index for the key, -1 when it is gone.
template <class Array, class Key, class Find>
void CarryIntervals(const CController& live, const Array& old, Array& now, Key key, Find find) {
    for (const auto& o : old) {
        const int32_t seconds = o.refreshInterval.load();
        if (seconds == 0) continue;
        const auto identity = [&] {
            auto lock = o.ReadLock();
            return key(o);
        }();
        const int32_t index = [&] {
            auto lock = live.ReadLock();
            return find(identity);
        }();
        if (index < 0 || static_cast<size_t>(index) >= now.size()) continue;
        auto& object = now[static_cast<size_t>(index)];
        // Carried where the monitor can start; one that cannot leaves the object as it was.
        if (object.refreshInterval.load() == 0) static_cast<void>(object.SetRefreshInterval(seconds));
    }
}

}  // namespace

void CarryRefreshIntervals(CController& live, const CController& old, bool withDrives) {
    struct Place {
        bool ioProcessor;
        int32_t channel, targetId, lun;
    };
    CarryIntervals(
        live, old.devices, live.devices,
        [](const CDevice& d) {
            return Place{d.IsIoProcessor(), d.channel, d.targetId, d.lun};
        },
        [&](const Place& p) { return p.ioProcessor ? -1 : live.FindDevice(p.channel, p.targetId, p.lun); });
    if (!withDrives) return;
    auto number = [](const auto& d) { return static_cast<uint16_t>(d.number); };
    CarryIntervals(live, old.hostDrives, live.hostDrives, number, [&](uint16_t n) { return live.FindHostDrive(n); });
    CarryIntervals(live, old.arrayDrives, live.arrayDrives, number, [&](uint16_t n) { return live.FindArrayDrive(n); });
    CarryIntervals(live, old.mirrorDrives, live.mirrorDrives, number,
                   [&](uint16_t n) { return live.FindMirrorDrive(n); });
    CarryIntervals(live, old.logicalDrives, live.logicalDrives, number,
                   [&](uint16_t n) { return live.FindLogicalDrive(n); });
}

}  // namespace model
