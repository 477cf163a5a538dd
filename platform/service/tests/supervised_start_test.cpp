// The outcome of a start that svcctl's supervisor saw fail: a program's last reports are read
// before the outcome is told, however slowly the channel is read.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/machine/test_root.h"
#include "platform/service/control_channel.h"
#include "platform/service/service_files.h"
#include "platform/service/supervised_start.h"

namespace svc = platform::service;
using namespace std::chrono_literals;

namespace {

constexpr const char* Name = "TestSvc";

// A program that has started and ended: the child is reaped here, as the supervisor's wait
// would have reaped it.
pid_t EndedProgram(int exitCode) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(exitCode);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

svc::ChannelMessage StatusMessage(uint32_t state, uint32_t exitCode = 0, uint32_t specific = 0) {
    svc::ChannelMessage m;
    m.kind = svc::MessageKind::Status;
    m.status.currentState = state;
    m.status.win32ExitCode = exitCode;
    m.status.serviceSpecificExitCode = specific;
    return m;
}

// The program's end of the channel: hello, the start taken (so the supervisor saw it
// connect), then `reports`, then closed.
void ProgramSays(int fd, const std::vector<svc::ChannelMessage>& reports) {
    svc::ChannelMessage hello;
    hello.strings = {Name};
    ASSERT_TRUE(svc::SendMessage(fd, hello));
    bool closed = false;
    auto start = svc::ReceiveMessage(fd, 10000, &closed);
    ASSERT_TRUE(start && start->kind == svc::MessageKind::Start);
    for (const auto& r : reports) ASSERT_TRUE(svc::SendMessage(fd, r));
    ::close(fd);
}

// FinishFailedStart on `run`: the outcome line it wrote.
std::string OutcomeOf(svc::Supervised& run) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    int writeEnd = out[1];
    svc::FinishFailedStart(Name, run, writeEnd);
    EXPECT_EQ(writeEnd, -1);
    char buffer[256] = {};
    ssize_t n = ::read(out[0], buffer, sizeof buffer - 1);
    ::close(out[0]);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

svc::ServiceHistory History() {
    std::ifstream in(svc::ServiceHistoryPath(Name));
    std::stringstream text;
    text << in.rdbuf();
    return svc::ParseHistory(text.str());
}

// The program reported STOPPED with why it could not start and exited; its end was seen while
// that report was still being read (a loaded machine). The start is told as stopped, with the
// program's own codes, not as a program that ended unexpectedly.
TEST(SupervisedStart, AStopReportStillBeingReadWhenTheEndIsSeenIsTheOutcome) {
    platform::machine::ScopedMachineRoot root;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    std::atomic<bool> readingStop{false};
    svc::ServiceController controller(fds[0], {Name}, [&](const svc::ServiceStatus& s) {
        if (s.currentState == svc::SERVICE_STOPPED) {
            readingStop = true;
            std::this_thread::sleep_for(300ms);
        }
        svc::AppendHistoryLine(Name, svc::FormatHistoryStatus(s));
    });
    ProgramSays(fds[1], {StatusMessage(svc::SERVICE_START_PENDING), StatusMessage(svc::SERVICE_STOPPED, 1066, 104)});
    svc::Supervised run{EndedProgram(1), controller};
    run.exited = true;
    run.exitCode = 1;
    run.connected = true;  // the start was taken
    for (int i = 0; i < 1000 && !readingStop; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(readingStop);

    EXPECT_EQ(OutcomeOf(run), "STARTED 1 1066 104\n");
    svc::ServiceHistory history = History();
    ASSERT_EQ(history.statuses.size(), 2u);
    EXPECT_EQ(history.statuses.back().win32ExitCode, 1066u);
    EXPECT_EQ(history.exitCode, 1);
}

// A program that ended without a STOPPED report did end unexpectedly: so told, and so written
// down; one that never said hello did not respond.
TEST(SupervisedStart, AnEndWithoutAStopReportIsAnAbortAndNoHelloATimeout) {
    {
        platform::machine::ScopedMachineRoot root;
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        svc::ServiceController controller(fds[0], {Name}, [](const svc::ServiceStatus& s) {
            svc::AppendHistoryLine(Name, svc::FormatHistoryStatus(s));
        });
        ProgramSays(fds[1], {StatusMessage(svc::SERVICE_START_PENDING)});
        svc::Supervised run{EndedProgram(2), controller};
        run.exited = true;
        run.exitCode = 2;
        run.connected = true;  // the start was taken
        EXPECT_EQ(OutcomeOf(run), "FAILED " + std::to_string(svc::ERROR_PROCESS_ABORTED) + "\n");
        svc::ServiceHistory history = History();
        ASSERT_FALSE(history.statuses.empty());
        EXPECT_EQ(history.statuses.back().currentState, svc::SERVICE_STOPPED);
        EXPECT_EQ(history.statuses.back().win32ExitCode, svc::ERROR_PROCESS_ABORTED);
    }
    {
        platform::machine::ScopedMachineRoot root;
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        svc::ServiceController controller(fds[0], {Name});
        ::close(fds[1]);
        svc::Supervised run{EndedProgram(3), controller};
        run.exited = true;
        run.exitCode = 3;
        EXPECT_EQ(OutcomeOf(run), "FAILED " + std::to_string(svc::ERROR_SERVICE_REQUEST_TIMEOUT) + "\n");
    }
}

}  // namespace
