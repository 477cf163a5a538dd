#pragma once
// Who may change a controller's configuration right now: the driver's locks and the
// firmware's maintenance mode. Both belong to the process that took them and lapse on
// their own when no release comes (a console that died must not block the controller).
//
// Driver lock kinds: 1 the controller for maintenance, 2 a hot plug, 3 one drive for
// maintenance. Maintenance mode: the whole controller (older firmware, request 0xC) or one
// drive (from x.23, request 0x72).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace sim {

// Driver ReturnCodes of DRV_LOCK beyond those of every call.
inline constexpr uint32_t RC_LOCKED = 0xE8;    // another process holds a lock that covers it
inline constexpr uint32_t RC_BAD_LOCK = 0xE9;  // lock kind not 1 to 3, or kind 3 on drive above 254

// Firmware statuses of refused configuration changes (info word: the drive or the value).
inline constexpr uint16_t FW_DRIVE_IN_USE = 2;          // "DRIVE NOT AVAILABLE": it carries or belongs to something
inline constexpr uint16_t FW_HELD_BY_ANOTHER = 6;       // "DRIVE NOT READY": another process's lock or maintenance
inline constexpr uint16_t FW_NOT_IN_MAINTENANCE = 7;    // "GENERAL ERROR": leave without an enter
inline constexpr uint16_t FW_NO_ROOM = 0xFFFC;          // -4 "NO MORE HANDLES": a list or table is full

struct Machine;
struct Controller;
struct FirmwareCall;

inline constexpr uint16_t WholeController = 0xFFFF;  // the drive word of a controller-wide hold
inline constexpr uint32_t HoldSeconds = 120;         // a hold nobody renews or releases lapses
inline constexpr size_t MaxHoldsPerController = 64;

struct DriverLock {
    uint8_t kind = 1;
    uint16_t drive = WholeController;  // kind 3: the drive; else the controller
    int64_t holder = 0;                // process id of the taker
    int64_t expires = 0;               // machine time it lapses
};

struct MaintenanceHold {
    uint16_t drive = WholeController;
    int64_t holder = 0;
    int64_t expires = 0;
};

// The calling process, as holds record it.
int64_t CurrentHolder();

// Drops the holds of the controller that have lapsed by `now`; true when one did.
bool DropLapsedHolds(Controller& c, int64_t now);

// DRV_LOCK: u8 kind, u8 1 lock / 0 release, u16 seconds (0: the default), u16 drive.
// `controller` -1 (the shared Windows 9x device) locks every controller. Returns the
// ReturnCode; `changed` is set when a lock was taken or given back.
uint32_t AnswerDriverLock(Machine& m, int controller, std::span<const uint8_t> data, int64_t now, bool& changed);

// Another process holds a lock or maintenance mode that covers `drive` (WholeController:
// anything on the controller). Lapsed holds do not count.
bool HeldByAnother(const Controller& c, uint16_t drive, int64_t now);

// A configuration change of `drive` may go ahead: lapsed holds are dropped first, and
// another process's hold answers FW_HELD_BY_ANOTHER instead of the change (false).
bool MayChange(FirmwareCall& c, uint16_t drive);

// Exchanges the entries of keys `a` and `b` of a map of drives; a missing one stays missing
// under the other key.
template <class Map>
void SwapKeys(Map& map, int a, int b) {
    auto x = map.extract(a), y = map.extract(b);
    if (!x.empty()) {
        x.key() = b;
        map.insert(std::move(x));
    }
    if (!y.empty()) {
        y.key() = a;
        map.insert(std::move(y));
    }
}

}  // namespace sim
