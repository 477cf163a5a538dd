// The per-case deadline of the test programs: a case that runs past it ends the program, and
// the output names the case, even though the program's other cases share its process.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/machine/run_program.h"

namespace {

struct DeadlineCase {
    const char* filter;
    const char* timeout;  // RAIDSUITE_TEST_CASE_TIMEOUT
    bool ends;            // the program is ended by the deadline
};

class PerTestDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(PerTestDeadline, EndsOnlyACaseThatRunsPastItAndNamesIt) {
    const DeadlineCase& c = GetParam();
    const std::string self = raidsuite::testing::OwnProgramPath();
    ASSERT_FALSE(self.empty());
    const auto result = raidsuite::testing::RunProgram(
        {self, std::string("--gtest_filter=") + c.filter, "--gtest_also_run_disabled_tests"}, {},
        std::chrono::seconds(60), {{"RAIDSUITE_TEST_CASE_TIMEOUT", c.timeout}, {"GTEST_BRIEF", "0"}});
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut) << result.out << result.err;
    const std::string named =
        std::string("DeadlineProbe.DISABLED_SleepsThreeSeconds did not end within ") + c.timeout + " s";
    if (c.ends) {
        EXPECT_EQ(result.exitCode, 128 + SIGABRT) << result.out << result.err;
        EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
        // The case before it ran and passed in the same process.
        EXPECT_NE(result.out.find("[       OK ] DeadlineProbe.DISABLED_EndsAtOnce"), std::string::npos) << result.out;
    } else {
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.err.find("did not end within"), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Probes, PerTestDeadline,
    ::testing::Values(
        DeadlineCase{"DeadlineProbe.DISABLED_EndsAtOnce:DeadlineProbe.DISABLED_SleepsThreeSeconds", "1", true},
        DeadlineCase{"DeadlineProbe.DISABLED_EndsAtOnce:DeadlineProbe.DISABLED_SleepsThreeSeconds", "30", false},
        DeadlineCase{"DeadlineProbe.DISABLED_EndsAtOnce", "1", false}));

// Run only by the test above, in a program of their own.
TEST(DeadlineProbe, DISABLED_EndsAtOnce) { SUCCEED(); }
TEST(DeadlineProbe, DISABLED_SleepsThreeSeconds) { std::this_thread::sleep_for(std::chrono::seconds(3)); }

}  // namespace
