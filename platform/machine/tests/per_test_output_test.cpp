// The test programs show what a case printed only when the case does not pass: the program is
// run again on probe cases that print on every path (stdio, iostreams, the descriptor, a child
// process) and then pass, fail, abort or die as a death test expects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/machine/run_program.h"

namespace {

// brief: GoogleTest's brief mode, as CTest runs the programs (only failing cases printed).
raidsuite::testing::ProgramResult RunProbes(const std::string& filter, const std::string& extra = {},
                                            bool brief = false) {
    std::vector<std::string> argv = {raidsuite::testing::OwnProgramPath(), "--gtest_filter=" + filter,
                                     "--gtest_also_run_disabled_tests"};
    if (!extra.empty()) argv.push_back(extra);
    return raidsuite::testing::RunProgram(argv, {}, std::chrono::seconds(60),
                                          {{"RAIDSUITE_TEST_CASE_TIMEOUT", "30"}, {"GTEST_BRIEF", brief ? "1" : "0"}});
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every way a case or the code under test prints, each line tagged.
void PrintEverywhere(const char* tag) {
    std::fprintf(stderr, "%s: fprintf to stderr\n", tag);
    std::printf("%s: printf to stdout\n", tag);
    std::cerr << tag << ": std::cerr\n";
    std::cout << tag << ": std::cout\n";
    const std::string line = std::string(tag) + ": write to descriptor 2\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    const std::string child = std::string("echo '") + tag + ": child process' >&2";
    (void)!std::system(child.c_str());
}

const char* const kPrintLines[] = {"fprintf to stderr", "printf to stdout",      "std::cerr",
                                   "std::cout",         "write to descriptor 2", "child process"};
// What reaches the descriptors at once; buffered standard output is lost when a program aborts.
const char* const kUnbufferedLines[] = {"fprintf to stderr", "std::cerr", "write to descriptor 2", "child process"};

TEST(PerTestOutput, ShowsWhatAFailingCasePrintedAndHidesWhatAPassingOnePrinted) {
    const auto result = RunProbes("OutputProbe.DISABLED_PrintsAndPasses:OutputProbe.DISABLED_PrintsAndFails");
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::string all = result.out + result.err;
    EXPECT_NE(result.out.find("[       OK ] OutputProbe.DISABLED_PrintsAndPasses"), std::string::npos) << all;
    EXPECT_FALSE(Has(all, "passing case")) << all;
    const size_t run = result.out.find("[ RUN      ] OutputProbe.DISABLED_PrintsAndFails");
    const size_t failed = result.out.find("[  FAILED  ] OutputProbe.DISABLED_PrintsAndFails");
    ASSERT_NE(run, std::string::npos) << all;
    ASSERT_NE(failed, std::string::npos) << all;
    // Between the case's own two lines (standard output is buffered: not in the order printed).
    const std::string theCase = result.out.substr(run, failed - run);
    for (const char* line : kPrintLines)
        EXPECT_TRUE(Has(theCase, std::string("failing case: ") + line)) << line << "\n" << all;
    EXPECT_TRUE(Has(theCase, "the failure itself")) << all;
    EXPECT_TRUE(Has(theCase, "after the failure")) << all;
}

TEST(PerTestOutput, ShowsWhatACaseThatAbortsPrintedBeforeIt) {
    const auto result = RunProbes("OutputProbe.DISABLED_PrintsAndPasses:OutputProbe.DISABLED_PrintsAndAborts");
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 128 + SIGABRT) << result.out << result.err;
    const std::string all = result.out + result.err;
    EXPECT_FALSE(Has(all, "passing case")) << all;
    for (const char* line : kUnbufferedLines)
        EXPECT_TRUE(Has(all, std::string("aborting case: ") + line)) << line << "\n" << all;
}

// Under CTest only the failing cases are printed; a case that ends the program is still named.
TEST(PerTestOutput, InBriefModePrintsOnlyTheFailingCasesAndNamesACaseThatEndsTheProgram) {
    const auto failing =
        RunProbes("OutputProbe.DISABLED_PrintsAndPasses:OutputProbe.DISABLED_PrintsAndFails", {}, true);
    ASSERT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 1) << failing.out << failing.err;
    const std::string all = failing.out + failing.err;
    EXPECT_FALSE(Has(all, "DISABLED_PrintsAndPasses")) << all;
    EXPECT_FALSE(Has(all, "[ RUN      ]")) << all;
    EXPECT_TRUE(Has(failing.out, "[  FAILED  ] OutputProbe.DISABLED_PrintsAndFails")) << all;
    EXPECT_TRUE(Has(all, "the failure itself")) << all;

    const auto aborting =
        RunProbes("OutputProbe.DISABLED_PrintsAndPasses:OutputProbe.DISABLED_PrintsAndAborts", {}, true);
    ASSERT_TRUE(aborting.started);
    EXPECT_EQ(aborting.exitCode, 128 + SIGABRT) << aborting.out << aborting.err;
    const std::string ended = aborting.out + aborting.err;
    EXPECT_TRUE(Has(ended, "*** the program ended in OutputProbe.DISABLED_PrintsAndAborts")) << ended;
    EXPECT_FALSE(Has(ended, "DISABLED_PrintsAndPasses")) << ended;
}

TEST(PerTestOutput, ShowsWhatACaseThatHangsPrintedBeforeTheDeadline) {
    const auto result = raidsuite::testing::RunProgram(
        {raidsuite::testing::OwnProgramPath(), "--gtest_filter=OutputProbe.DISABLED_PrintsAndHangs",
         "--gtest_also_run_disabled_tests"},
        {}, std::chrono::seconds(60), {{"RAIDSUITE_TEST_CASE_TIMEOUT", "1"}, {"GTEST_BRIEF", "0"}});
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 128 + SIGABRT) << result.out << result.err;
    const std::string all = result.out + result.err;
    EXPECT_TRUE(Has(all, "hanging case: fprintf to stderr")) << all;
    EXPECT_TRUE(Has(result.err, "OutputProbe.DISABLED_PrintsAndHangs did not end within 1 s")) << all;
}

// A death test's child prints to the stream GoogleTest reads, in both styles of death test, and
// shows nothing of its parent's case.
TEST(PerTestOutput, LeavesADeathTestTheStandardErrorOfItsChild) {
    for (const char* style : {"--gtest_death_test_style=fast", "--gtest_death_test_style=threadsafe"}) {
        const auto result = RunProbes("OutputProbe.DISABLED_ExpectsDyingWords", style);
        ASSERT_TRUE(result.started) << style;
        ASSERT_FALSE(result.timedOut) << style;
        EXPECT_EQ(result.exitCode, 0) << style << "\n" << result.out << result.err;
        // Neither the child's words nor, from a forked child that exits, the parent's.
        EXPECT_FALSE(Has(result.out + result.err, "dying words")) << style << "\n" << result.out << result.err;
        EXPECT_FALSE(Has(result.out + result.err, "passing case")) << style << "\n" << result.out << result.err;
    }
}

// Run only by the tests above, in a program of their own.
TEST(OutputProbe, DISABLED_PrintsAndPasses) { PrintEverywhere("passing case"); }

TEST(OutputProbe, DISABLED_PrintsAndFails) {
    PrintEverywhere("failing case");
    ADD_FAILURE() << "the failure itself";
    std::fprintf(stderr, "after the failure\n");
}

TEST(OutputProbe, DISABLED_PrintsAndAborts) {
    PrintEverywhere("aborting case");
    std::abort();
}

TEST(OutputProbe, DISABLED_PrintsAndHangs) {
    std::fprintf(stderr, "hanging case: fprintf to stderr\n");
    for (;;) ::pause();
}

TEST(OutputProbe, DISABLED_ExpectsDyingWords) {
    std::fprintf(stderr, "passing case: before its death test\n");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "dying words\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "dying words");
}

}  // namespace
