#pragma once
// Files svcctl keeps for a service in the machine directory (services/):
//   <name>.ctl      the supervisor's control socket while the service runs
//   <name>.history  every status the service reported in its last run, one a line,
//                   and the program's exit code
//   <name>.log      the program's standard output and error

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service_types.h"

namespace platform::service {

std::filesystem::path ServicesDir();
std::filesystem::path ServiceControlSocketPath(std::string_view name);
std::filesystem::path ServiceHistoryPath(std::string_view name);
std::filesystem::path ServiceLogPath(std::string_view name);

// "status RUNNING 4 3 0 0 0 0": name, state, controls accepted, exit code, service-specific
// code, checkpoint, wait hint.
std::string FormatHistoryStatus(const ServiceStatus& s);
std::string FormatHistoryExit(int exitCode);

struct ServiceHistory {
    std::vector<ServiceStatus> statuses;
    std::optional<int> exitCode;
};
// Bounded: lines that are not well formed are skipped.
ServiceHistory ParseHistory(std::string_view text);
bool AppendHistoryLine(std::string_view name, const std::string& line);

}  // namespace platform::service
