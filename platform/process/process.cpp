/*
 * Starts programs with posix_spawn and waits for their exit codes. StartProcess prepares the
 * descriptor changes and null-terminated pointer arrays, then spawns; RunProcess passes its result
 * straight to WaitProcess, which turns a failed start into -1.
 */
#include "process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform::process {

namespace {

// The pointers lead into `strings`, which must stay alive and unchanged while they are used. An
// empty vector gives only the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& argv, const StandardStreams& streams,
                   const std::vector<std::string>* environment, int* error) {
    if (program.empty() || argv.empty()) {
        if (error) *error = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
        if (error) *error = rc;
        return -1;
    }
    int rc = 0;
    const int targets[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[3] = {streams.in, streams.out, streams.err};
    for (int i = 0; i < 3 && rc == 0; ++i)
        if (sources[i] >= 0) rc = posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
    // Descriptors the caller left inheritable (sockets, lock files, pipes of other children)
    // must not leak into the program.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    if (rc == 0) {
        std::vector<std::string> args = argv;
        std::vector<char*> cargv = Pointers(args);
        // Declared outside the if, so the strings behind envp last until the spawn.
        std::vector<std::string> env;
        std::vector<char*> cenv;
        char* const* envp = environ;
        if (environment) {
            env = *environment;
            cenv = Pointers(env);
            envp = cenv.data();
        }
        rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), envp);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn functions return the error number instead of setting errno.
    if (rc != 0) {
        if (error) *error = rc;
        return -1;
    }
    return pid;
}

int WaitProcess(pid_t pid) {
    // To waitpid, 0 and -1 would mean other children of the caller.
    if (pid <= 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handled by the caller only interrupts the wait, so it is resumed.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProcess(const std::string& program, const std::vector<std::string>& argv) {
    if (program.empty() || program.front() != '/') return -1;
    return WaitProcess(StartProcess(program, argv));
}

}  // namespace platform::process
