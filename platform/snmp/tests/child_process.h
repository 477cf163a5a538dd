#pragma once
// Test helper: runs a program with its output in files, waits with a deadline, never
// through a shell.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::snmp::testing {

std::string ReadFileText(const std::filesystem::path& path);

class ChildProcess {
public:
    // Starts argv[0] with the environment plus `extraEnv`; stdout and stderr go to
    // `<outputBase>.out` and `<outputBase>.err`.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                 const std::filesystem::path& outputBase);
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running();
    void Signal(int sig);
    // The exit status (a negative signal number when killed), or nullopt at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds deadline);
    std::string Out() const { return ReadFileText(outPath_); }
    std::string Err() const { return ReadFileText(errPath_); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path outPath_, errPath_;
};

struct RunResult {
    int status = -1000;  // -1000: did not end in time
    std::string out;
    std::string err;
};

// Runs to the end (killed after `deadline`).
RunResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                     const std::filesystem::path& outputBase,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Polls `ready` every 10 ms until it is true or the deadline passes.
template <typename F>
bool WaitUntil(F ready, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        struct timespec ts {
            0, 10'000'000
        };
        nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace platform::snmp::testing
