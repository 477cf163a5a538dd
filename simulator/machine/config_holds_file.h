#pragma once
// Locks and maintenance holds in the machine file, after their controller's drives:
//
//   [lock N I]         kind (1 controller, 2 hot plug, 3 drive); drive (kind 3); holder
//                      (process id); expires (machine time)
//   [maintenance N I]  drive (absent: the whole controller); holder; expires
//
// Each kind is numbered 0, 1, ... in order.

#include <string>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool IsHoldSection(const std::string& name);
// Reads a [lock N I] or [maintenance N I] section into controller N of `m`.
bool ReadHoldSection(const TextSection& s, Machine& m, std::string& error);
// The [lock] and [maintenance] sections of one controller.
std::string WriteHolds(const Controller& c);

}  // namespace sim
