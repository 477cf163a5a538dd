#pragma once
// The start of a program under svcctl's supervisor: the wait for it to leave START_PENDING,
// and the outcome of a start that did not succeed in time.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "service_controller.h"
#include "service_types.h"

namespace platform::service {

// The program, its controller, and how it ended once it has.
struct Supervised {
    pid_t pid;
    ServiceController& controller;
    bool exited = false;
    int exitCode = 0;
    bool connected = false;
};

// The program's exit, when it has ended (without waiting).
bool Reap(pid_t pid, int& exitCode);

// Writes `line` and its line end to `fd` once, then closes it (a descriptor of -1 is left be).
void WriteOutcome(int& fd, const std::string& line);

// "STARTED <state> <exit> <specific>" of a status.
std::string StartedLine(const ServiceStatus& s);

// A program that ended without reporting STOPPED is written down as stopped for `why`.
void RecordStoppedUnlessReported(const std::string& name, const ServiceStatus& last, ServiceError why);

// The start: the dispatcher must connect and the service leave START_PENDING by `deadline`.
bool WaitForStart(Supervised& run, std::chrono::steady_clock::time_point deadline);

// A start that did not succeed in time: the program is ended, the outcome and history written.
void FinishFailedStart(const std::string& name, Supervised& run, int& outcomeFd);

}  // namespace platform::service
