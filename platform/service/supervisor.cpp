/*
 * Runs one service program from its spawn to its exit and answers requests about it on a Unix
 * socket. RunSupervisor opens that socket, spawns the program with one end of a socket pair, gives
 * the other end to a ServiceController and waits for the start. A start in time leads to the
 * serving loop, a failed one to FinishFailedStart. The loop both takes clients and reaps the
 * program, and the `exited` flag in the shared Supervised record ends it. The history is completed
 * before the socket is removed, and waiting clients are told last.
 */
#include "supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "control_channel.h"
#include "service_controller.h"
#include "service_files.h"
#include "supervised_start.h"

extern char** environ;

namespace platform::service {

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The copy below includes the terminating zero, so a path that exactly fills sun_path is
    // already too long.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Starts the program with the channel on descriptor 3 and its output in the service log.
pid_t SpawnProgram(const SupervisorSetup& setup, int channelFd, std::string& error) {
    int logFd = ::open(ServiceLogPath(setup.serviceName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (nullFd >= 0) posix_spawn_file_actions_adddup2(&actions, nullFd, 0);
    if (logFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, logFd, 1);
        posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    }
    // Duplicating clears close-on-exec, so the program gets these descriptors and not the
    // originals. The channel goes last: a log or null descriptor that happened to have its number
    // has been duplicated by then.
    posix_spawn_file_actions_adddup2(&actions, channelFd, kServiceChannelFd);

    std::vector<std::string> env;
    std::string prefix = std::string(kServiceChannelVariable) + "=";
    // An inherited channel variable is dropped, so the program finds one value for it, the one
    // added below.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    env.push_back(prefix + std::to_string(kServiceChannelFd));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn wants writable char pointers; `args` and `env` own the text and must stay
    // unchanged until it returns. argv[0] is used as the path as it stands, without a PATH search.
    std::vector<std::string> args = setup.programArgv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (logFd >= 0) ::close(logFd);
    if (nullFd >= 0) ::close(nullFd);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        error = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

// The status goes first because the client stops reading at the Result message.
void Reply(int fd, const ServiceController& controller, ServiceError result) {
    ChannelMessage status;
    status.kind = MessageKind::Status;
    status.status = controller.Status();
    SendMessage(fd, status);
    ChannelMessage r;
    r.kind = MessageKind::Result;
    r.b = result;
    SendMessage(fd, r);
}

}  // namespace

int ListenControlSocket(const std::string& path, std::string& error) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        error = "the control socket path is too long: " + path;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    ::unlink(path.c_str());
    // bind creates the socket file and fails where one exists, even a leftover that nobody listens
    // on; hence the unlink before it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectControlSocket(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A socket file left without a listener refuses the connection, which callers see as -1, the
    // same as no file.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// One control client: its request answered, or, for a wait for the exit, kept in `waiters`.
void ServeClient(int client, Supervised& run, std::vector<int>& waiters) {
    bool closed = false;
    auto m = ReceiveMessage(client, 2000, &closed);
    if (m && m->kind == MessageKind::Control) {
        // `a` is the client's time limit in milliseconds: 5000 waits up to 5 s, 0 means the
        // default of 30 s. Other clients queue in the listen backlog meanwhile.
        ServiceError r = run.controller.Control(m->b, m->c, m->device, std::chrono::milliseconds(m->a ? m->a : 30000));
        Reply(client, run.controller, r);
    } else if (m && m->kind == MessageKind::Query) {
        Reply(client, run.controller, ERROR_SUCCESS);
    } else if (m && m->kind == MessageKind::Kill) {
        ::kill(run.pid, SIGKILL);
        Reply(client, run.controller, ERROR_SUCCESS);
    } else if (m && m->kind == MessageKind::WaitExit) {
        // The connection stays open past this call; TellWaiters answers and closes it.
        waiters.push_back(client);
        return;
    }
    ::close(client);
}

// Serves controls until the program ends.
void ServeUntilExit(int listenFd, Supervised& run, std::vector<int>& waiters) {
    // Reaping happens between clients and ends the loop, so a Kill request in ServeClient meets a
    // pid that is not yet reaped and cannot have passed to another process.
    while (!run.exited) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) ServeClient(client, run, waiters);
        }
        run.exited = Reap(run.pid, run.exitCode);
    }
}

void TellWaiters(const std::vector<int>& waiters, int exitCode) {
    for (int w : waiters) {
        ChannelMessage r;
        r.kind = MessageKind::Result;
        r.b = static_cast<uint32_t>(exitCode);
        SendMessage(w, r);
        ::close(w);
    }
}

}  // namespace

int RunSupervisor(const SupervisorSetup& setup, int outcomeFd) {
    const std::string& name = setup.serviceName;
    std::string error;
    std::string socketPath = ServiceControlSocketPath(name).string();
    int listenFd = ListenControlSocket(socketPath, error);
    if (listenFd < 0) {
        WriteOutcome(outcomeFd, "FAILED " + std::to_string(ERROR_SERVICE_ALREADY_RUNNING) + " " + error);
        return 1;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        WriteOutcome(outcomeFd, "FAILED " + std::to_string(ERROR_SERVICE_REQUEST_TIMEOUT));
        ::unlink(socketPath.c_str());
        return 1;
    }
    // The parent's copy of pair[1] is closed right after the spawn. Held open, it would keep the
    // channel from closing when the program ends, and WaitDisconnected would run to its limit.
    pid_t pid = SpawnProgram(setup, pair[1], error);
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        AppendHistoryLine(name, "note " + error);
        WriteOutcome(outcomeFd, "FAILED " + std::to_string(ERROR_FILE_NOT_FOUND));
        ::unlink(socketPath.c_str());
        return 1;
    }

    ServiceController controller(pair[0], setup.startArgs,
                                 [&](const ServiceStatus& s) { AppendHistoryLine(name, FormatHistoryStatus(s)); });
    Supervised run{pid, controller};
    if (!WaitForStart(run, std::chrono::steady_clock::now() + setup.startTimeout)) {
        FinishFailedStart(name, run, outcomeFd);
        ::close(listenFd);
        ::unlink(socketPath.c_str());
        return 0;
    }
    // This releases the waiting start command; from here on clients reach the supervisor through
    // the control socket.
    WriteOutcome(outcomeFd, StartedLine(controller.Status()));

    std::vector<int> waiters;
    ServeUntilExit(listenFd, run, waiters);
    // The channel may still hold the last reports; the program's end closes it.
    controller.WaitDisconnected(std::chrono::seconds(5));
    RecordStoppedUnlessReported(name, controller.Status(), ERROR_PROCESS_ABORTED);
    // The last history line comes before the socket's removal and the replies to waiters, so a
    // client that is told of the exit can read a complete history.
    AppendHistoryLine(name, FormatHistoryExit(run.exitCode));
    ::close(listenFd);
    ::unlink(socketPath.c_str());
    TellWaiters(waiters, run.exitCode);
    return 0;
}

}  // namespace platform::service
