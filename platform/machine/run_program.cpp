/*
 * Runs a child program over three pipes, feeding its input and draining both outputs in one poll
 * loop, so that a full pipe on one side cannot stall the others. RunProgram builds the
 * environment, starts the child, moves data until both outputs close or the deadline passes, then
 * reaps the child under that same deadline. A result whose started is false means that no child
 * ran.
 */
#include "platform/machine/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/process.h"

extern char** environ;

namespace raidsuite::testing {

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds timeout, const std::map<std::string, std::string>& extraEnv) {
    ProgramResult r;
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC)) return r;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // A variable that extraEnv names is dropped here, so its new value does not end up beside
        // the inherited one.
        if (!extraEnv.count(name)) env.push_back(entry);
    }
    // The value "\x01unset" adds no entry, which leaves that variable out of the child's
    // environment altogether.
    for (const auto& [k, v] : extraEnv)
        if (v != "\x01unset") env.push_back(k + "=" + v);

    int spawnError = 0;
    pid_t pid = argv.empty() ? -1
                             : platform::process::StartProcess(argv[0], argv, {inPipe[0], outPipe[1], errPipe[1]}, &env,
                                                               &spawnError);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        r.err = std::string("spawn failed: ") + std::strerror(spawnError);
        return r;
    }
    r.started = true;
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int inFd = inPipe[1];
    // With nothing to send, the write end closes at once, so a child reading its input sees end of
    // file instead of waiting.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int outFd = outPipe[0], errFd = errPipe[0];
    while (outFd >= 0 || errFd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        // Closed descriptors are left out, so positions shift: once outFd is -1, errFd takes index
        // 0 and inFd index 1.
        if (outFd >= 0) outIdx = n, fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) errIdx = n, fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) inIdx = n, fds[n++] = {inFd, POLLOUT, 0};
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        // End of file or a lasting error closes the descriptor and sets it to -1, which is what
        // ends the outer loop.
        auto drain = [](int& fd, std::string& into) {
            char buf[4096];
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) into.append(buf, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN)) ::close(fd), fd = -1;
        };
        if (outIdx >= 0 && fds[outIdx].revents) drain(outFd, r.out);
        if (errIdx >= 0 && fds[errIdx].revents) drain(errFd, r.err);
        if (inIdx >= 0 && fds[inIdx].revents) {
            ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // A child that closed its input gives EPIPE; counting the input as sent closes the
            // pipe while its output is still collected.
            if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
            if (written >= input.size()) ::close(inFd), inFd = -1;
        }
    }
    if (inFd >= 0) ::close(inFd);
    if (outFd >= 0) ::close(outFd);
    if (errFd >= 0) ::close(errFd);
    int status = 0;
    // The pipes are closed: the program has ended or holds them no longer; wait with a deadline.
    while (true) {
        // After a kill the wait may block, as SIGKILL ends the child; before one it must not, or
        // the deadline could not be checked.
        pid_t w = ::waitpid(pid, &status, r.timedOut ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return r;
        if (w == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                r.timedOut = true;
                ::kill(pid, SIGKILL);
                continue;
            }
            ::usleep(2000);
        }
    }
    // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string OwnProgramPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace raidsuite::testing
