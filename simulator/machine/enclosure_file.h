#pragma once
// Enclosures in the machine file, one section each after their controller's devices:
//
//   [enclosure N E]   device = channel:position of the enclosure processor; identity;
//                     slots = the disk in each slot as channel:position, "-" for an empty
//                     slot; slot_ids = the target id each empty slot reports, "-" for
//                     an occupied slot or none; power_supplies, fans = a state byte each; temperatures =
//                     Celsius, one a sensor; door_lock, alarm = fitted (yes, no);
//                     door_locked, alarm_on = their current values
//   [plain_enclosure N E]   an enclosure without processor: slots = its slot count (the
//                     same for every one of the controller); vendor, name = quoted, at
//                     most 12 bytes; entries = the disk of each configured slot as
//                     channel:target id:slot, none when it is not configured
//
// Both kinds are numbered 0, 1, ... in order.

#include <string>
#include <vector>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool IsEnclosureSection(const std::string& name);

// Reads an [enclosure N E] or [plain_enclosure N E] section into controller N of `m`.
bool ReadEnclosureSection(const TextSection& s, Machine& m, std::string& error);

// The [enclosure] and [plain_enclosure] sections of one controller.
std::string WriteEnclosures(int controller, const Controller& c);

// Empty when the controller's enclosures name existing devices (the processor is a
// processor device, each slot disk a disk in at most one slot) and its enclosures without
// processor share one slot count and name each slot once, else what is wrong, starting
// with a space.
std::string CheckEnclosures(const Controller& c);

}  // namespace sim
