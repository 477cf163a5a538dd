#pragma once
// A cheap signature of what a controller holds, compared at every poll round so that a
// configuration changed by another program (a console, a tool on the same machine) reaches
// the tables without a rescan of every controller at every round: the controller's
// parameters (its cache switches), the device positions and own id of each channel, the
// drive numbers and the whole host drive list (names, sizes, places).
// Drive states are left out: a state that changes raises controller events, which the poll
// thread reads and follows with a rescan of their controller.

#include "access/result_code.h"

#include <cstdint>

namespace snmpagent {

// The signature of controller `controller`; a failed read gives its result instead.
[[nodiscard]] ctrlaccess::ResultCode ReadConfigurationSignature(uint16_t controller, uint64_t& signature);

}  // namespace snmpagent
