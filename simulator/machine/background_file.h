#pragma once
// Background jobs in the machine file, after their controller's drives:
//
//   [job N J]   kind = mirror_build, array_build, array_rebuild, parity_verify,
//               parity_recalculate, array_expand, surface_check; target; start (machine
//               time); seconds; phase; value
//
// Jobs are numbered 0, 1, ... in order.

#include <string>
#include <vector>

#include "simulator/machine/background_job.h"
#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

// Reads a [job N J] section into controller N of `m`.
bool ReadJobSection(const TextSection& s, Machine& m, std::string& error);

// The [job] sections of one controller.
std::string WriteJobs(int controller, const std::vector<BackgroundJob>& jobs);

}  // namespace sim
