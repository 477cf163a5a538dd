#pragma once
// Raising events into a controller's ring and answering DRV_READ_EVENT.
//
// The read block is u32 read mode, u32 event handle, the 294-byte record; mode and handle
// come in, the handle and the record go back:
//
//   mode 0     the event with the given handle, or the oldest one held when that one was
//              already dropped; handle -1 starts with the oldest event.
//   1, 2, 4    the oldest event the mode has not delivered yet (the handle sent is not
//              used); the mode's cursor moves past it, for every process on the machine.
//   254        clears the buffer.
//
// With an event, the handle that comes back names the next event, or is -1 when the event
// delivered is the newest one, so a walk from -1 stops after the last event. The time
// words come back as ages in seconds (at least 1: a 0 would read as "no time"); a word
// without a time stays 0.
//
// No more events (and the answer to a clear): ReturnCode 1 (success) with an all-zero
// record, whose type 0 tells the reader it is done; the handle goes back as it was sent,
// so a walk can later go on from where it stopped. An unknown read mode gets
// RC_BAD_READ_MODE.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "simulator/machine/machine.h"

namespace sim {

// Adds an event to the ring of controller `controller` with the given machine-clock times
// (none: that time word reads 0); the record's own time words are ignored. The oldest
// events beyond the machine's ring limit are dropped. Returns the event's handle, nullopt
// when the machine has no such controller.
std::optional<uint32_t> RaiseEvent(Machine& m, int controller, const EventBytes& record,
                                   std::optional<int64_t> firstTime, std::optional<int64_t> eventTime);

// The same, both time words the machine clock's now. What the firmware calls when something
// happens (a drive fails, a build ends, ...).
std::optional<uint32_t> RaiseEvent(Machine& m, int controller, const EventBytes& record);

// The same for a record given as the driver hands it out: a nonzero time word is an age in
// seconds at the machine clock's now, a zero word means no time.
std::optional<uint32_t> RaiseEventWithAges(Machine& m, int controller, const EventBytes& record);

// Answers one DRV_READ_EVENT for the rings of `controllers` (a SCSI port's device serves
// its own controller; the shared Windows 9x device all of them, merged in handle order).
// `block` holds at least 302 bytes. `changed` is set when a cursor moved or events were
// cleared. Returns the ReturnCode.
uint32_t AnswerReadEvent(Machine& m, std::span<const int> controllers, std::span<uint8_t> block, int64_t now,
                         bool& changed);

// Removes every event of the controller; true when there were any.
bool ClearEventRing(Controller& c);

// Soundness of the event buffer: handles increase within a ring, are unique on the machine
// and below the next one, rings within the limit, cursors in range. Empty when sound.
std::string CheckEvents(const Machine& m);

}  // namespace sim
