#pragma once
// `ctrlsim io`: puts I/O load on a host drive so that the statistics counters grow.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Counts `requests` reads or writes of `blocks` blocks on host drive `host` of the
// controller, as if the server had sent them (statistics only, the sectors stay). False
// with the reason when there is no such controller or host drive or a count is 0.
bool GenerateHostIo(int controller, int host, bool write, uint32_t blocks, uint32_t requests,
                    std::string* error = nullptr);

int IoCommand(const std::vector<std::string>& args);

}  // namespace sim
