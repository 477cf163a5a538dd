#pragma once
// How a command-line tool answers --help (its usage on standard output, exit 0) and a
// command line it cannot take (the usage on standard error, exit 2).

#include <cstdio>
#include <cstring>

namespace platform::machine {

inline constexpr int kUsageExitCode = 2;

// The only argument asks for the usage: --help or -h.
inline bool AsksForHelp(int argc, const char* const* argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

inline int PrintUsage(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

inline int UsageError(const char* usage) {
    std::fputs(usage, stderr);
    return kUsageExitCode;
}

}  // namespace platform::machine
