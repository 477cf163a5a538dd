// Linked into every test program beside per_test_root.cpp: what a case prints (standard output
// and error, its child processes' too) goes to a file while it runs and is shown only when the
// case does not pass, so that a failing program's output is its failures, not the expected
// errors of the cases that passed. Both streams share the file, so their lines stay in order;
// it is shown on standard output, before GoogleTest's "[  FAILED  ]" line. A case that ends the
// program (a crash, an abort, a sanitizer's report, the per-case deadline) has it shown too, followed by the case's
// name.

#include "platform/machine/per_test_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

// The sanitizers' runtime calls this back when it ends the program after a report; absent
// (null) in a program built without them.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// Set up once before the first case; read by the signal handlers.
int g_capture = -1;  // the unlinked file a case's output goes to
// The running case's name, for a case that ends the program: in brief mode GoogleTest prints
// no line for a case until it has ended.
char g_caseLine[512];
size_t g_caseLineLength = 0;
int g_ownOut = -1;  // the program's own standard output and error
int g_ownErr = -1;
volatile sig_atomic_t g_capturing = 0;
pid_t g_capturer = 0;  // a forked child inherits the state but shows nothing

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[NSIG];

void WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n <= 0) return;
        data += n;
        size -= n;
    }
}

void FlushStreams() {
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// The output is shown first; then the signal goes where it went before: a fault recurs on
// return at the same instruction, a signal sent by kill or abort is sent again.
void ReleaseOutputOfCaseThatEnded() {
    if (!g_capturing || ::getpid() != g_capturer) return;
    raidsuite::testing::ReleaseCaseOutput();
    WriteAll(STDOUT_FILENO, g_caseLine, static_cast<ssize_t>(g_caseLineLength));
}

void OnFatalSignal(int number, siginfo_t* info, void*) {
    ReleaseOutputOfCaseThatEnded();
    ::sigaction(number, &g_previous[number], nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(number);
}

void OnSanitizerDeath() { ReleaseOutputOfCaseThatEnded(); }

class PerTestOutput : public ::testing::EmptyTestEventListener {
public:
    // Not called in the child of a "threadsafe" death test, which runs its case again in a new
    // process: GoogleTest forwards no events there, and the child's standard error stays the
    // pipe it reads.
    void OnTestStart(const ::testing::TestInfo& info) override {
        FlushStreams();
        const std::string line =
            "\n*** the program ended in " + std::string(info.test_suite_name()) + "." + info.name() + "\n";
        g_caseLineLength = std::min(line.size(), sizeof g_caseLine);
        std::memcpy(g_caseLine, line.data(), g_caseLineLength);
        if (::ftruncate(g_capture, 0) != 0 || ::lseek(g_capture, 0, SEEK_SET) != 0) return;
        if (::dup2(g_capture, STDOUT_FILENO) < 0 || ::dup2(g_capture, STDERR_FILENO) < 0) {
            (void)::dup2(g_ownOut, STDOUT_FILENO);
            return;
        }
        g_capturer = ::getpid();
        g_capturing = 1;
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!g_capturing) return;
        FlushStreams();
        if (info.result() != nullptr && info.result()->Passed()) {
            g_capturing = 0;
            (void)::dup2(g_ownOut, STDOUT_FILENO);
            (void)::dup2(g_ownErr, STDERR_FILENO);
            return;
        }
        raidsuite::testing::ReleaseCaseOutput();
    }
};

bool StartCapturing() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/raidsuite-case-output-XXXXXX";
    g_capture = ::mkostemp(path.data(), O_CLOEXEC);
    if (g_capture < 0) return false;
    ::unlink(path.c_str());
    g_ownOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    g_ownErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (g_ownOut < 0 || g_ownErr < 0) return false;
    for (const int number : kFatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, &g_previous[number]);
    }
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(OnSanitizerDeath);
    std::atexit(ReleaseOutputOfCaseThatEnded);  // a case that calls exit()
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestOutput);
    return true;
}

[[maybe_unused]] const bool g_outputRegistered = StartCapturing();

}  // namespace

namespace raidsuite::testing {

void ReleaseCaseOutput() {
    if (!g_capturing || ::getpid() != g_capturer) return;
    g_capturing = 0;
    (void)::dup2(g_ownOut, STDOUT_FILENO);
    (void)::dup2(g_ownErr, STDERR_FILENO);
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(g_capture, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        WriteAll(STDOUT_FILENO, buffer, n);
        offset += n;
    }
}

}  // namespace raidsuite::testing
