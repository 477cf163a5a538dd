#pragma once
// ctrlsim's event commands: "ctrlsim event ..." and "ctrlsim fault disk ...".

#include <string>
#include <vector>

namespace sim {

extern const char* const EventUsage;

// The arguments after "event"; returns the exit code.
int EventCommand(const std::vector<std::string>& args);

// The arguments after "fault disk": CONTROLLER CHANNEL POSITION.
int DiskFaultCommand(const std::vector<std::string>& args);

}  // namespace sim
