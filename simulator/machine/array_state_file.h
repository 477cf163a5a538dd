#pragma once
// The state an array drive's firmware keeps beside its configuration, in the machine file
// after the array's [array] section (written only when it differs from a fresh array's):
//
//   [array_state N D]   verify_state (0, 2, 3), flags (record flag bits 0 and 3),
//                       parity_faults, parity_errors, size_limit (sectors, 0 all),
//                       new_host_drive (0 to 254, 255 none)

#include <string>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool ReadArrayStateSection(const TextSection& s, Machine& m, std::string& error);

// The [array_state] sections of one controller.
std::string WriteArrayStates(int controller, const Controller& c);

}  // namespace sim
