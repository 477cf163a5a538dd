#pragma once
// ctrlsim controller: take a controller off its SCSI port, put one back or a new one.

#include <string>
#include <vector>

namespace sim {

extern const char* const ControllerUsage;
// 0 done, 1 refused, 2 usage, 3 busy (a request in flight: try again).
int ControllerCommand(const std::vector<std::string>& args);

}  // namespace sim
