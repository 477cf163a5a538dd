// svcctl: the service control stand-in's tool. Starts a service program under control,
// sends it controls and device events, and shows its status and the statuses it reported.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "control_channel.h"
#include "platform/machine/machine_root.h"
#include "service_files.h"
#include "service_records.h"
#include "start_failure.h"
#include "supervisor.h"

namespace svc = platform::service;

namespace {

constexpr const char* kUsage =
    "usage: svcctl [--timeout SECONDS] COMMAND NAME [ARGS...]\n"
    "  start NAME [ARG...]      start the service program under control and wait until it runs\n"
    "  stop NAME                stop it and wait for the program to end\n"
    "  pause NAME | continue NAME | interrogate NAME | shutdown NAME\n"
    "  control NAME CODE        send a control code (user codes are 128 to 255)\n"
    "  device NAME EVENT DEVTYPE [HANDLE [NOTIFICATION [DEVICE-NAME]]]\n"
    "                           send a device event (EVENT e.g. 0x8000, DEVTYPE 5 interface, 6 handle)\n"
    "  query NAME               the current status\n"
    "  history NAME             every status reported in the last run, and the exit code\n"
    "  config NAME              the service record\n"
    "  kill NAME                end the program at once\n";

// main accepts 1 to 3600 seconds, so the count is at most 3,600,000 ms and fits the 32-bit message
// field and poll's int.
struct Options {
    std::chrono::milliseconds timeout{30000};
};

// Reads decimal, or hexadecimal after 0x: "128" and "0x80" both give 128. The whole text must be
// used and the value must fit, so "12a" and "4294967296" are refused. `out` may have been changed
// even when the result is false, as "12a" leaves 12 in it.
bool ParseU32(const std::string& text, uint32_t& out) {
    std::string_view s = text;
    int base = 10;
    // A bare "0x" is too short for this branch; read as decimal it stops at the x and is refused.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Decimal only: "0x10" stops after the 0 and is refused.
bool ParseU64(const std::string& text, uint64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

std::string ErrorText(svc::ServiceError e) {
    switch (e) {
        case svc::ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
        case svc::ERROR_CALL_NOT_IMPLEMENTED: return "This function is not supported on this system.";
        case svc::ERROR_INVALID_SERVICE_CONTROL: return "The requested control is not valid for this service.";
        case svc::ERROR_SERVICE_REQUEST_TIMEOUT:
            return "The service did not respond to the start or control request in a timely fashion.";
        case svc::ERROR_SERVICE_ALREADY_RUNNING: return "An instance of the service is already running.";
        case svc::ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
        case svc::ERROR_SERVICE_CANNOT_ACCEPT_CTRL: return "The service cannot accept control messages at this time.";
        case svc::ERROR_SERVICE_NOT_ACTIVE: return "The service has not been started.";
        case svc::ERROR_PROCESS_ABORTED: return "The process terminated unexpectedly.";
        default: return "Error " + std::to_string(e) + ".";
    }
}

// Returns the exit status 1, so that a command can report and leave in one statement. `what` names
// the step that failed and is put before the error text.
int Fail(const std::string& name, svc::ServiceError e, const std::string& what = {}) {
    std::cerr << "svcctl: " << name << ": " << (what.empty() ? "" : what + ": ") << ErrorText(e) << " (error " << e
              << ")\n";
    return 1;
}

std::string StatusLine(const std::string& name, const svc::ServiceStatus& s) {
    return name + ": " + std::string(svc::StateName(s.currentState)) + " (accepts " +
           std::to_string(s.controlsAccepted) + ", exit code " + std::to_string(s.win32ExitCode) +
           ", service-specific " + std::to_string(s.serviceSpecificExitCode) + ", checkpoint " +
           std::to_string(s.checkPoint) + ", wait hint " + std::to_string(s.waitHint) + ")";
}

// One request to the supervisor of a running service; false when none runs.
bool Ask(const std::string& name, const svc::ChannelMessage& request, std::chrono::milliseconds timeout,
         svc::ServiceStatus* status, svc::ServiceError* result) {
    int fd = svc::ConnectControlSocket(svc::ServiceControlSocketPath(name).string());
    if (fd < 0) return false;
    // A failed send skips the loop and ends as a request without a result.
    bool ok = svc::SendMessage(fd, request);
    // The supervisor applies `timeout` itself to a control. The extra 5 s let its own answer
    // arrive first: with 30 s the supervisor gives up at 30 and this side at 35.
    auto deadline = std::chrono::steady_clock::now() + timeout + std::chrono::seconds(5);
    bool gotResult = false;
    while (ok && !gotResult) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        bool closed = false;
        auto m = svc::ReceiveMessage(fd, static_cast<int>(left.count()), &closed);
        if (closed) break;
        // Nothing usable arrived but the connection is open: go round again, with the deadline as
        // the bound.
        if (!m) continue;
        if (m->kind == svc::MessageKind::Status && status) *status = m->status;
        // The Result is the last message of an answer. A reply to WaitExit has no Status before
        // it, and then `*status` keeps what the caller put there.
        if (m->kind == svc::MessageKind::Result) {
            if (result) *result = m->b;
            gotResult = true;
        }
    }
    ::close(fd);
    // Once connected, a missing result is reported as a timeout and the return is still true;
    // false means that no connection was made.
    if (!gotResult && result) *result = svc::ERROR_SERVICE_REQUEST_TIMEOUT;
    return true;
}

// A history that cannot be read counts as an empty one; the read is limited to 16 MiB.
svc::ServiceHistory ReadHistory(const std::string& name) {
    auto text = platform::machine::ReadWholeFile(svc::ServiceHistoryPath(name), 16u << 20);
    return text ? svc::ParseHistory(*text) : svc::ServiceHistory{};
}

// The one status that query shows and start goes by: the running program's last report,
// else the last recorded one, stopped. `supervised` tells whether a supervisor answered
// (a program that reported STOPPED may still be on its way out).
svc::ServiceStatus CurrentStatus(const std::string& name, bool* supervised = nullptr) {
    svc::ChannelMessage m;
    m.kind = svc::MessageKind::Query;
    svc::ServiceStatus status;
    const bool answered = Ask(name, m, std::chrono::seconds(5), &status, nullptr);
    if (supervised) *supervised = answered;
    if (answered) return status;
    auto history = ReadHistory(name);
    status = history.statuses.empty() ? svc::ServiceStatus{} : history.statuses.back();
    // With no supervisor to answer, nothing is running under control, whatever the last record
    // says. A history that breaks off at a running state still gives STOPPED here, with the other
    // fields of that record kept.
    status.currentState = svc::SERVICE_STOPPED;
    return status;
}

// Waits (bounded) until no supervisor of `name` answers any more.
bool WaitSupervisorGone(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The probe connects and closes without a request, which ServeClient drops. At least one
        // probe is made, even with a timeout of zero.
        const int probe = svc::ConnectControlSocket(svc::ServiceControlSocketPath(name).string());
        if (probe < 0) return true;
        ::close(probe);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Checks the record and that no earlier run is left, empties the history, then forks a supervisor
// and waits for its one outcome line on a pipe. The parent turns that line into messages and an
// exit status; the child never returns from here. Beyond the lookup it uses the name from the
// record, so the socket, history and log texts all go by one spelling.
int Start(const std::string& name, const std::vector<std::string>& extra, const Options& o) {
    svc::ServiceConfig config;
    if (auto e = svc::QueryServiceRecord(name, config)) return Fail(name, e);
    svc::SupervisorSetup setup;
    setup.serviceName = config.name;
    setup.startTimeout = o.timeout;
    if (!svc::SplitImagePath(config.imagePath, true, setup.programArgv))
        return Fail(name, svc::ERROR_FILE_NOT_FOUND, "bad image path '" + config.imagePath + "'");
    // The service name comes first among the start arguments, then those from the command line.
    setup.startArgs.push_back(config.name);
    setup.startArgs.insert(setup.startArgs.end(), extra.begin(), extra.end());
    // A service that reported STOPPED is stopped, as query says, even while its program
    // ends: the new run waits for the old one to be gone.
    bool supervised = false;
    // Any state but STOPPED refuses at once. The wait on the right applies to a program that
    // reported STOPPED while its supervisor still answers.
    if (CurrentStatus(config.name, &supervised).currentState != svc::SERVICE_STOPPED ||
        (supervised && !WaitSupervisorGone(config.name, o.timeout)))
        return Fail(name, svc::ERROR_SERVICE_ALREADY_RUNNING);
    // A new run has a new history.
    // Kept, the old run's statuses would be read as this one's.
    if (std::string error; !platform::machine::WriteFileAtomic(svc::ServiceHistoryPath(config.name), "", 0600, &error))
        return Fail(name, svc::ERROR_SERVICE_REQUEST_TIMEOUT, "its status history cannot be started anew: " + error);
    // Counted before the fork, so that what the new program logs lies behind it: with 40 records
    // now, the reading after a failure begins at index 40.
    const size_t logBefore = svc::EventLogRecordCount();

    int outcome[2];
    // Close-on-exec keeps the write end out of the service program. Inherited there, it would stay
    // open as long as the program runs and hide the end of a supervisor that died without an
    // outcome.
    if (::pipe2(outcome, O_CLOEXEC) != 0) return Fail(name, svc::ERROR_SERVICE_REQUEST_TIMEOUT, "pipe");
    // The fork copies unflushed output into the child, so the buffer is emptied first.
    std::cout.flush();
    pid_t pid = ::fork();
    if (pid < 0) return Fail(name, svc::ERROR_SERVICE_REQUEST_TIMEOUT, "fork");
    if (pid == 0) {
        // The supervisor outlives this command: a session of its own, and no terminal or
        // pipe of the caller held open.
        ::close(outcome[0]);
        ::setsid();
        int nullFd = ::open("/dev/null", O_RDWR);
        if (nullFd >= 0) {
            ::dup2(nullFd, 0);
            ::dup2(nullFd, 1);
            ::dup2(nullFd, 2);
            // If 0, 1 or 2 was closed, open may have returned that very number, and it must then
            // stay open.
            if (nullFd > 2) ::close(nullFd);
        }
        ::_exit(svc::RunSupervisor(setup, outcome[1]));
    }
    ::close(outcome[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + o.timeout + std::chrono::seconds(5);
    // The line may arrive in pieces. The parent has closed its write end, so a read of 0 means
    // that the supervisor ended without finishing the line. That, a poll error or the deadline
    // leaves the loop, and without a known prefix the error stays the request timeout.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{outcome[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[256];
        ssize_t n = ::read(outcome[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(outcome[0]);
    // The supervisor is a child of this command until it exits: leave it to init.
    if (line.rfind("STARTED ", 0) == 0) {
        uint32_t state = 0, exitCode = 0, specific = 0;
        std::sscanf(line.c_str(), "STARTED %u %u %u", &state, &exitCode, &specific);
        // STARTED can carry a stopped state: the service left START_PENDING by reporting STOPPED,
        // or FinishFailedStart found that report after the program ended. For the user this is a
        // failure, so the new error entries are printed and the status is 1.
        if (state == svc::SERVICE_STOPPED) {
            std::cerr << "svcctl: " << config.name << ": the service stopped while starting (exit code " << exitCode
                      << ", service-specific " << specific << ")\n";
            for (const std::string& reason : svc::ErrorTextsSince(config.name, logBefore))
                std::cerr << "svcctl: " << config.name << ": " << reason << "\n";
            return 1;
        }
        std::cout << config.name << ": " << svc::StateName(state) << "\n";
        return 0;
    }
    uint32_t error = svc::ERROR_SERVICE_REQUEST_TIMEOUT;
    // Just the number is taken; text that the supervisor adds after it, such as why it cannot
    // listen, is not shown.
    if (line.rfind("FAILED ", 0) == 0) std::sscanf(line.c_str(), "FAILED %u", &error);
    return Fail(config.name, error, "start");
}

// Sends one control and prints the status that came with the answer. For a stop or shutdown it
// first waits for the program's exit and takes the last recorded status instead, since the answer
// may show a service that is still stopping.
int SendControl(const std::string& name, uint32_t code, uint32_t eventType, const svc::DeviceEventData& data,
                const Options& o) {
    svc::ChannelMessage m;
    m.kind = svc::MessageKind::Control;
    m.a = static_cast<uint32_t>(o.timeout.count());
    m.b = code;
    m.c = eventType;
    m.device = data;
    svc::ServiceStatus status;
    svc::ServiceError result = 0;
    // No connection means no supervisor, hence no running service; an error from the control
    // itself comes back in `result`.
    if (!Ask(name, m, o.timeout, &status, &result)) return Fail(name, svc::ERROR_SERVICE_NOT_ACTIVE);
    if (result != 0) return Fail(name, result, "control " + std::to_string(code));
    if (code == svc::SERVICE_CONTROL_STOP || code == svc::SERVICE_CONTROL_SHUTDOWN) {
        // Wait for the program to end, so the history is complete when this returns.
        svc::ChannelMessage wait;
        wait.kind = svc::MessageKind::WaitExit;
        svc::ServiceError exitCode = 0;
        // The return value is not needed. If the supervisor has gone since the first request, Ask
        // fails at once and the history is already complete, because its last line is written
        // before the socket closes.
        Ask(name, wait, o.timeout, nullptr, &exitCode);
        auto history = ReadHistory(name);
        if (!history.statuses.empty()) status = history.statuses.back();
    }
    std::cout << StatusLine(name, status) << "\n";
    return 0;
}

// An unknown service is an error, while an installed one that does not run is shown as STOPPED
// with status 0.
int Query(const std::string& name) {
    svc::ServiceConfig config;
    if (auto e = svc::QueryServiceRecord(name, config)) return Fail(name, e);
    std::cout << StatusLine(config.name, CurrentStatus(name)) << "\n";
    return 0;
}

int History(const std::string& name) {
    // Read here rather than through ReadHistory, which would make a missing file look like a run
    // without reports.
    auto text = platform::machine::ReadWholeFile(svc::ServiceHistoryPath(name), 16u << 20);
    if (!text) return Fail(name, svc::ERROR_SERVICE_NOT_ACTIVE, "no recorded run");
    auto h = svc::ParseHistory(*text);
    for (const auto& s : h.statuses)
        std::cout << svc::StateName(s.currentState) << " exit=" << s.win32ExitCode
                  << " specific=" << s.serviceSpecificExitCode << " checkpoint=" << s.checkPoint
                  << " wait=" << s.waitHint << " accepts=" << s.controlsAccepted << "\n";
    // The exit code is recorded when the program has ended, so a run in progress shows its
    // statuses without this line.
    if (h.exitCode) std::cout << "process exit code " << *h.exitCode << "\n";
    return 0;
}

int Config(const std::string& name) {
    svc::ServiceConfig c;
    if (auto e = svc::QueryServiceRecord(name, c)) return Fail(name, e);
    std::cout << "name " << c.name << "\ndisplay name " << c.displayName << "\ntype " << c.serviceType << "\nstart "
              << c.startType << "\nerror control " << c.errorControl << "\nimage path " << c.imagePath << "\naccount "
              << c.account << "\n";
    return 0;
}

// Two requests on two connections: the first is answered as soon as the signal is sent, the second
// when the supervisor has reaped the program and completed the history, or when the time is up.
int Kill(const std::string& name, const Options& o) {
    svc::ChannelMessage m;
    m.kind = svc::MessageKind::Kill;
    if (!Ask(name, m, o.timeout, nullptr, nullptr)) return Fail(name, svc::ERROR_SERVICE_NOT_ACTIVE);
    svc::ChannelMessage wait;
    wait.kind = svc::MessageKind::WaitExit;
    Ask(name, wait, o.timeout, nullptr, nullptr);
    return 0;
}

}  // namespace

// Handles options first, then the name and the machine root, then the command. The exit status is
// 0 for success, 1 for a failed operation and 2 for wrong usage.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options o;
    // The option counts only before the command, and the last one given wins. After the command,
    // "--timeout" is an ordinary argument, which start passes on to the service.
    while (!args.empty() && args[0] == "--timeout") {
        uint32_t seconds = 0;
        if (args.size() < 2 || !ParseU32(args[1], seconds) || seconds == 0 || seconds > 3600) {
            std::cerr << kUsage;
            return 2;
        }
        o.timeout = std::chrono::seconds(seconds);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args[0];
    const std::string name = args[1];
    // Checked before the name is used to look up records or to form the socket and history paths.
    if (!svc::ValidServiceName(name)) {
        std::cerr << "svcctl: '" << name << "' is not a valid service name\n";
        return 2;
    }
    std::vector<std::string> rest(args.begin() + 2, args.end());
    // Service records below a directory that cannot be used would read as missing.
    if (std::string error; !platform::machine::CheckMachineRoot(error)) {
        std::cerr << "svcctl: " << error << "\n";
        return 1;
    }
    struct Simple {
        const char* command;
        uint32_t code;
    } simple[] = {{"stop", svc::SERVICE_CONTROL_STOP},
                  {"pause", svc::SERVICE_CONTROL_PAUSE},
                  {"continue", svc::SERVICE_CONTROL_CONTINUE},
                  {"interrogate", svc::SERVICE_CONTROL_INTERROGATE},
                  {"shutdown", svc::SERVICE_CONTROL_SHUTDOWN}};
    // These commands take no further arguments; "stop NAME x" matches nothing below either and
    // ends at the usage text.
    for (const auto& s : simple)
        if (command == s.command && rest.empty()) return SendControl(name, s.code, 0, {}, o);
    if (command == "start") return Start(name, rest, o);
    if (command == "control" && rest.size() == 1) {
        uint32_t code = 0;
        // The comma expression prints the usage and returns 2.
        if (!ParseU32(rest[0], code)) return std::cerr << kUsage, 2;
        return SendControl(name, code, 0, {}, o);
    }
    // The optional values go by position, so a device name needs a handle and a notification
    // before it. In "device NAME 0x8000 5" both stay at their defaults. Event and type may be
    // hexadecimal, handle and notification are decimal.
    if (command == "device" && rest.size() >= 2 && rest.size() <= 5) {
        uint32_t event = 0;
        svc::DeviceEventData data;
        if (!ParseU32(rest[0], event) || !ParseU32(rest[1], data.deviceType)) return std::cerr << kUsage, 2;
        if (rest.size() > 2 && !ParseU64(rest[2], data.deviceHandle)) return std::cerr << kUsage, 2;
        if (rest.size() > 3 && !ParseU64(rest[3], data.notification)) return std::cerr << kUsage, 2;
        if (rest.size() > 4) data.name = rest[4];
        if (data.name.size() > 1024) return std::cerr << "svcctl: the device name is too long\n", 2;
        return SendControl(name, svc::SERVICE_CONTROL_DEVICEEVENT, event, data, o);
    }
    // An unknown command, or a known one with the wrong number of arguments, falls through to the
    // usage text and status 2.
    if (rest.empty()) {
        if (command == "query") return Query(name);
        if (command == "history") return History(name);
        if (command == "config") return Config(name);
        if (command == "kill") return Kill(name, o);
    }
    std::cerr << kUsage;
    return 2;
}
