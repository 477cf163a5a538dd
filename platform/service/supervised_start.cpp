#include "supervised_start.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service_files.h"

namespace platform::service {

bool Reap(pid_t pid, int& exitCode) {
    int status = 0;
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w != pid) return false;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void WriteOutcome(int& fd, const std::string& line) {
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
    fd = -1;
}

std::string StartedLine(const ServiceStatus& s) {
    return "STARTED " + std::to_string(s.currentState) + " " + std::to_string(s.win32ExitCode) + " " +
           std::to_string(s.serviceSpecificExitCode);
}

void RecordStoppedUnlessReported(const std::string& name, const ServiceStatus& last, ServiceError why) {
    if (last.currentState == SERVICE_STOPPED) return;
    ServiceStatus stopped;
    stopped.currentState = SERVICE_STOPPED;
    stopped.win32ExitCode = why;
    AppendHistoryLine(name, FormatHistoryStatus(stopped));
}

bool WaitForStart(Supervised& run, std::chrono::steady_clock::time_point deadline) {
    while (!run.exited && std::chrono::steady_clock::now() < deadline) {
        if (!run.connected) run.connected = run.controller.WaitConnected(std::chrono::milliseconds(50));
        if (run.connected && run.controller.WaitStarted(std::chrono::milliseconds(50))) return true;
        run.exited = Reap(run.pid, run.exitCode);
    }
    return false;
}

void FinishFailedStart(const std::string& name, Supervised& run, int& outcomeFd) {
    if (!run.exited) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
        run.exitCode = 128 + SIGKILL;
    }
    // The program's end can be seen before its last reports are read (a STOPPED that says
    // why it could not start, sent just before it exited): the channel is read to its close
    // first, or the reason would be lost for "terminated unexpectedly".
    if (run.connected) run.controller.WaitDisconnected(std::chrono::seconds(5));
    ServiceStatus s = run.controller.Status();
    // As the control manager says it: a program that never connects did not respond.
    ServiceError why = run.connected ? ERROR_PROCESS_ABORTED : ERROR_SERVICE_REQUEST_TIMEOUT;
    // A program that reported STOPPED before it ended was started and stopped at once.
    if (run.connected && s.currentState == SERVICE_STOPPED) {
        WriteOutcome(outcomeFd, StartedLine(s));
    } else {
        WriteOutcome(outcomeFd, "FAILED " + std::to_string(why));
    }
    RecordStoppedUnlessReported(name, s, why);
    AppendHistoryLine(name, FormatHistoryExit(run.exitCode));
}

}  // namespace platform::service
