#pragma once
// ctrlsim disk: plug a disk onto a channel, pull one off, show the hot plug state.

#include <string>
#include <vector>

namespace sim {

extern const char* const DiskUsage;
int DiskCommand(const std::vector<std::string>& args);

}  // namespace sim
