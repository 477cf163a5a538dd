// Linked into every test program beside per_test_root.cpp: when RAIDSUITE_TEST_CASE_TIMEOUT
// gives a number of seconds, a case that runs longer ends the program with the case's name.
// The whole program is one CTest entry, so its own deadline covers all its cases; this one
// keeps a single hung case from eating that deadline unnamed. An alarm, not a thread: death
// tests fork, and a forked child does not inherit the alarm.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine/per_test_output.h"

namespace {

// Written before the alarm is set, read only by the signal handler.
char g_message[512];
size_t g_messageLength = 0;

void OnDeadline(int) {
    raidsuite::testing::ReleaseCaseOutput();  // what the case printed before it hung
    (void)!::write(STDERR_FILENO, g_message, g_messageLength);
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

class PerTestDeadline : public ::testing::EmptyTestEventListener {
public:
    explicit PerTestDeadline(unsigned seconds) : seconds_(seconds) {}

    void OnTestStart(const ::testing::TestInfo& info) override {
        const std::string text = "\n*** " + std::string(info.test_suite_name()) + "." + info.name() +
                                 " did not end within " + std::to_string(seconds_) +
                                 " s (RAIDSUITE_TEST_CASE_TIMEOUT)\n";
        g_messageLength = std::min(text.size(), sizeof g_message);
        std::memcpy(g_message, text.data(), g_messageLength);
        ::alarm(seconds_);
    }

    void OnTestEnd(const ::testing::TestInfo&) override { ::alarm(0); }

private:
    unsigned seconds_;
};

[[maybe_unused]] const bool g_deadlineRegistered = [] {
    const char* value = std::getenv("RAIDSUITE_TEST_CASE_TIMEOUT");
    const long seconds = value ? std::strtol(value, nullptr, 10) : 0;
    if (seconds <= 0) return false;
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestDeadline(static_cast<unsigned>(seconds)));
    return true;
}();

}  // namespace
