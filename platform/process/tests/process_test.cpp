// Starting programs from an argument vector: exit codes, signals, programs that cannot
// start, arguments that a shell would interpret, and descriptors the caller holds.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/process/process.h"

namespace proc = platform::process;
namespace fs = std::filesystem;

namespace {

// Gives each test its own machine directory, which also holds the files that the probe writes.
class ProcessTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;

    // Reads in binary, so the NUL bytes the probe writes survive. A file that does not exist reads
    // as an empty string, so a probe that wrote nothing shows up as a mismatch.
    std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ProcessTest, ExitCodesAndSignals) {
    struct Case {
        std::vector<std::string> args;
        // The probe's own exit code, or -1 when a signal ended it. 255 is the largest exit status
        // a process can report, and it must stay distinct from -1.
        int expect;
    } cases[] = {
        {{"exit", "0"}, 0},    {{"exit", "1"}, 1},     {{"exit", "3"}, 3},    {{"exit", "255"}, 255},
        {{"signal", "9"}, -1}, {{"signal", "15"}, -1}, {{"signal", "2"}, -1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"probe"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(proc::RunProcess(PROBE_PATH, argv), c.expect) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(ProcessTest, ProgramsThatCannotStart) {
    const fs::path notExecutable = root_.Path() / "plain.txt";
    // A valid script, but created without execute permission, so the start has to fail on the mode
    // and not on the content.
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
    struct Case {
        std::string program;
        std::vector<std::string> argv;
    } cases[] = {
        {(root_.Path() / "missing").string(), {"missing"}},
        {notExecutable.string(), {"plain.txt"}},
        {root_.Path().string(), {"folder"}},
        // Never looked up in PATH, and a relative path is refused outright.
        {"true", {"true"}},
        {"process_probe", {"process_probe", "exit", "0"}},
        {"", {"x"}},
        {PROBE_PATH, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::RunProcess(c.program, c.argv), -1) << "'" << c.program << "'";
    int error = 0;
    // StartProcess reports the reason as an errno value, which RunProcess folds into its -1.
    EXPECT_EQ(proc::StartProcess((root_.Path() / "missing").string(), {"missing"}, {}, nullptr, &error), -1);
    EXPECT_EQ(error, ENOENT);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramVerbatim) {
    const fs::path witness = root_.Path() / "X";
    const fs::path out = root_.Path() / "args.bin";
    // Packs substitutions, separators, redirections, globs, quotes and a newline into one
    // argument. If a shell read it, the touch commands or the redirection would create the witness
    // file.
    const std::string every = "$(touch " + witness.string() + ") `touch " + witness.string() + "` ; & && || | > " +
                              witness.string() + " < /dev/null * ? [a] ~ %PATH% $HOME \\ \" ' ! # \n\t{x,y} ()";
    std::vector<std::string> args = {every, "", " ", "--", "-c", "a b"};
    std::vector<std::string> argv = {"probe", "args", out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(proc::RunProcess(PROBE_PATH, argv), 0);
    std::string expect;
    // The probe ends each argument with a NUL, so borders and empty arguments stay visible: ""
    // followed by " " gives a NUL, a blank and a NUL.
    for (const auto& a : args) expect += a + '\0';
    EXPECT_EQ(Slurp(out), expect);
    EXPECT_FALSE(fs::exists(witness));
}

TEST_F(ProcessTest, NoDescriptorOfTheCallerIsInherited) {
    // Descriptors opened without close-on-exec, as a careless caller leaves them.
    int file = ::open((root_.Path() / "held").c_str(), O_RDWR | O_CREAT, 0600);
    int pipeFds[2];
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pipe(pipeFds), 0);
    // dup2 does not copy the close-on-exec flag, so 200 could be inherited as well. The high
    // number catches a launcher that closes just the first few descriptors.
    int high = ::dup2(file, 200);
    ASSERT_EQ(high, 200);
    const fs::path out = root_.Path() / "fds.txt";
    EXPECT_EQ(proc::RunProcess(PROBE_PATH, {"probe", "fds", out.string()}), 0);
    // The probe's own output file is the one descriptor above 2 it may report.
    std::string listed = Slurp(out);
    std::istringstream lines(listed);
    std::vector<int> fds;
    for (int fd; lines >> fd;) fds.push_back(fd);
    // If the held file, both pipe ends and 200 leaked, at least five numbers would be listed
    // instead of one.
    EXPECT_EQ(fds.size(), 1u) << listed;
    ::close(file);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(high);
}

TEST_F(ProcessTest, StandardStreamsAndEnvironmentAreTheCallersChoice) {
    const fs::path out = root_.Path() / "stdout.txt";
    // Opened close-on-exec, yet it must reach the child as its standard output. The three runs
    // share this one open file and its offset, so their lines follow one another instead of
    // overwriting.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::setenv("PROBE_PARENT_ONLY", "parent", 1);
    struct Case {
        // A list replaces the whole environment, so the parent's variable is unset in the second
        // case. A null pointer passes the caller's environment on, as in the third.
        const std::vector<std::string>* env;
        std::string name;
        std::string printed;
    };
    const std::vector<std::string> env = {"PROBE_ONLY=this"};
    Case cases[] = {
        {&env, "PROBE_ONLY", "another-name this\n"},
        {&env, "PROBE_PARENT_ONLY", "another-name (unset)\n"},
        {nullptr, "PROBE_PARENT_ONLY", "another-name parent\n"},
    };
    std::string expect;
    for (const auto& c : cases) {
        int error = 0;
        pid_t pid = proc::StartProcess(PROBE_PATH, {"another-name", "env", c.name}, {-1, fd, -1}, c.env, &error);
        ASSERT_GT(pid, 0) << error;
        // Waiting before the next start keeps the output in the order of the cases. The wait after
        // it must give -1, since the child has already been collected.
        EXPECT_EQ(proc::WaitProcess(pid), 0);
        EXPECT_EQ(proc::WaitProcess(pid), -1);  // waited for already
        expect += c.printed;
    }
    ::unsetenv("PROBE_PARENT_ONLY");
    ::close(fd);
    EXPECT_EQ(Slurp(out), expect);
}

}  // namespace
