#pragma once
// svcctl's supervisor: a process of its own for each running service. It starts the
// service program with the channel as an inherited descriptor, records every status the
// service reports, and serves the control socket that later svcctl commands use. It ends
// when the program ends.

#include <chrono>
#include <string>
#include <vector>

namespace platform::service {

struct SupervisorSetup {
    std::string serviceName;
    std::vector<std::string> programArgv;  // the program and its arguments from the image path
    std::vector<std::string> startArgs;    // ServiceMain's arguments, the service name first
    std::chrono::milliseconds startTimeout{30000};
};

// Runs in the forked supervisor. Writes one outcome line to `outcomeFd` and closes it once
// the start has succeeded or failed: "STARTED <state> <exit> <specific>" or "FAILED <error>".
// Returns the supervisor's exit code.
int RunSupervisor(const SupervisorSetup& setup, int outcomeFd);

// The control socket of a running service: a listening socket, or a connection to one
// (-1 when none answers).
int ListenControlSocket(const std::string& path, std::string& error);
int ConnectControlSocket(const std::string& path);

}  // namespace platform::service
