/*
 * Starts a program with posix_spawn, its output redirected to two files, and follows it to its
 * end. The constructor spawns; Running() reaps the child without blocking and keeps the result in
 * status_, which Signal, Wait and the destructor use to tell whether the pid is still theirs.
 * RunProgram joins these steps into one run with a deadline.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace platform::snmp::testing {

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                           const std::filesystem::path& outputBase)
    : outPath_(outputBase.string() + ".out"), errPath_(outputBase.string() + ".err") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        // An inherited entry whose key is in extraEnv is left out, so the override replaces it
        // instead of standing beside it.
        if (!extraEnv.count(key)) env.push_back(entry);
    }
    for (const auto& [k, v] : extraEnv) env.push_back(k + "=" + v);
    // These pointers refer into env and argCopy, so both must be complete first: a later push_back
    // could move the strings.
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child starts with no signal blocked, whatever the test runner's threads do.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path. On failure pid_ stays -1, which
    // the other methods take as no child.
    if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data()) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // Exit code 3 is stored as 3, death by SIGKILL (9) as -9.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return false;
    }
    return true;
}

void ChildProcess::Signal(int sig) {
    // Running() first reaps a child that has ended, so the signal cannot reach a reused pid.
    if (Running()) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return std::nullopt;
    WaitUntil([this] { return !Running(); }, deadline);
    return status_;
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                     const std::filesystem::path& outputBase, std::chrono::milliseconds deadline) {
    RunResult result;
    ChildProcess child(argv, extraEnv, outputBase);
    if (!child.Started()) return result;
    std::optional<int> status = child.Wait(deadline);
    if (!status) {
        // result.status stays -1000 here; the second wait lets the killed child end before its
        // output files are read.
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(5));
    } else {
        result.status = *status;
    }
    result.out = child.Out();
    result.err = child.Err();
    return result;
}

}  // namespace platform::snmp::testing
