#pragma once
// Starting programs the way the suite stands in for the command interpreter: from an
// argument vector, never through a shell and never by a search of PATH. Only standard input,
// output and error reach the program; every other descriptor of the caller stays behind.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::process {

// Descriptors that become the program's 0, 1 and 2; -1 keeps the caller's.
struct StandardStreams {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Starts `program` (a path; it is never looked up in PATH) with `argv` as its argument vector
// (argv[0] included, which may differ from the path). `environment` null passes the caller's.
// Returns the process id, or -1 with the errno value in `error`.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& argv,
                   const StandardStreams& streams = {}, const std::vector<std::string>* environment = nullptr,
                   int* error = nullptr);

// Waits for a started process: its exit code, or -1 when it ended by a signal or cannot be
// waited for.
int WaitProcess(pid_t pid);

// Starts a program by its absolute path and waits for it: its exit code, or -1 when it
// cannot start (a relative path included) or ends by a signal.
int RunProcess(const std::string& program, const std::vector<std::string>& argv);

}  // namespace platform::process
