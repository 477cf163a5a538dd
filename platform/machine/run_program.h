#pragma once
// For tests: runs a program with an argument vector (never a shell), feeds it standard
// input, collects its output and waits for it with a deadline.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace raidsuite::testing {

struct ProgramResult {
    bool started = false;
    bool timedOut = false;  // the deadline passed; the program was killed
    int exitCode = -1;      // exit status, or 128 + signal
    std::string out;
    std::string err;
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30),
                         const std::map<std::string, std::string>& extraEnv = {});

// The running program's own path, for a test that runs its program again on other cases;
// empty when it cannot be read.
std::string OwnProgramPath();

}  // namespace raidsuite::testing
