#pragma once
// Who may change a controller's configuration right now, by the holds it keeps
// (simulator/machine/config_holds.h): the driver's lock call and the check every
// configuration change of the firmware makes first.

#include <cstdint>
#include <span>

#include "simulator/machine/config_holds.h"

namespace sim {

// Driver ReturnCodes of DRV_LOCK beyond those of every call.
inline constexpr uint32_t RC_LOCKED = 0xE8;    // another process holds a lock that covers it
inline constexpr uint32_t RC_BAD_LOCK = 0xE9;  // lock kind not 1 to 3, or kind 3 on drive above 254

// Firmware statuses of refused configuration changes (info word: the drive or the value).
inline constexpr uint16_t FW_DRIVE_IN_USE = 2;        // "DRIVE NOT AVAILABLE": it carries or belongs to something
inline constexpr uint16_t FW_HELD_BY_ANOTHER = 6;     // "DRIVE NOT READY": another process's lock or maintenance
inline constexpr uint16_t FW_NOT_IN_MAINTENANCE = 7;  // "GENERAL ERROR": leave without an enter
inline constexpr uint16_t FW_NO_ROOM = 0xFFFC;        // -4 "NO MORE HANDLES": a list or table is full

struct Machine;
struct Controller;
struct FirmwareCall;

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

}  // namespace sim
