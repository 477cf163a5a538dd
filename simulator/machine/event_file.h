#pragma once
// The event buffer in the machine file:
//
//   [events]              next = handle of the next event, limit = events a ring holds
//   [event_ring N]        cursor_1, cursor_2, cursor_4: next handle read modes 1, 2, 4 deliver
//   [event N HANDLE]      first_time, time: machine-clock times of the two time words (absent:
//                         the word reads 0); record: the record from byte 8 on (count, type,
//                         service, ..., data) in hexadecimal, trailing zero bytes left out
//
// Events of a controller are listed oldest first after its [controller] section.

#include <string>
#include <string_view>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool IsEventSection(std::string_view name);

// Reads one of the sections above into `m` (its controller must already be there).
bool ReadEventSection(const TextSection& s, Machine& m, std::string& error);

// The [events] section (empty when it holds only defaults).
std::string WriteEventSettings(const Machine& m);

// The [event_ring] and [event] sections of one controller (empty for an untouched ring).
std::string WriteEventRing(int controller, const EventRing& ring);

}  // namespace sim
