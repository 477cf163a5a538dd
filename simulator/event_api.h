#pragma once
// The simulator's event interface for tests and ctrlsim: put events into the driver's
// buffer of the current machine directory, make a disk fail, look at and clear the buffer.
// Like sim_api.h, every call takes the machine's lock, so other processes on the machine
// see the change at once; no call throws.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/event_ring.h"

namespace sim {

// Adds `record` to the controller's events, both time words now. Returns its handle.
std::optional<uint32_t> InjectEvent(int controller, const EventBytes& record, std::string* error = nullptr);

// The same for a record as the driver hands it out: its nonzero time words are ages in
// seconds, zero words carry no time.
std::optional<uint32_t> InjectEventWithAges(int controller, const EventBytes& record, std::string* error = nullptr);

// The disk at channel index `channel`, list position `position` fails (event_sources.h);
// returns the handles of the events the failure raised.
std::optional<std::vector<uint32_t>> InjectDiskFailure(int controller, int channel, int position,
                                                       std::string* error = nullptr);

// The controller's events, oldest first (nullopt for a controller the machine lacks).
std::optional<std::vector<StoredEvent>> ListEvents(int controller, std::string* error = nullptr);

// Removes the events of one controller, or of all with -1.
bool ClearEvents(int controller, std::string* error = nullptr);

}  // namespace sim
