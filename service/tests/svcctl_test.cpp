// The test service run as a program under svcctl, as the control manager would run it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"
#include "platform/service/service_records.h"

namespace fs = std::filesystem;
namespace svc = platform::service;
using raidsuite::testing::ProgramResult;
using raidsuite::testing::RunProgram;

namespace {

// Runs the service program and the command-line tools as separate processes and checks what they
// leave behind: exit codes, output, the recorded state history and the event log. Each test has a
// machine root of its own and a private copy of the service program. Svcctl drives the service
// through its stored record, so a test has to install TestSvc before it can start it, while
// Service runs the same program directly for its own options. TearDown ends a leftover service
// while the root still exists.
class SvcctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program lives in a folder with a blank, as under "Program Files".
        programDir_ = root_.Path() / "raid suite";
        fs::create_directories(programDir_);
        program_ = (programDir_ / "svctest").string();
        fs::copy_file(SVCTEST_PATH, program_);
    }
    void TearDown() override {
        // Whatever a failed test left running is ended (bounded).
        Run(SVCCTL_PATH, {"--timeout", "10", "kill", "TestSvc"});
    }

    ProgramResult Run(const std::string& tool, std::vector<std::string> args,
                      const std::map<std::string, std::string>& env = {}) {
        args.insert(args.begin(), tool);
        ProgramResult r = RunProgram(args, {}, std::chrono::seconds(60), env);
        // EXPECT is used because ASSERT cannot return from a function that has a result. A tool
        // that hangs is reported here after 60 seconds, and the caller still gets what it printed.
        EXPECT_TRUE(r.started && !r.timedOut) << tool << " " << r.err;
        return r;
    }
    ProgramResult Svcctl(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
        return Run(SVCCTL_PATH, std::move(args), env);
    }
    // Runs the copied program by hand, without svcctl, so only its command-line options can
    // succeed this way.
    ProgramResult Service(std::vector<std::string> args) { return Run(program_, std::move(args)); }

    // The states of the last run's history, repeats of one state folded.
    std::vector<std::string> HistoryStates(ProgramResult* out = nullptr) {
        ProgramResult r = Svcctl({"history", "TestSvc"});
        if (out) *out = r;
        std::vector<std::string> states;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            // This line records how the process ended and is not a state, so it must not enter the
            // sequence.
            if (line.rfind("process exit code", 0) == 0) continue;
            // Keeps the text before the first blank: "STOPPED exit=1066 specific=104" becomes
            // "STOPPED". A line without a blank is kept whole, since substr accepts npos as the
            // length.
            std::string state = line.substr(0, line.find(' '));
            if (states.empty() || states.back() != state) states.push_back(state);
        }
        return states;
    }

    platform::machine::ScopedMachineRoot root_;
    fs::path programDir_;
    std::string program_;
};

TEST_F(SvcctlTest, InstallRunPauseContinueStopAndTheRecordedSequence) {
    ProgramResult install = Service({"-i"});
    ASSERT_EQ(install.out, "TestSvc installed\n") << install.err;
    svc::ServiceConfig config;
    ASSERT_EQ(svc::QueryServiceRecord("TestSvc", config), svc::ERROR_SUCCESS);
    // The quotes are needed because the folder name holds a blank; without them the command line
    // could be split after "raid".
    EXPECT_EQ(config.imagePath, "\"" + program_ + "\"");

    ProgramResult start = Svcctl({"start", "TestSvc"});
    ASSERT_EQ(start.exitCode, 0) << start.err;
    EXPECT_EQ(start.out, "TestSvc: RUNNING\n");
    EXPECT_EQ(Svcctl({"start", "TestSvc"}).exitCode, 1);  // already running

    // outStart must be the beginning of the output and errPart may stand anywhere in the error
    // text. An empty string matches any text, so it means that this stream is not checked.
    struct Step {
        std::vector<std::string> args;
        int exitCode;
        std::string outStart;
        std::string errPart;
    } steps[] = {
        {{"pause", "TestSvc"}, 0, "TestSvc: PAUSED", ""},
        {{"query", "TestSvc"}, 0, "TestSvc: PAUSED (accepts 3, exit code 0", ""},
        {{"continue", "TestSvc"}, 0, "TestSvc: RUNNING", ""},
        {{"interrogate", "TestSvc"}, 0, "TestSvc: RUNNING", ""},
        {{"control", "TestSvc", "128"}, 0, "TestSvc: RUNNING", ""},
        {{"control", "TestSvc", "127"},
         1,
         "",
         "control 127: This function is not supported on this system. (error 120)"},
        {{"control", "TestSvc", "200"}, 1, "", "(error 120)"},
        {{"device", "TestSvc", "0x8000", "5", "0", "0", "{2ACCFE60-C130-11D2-B082-00A0C91EFB8B}"},
         0,
         "TestSvc: RUNNING",
         ""},
        {{"device", "TestSvc", "0x7777", "6", "12"}, 1, "", "(error 120)"},
        {{"stop", "TestSvc"}, 0, "TestSvc: STOPPED (accepts 3, exit code 0, service-specific 0", ""},
        {{"stop", "TestSvc"}, 1, "", "(error 1062)"},
        {{"query", "TestSvc"}, 0, "TestSvc: STOPPED", ""},
    };
    // The steps build on one another and cannot be reordered: query expects the state that pause
    // left, and the second stop gets error 1062 only because the first one has already stopped the
    // service.
    for (const auto& s : steps) {
        ProgramResult r = Svcctl(s.args);
        EXPECT_EQ(r.exitCode, s.exitCode) << s.args[0] << " " << r.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind(s.outStart, 0), 0u) << s.args[0] << ": " << r.out;
        EXPECT_NE(r.err.find(s.errPart), std::string::npos) << s.args[0] << ": " << r.err;
    }

    // The twelve expected states are two for the start, two for pause, two for continue, four for
    // the device event and two for the stop. The refused controls and the user control add none.
    ProgramResult history;
    // The interface arrival closes and reopens controller access: a pause and a continue.
    EXPECT_EQ(
        HistoryStates(&history),
        (std::vector<std::string>{"START_PENDING", "RUNNING", "PAUSE_PENDING", "PAUSED", "CONTINUE_PENDING", "RUNNING",
                                  "PAUSE_PENDING", "PAUSED", "CONTINUE_PENDING", "RUNNING", "STOP_PENDING", "STOPPED"}))
        << history.out;
    EXPECT_NE(history.out.find("process exit code 0\n"), std::string::npos) << history.out;

    ProgramResult dump = Run(EVTDUMP_PATH, {"--source", "TestSvc"});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    // Each search begins where the last text was found, so the messages must appear in this order.
    // A missing text leaves the position alone, and the later ones are still checked.
    size_t at = 0;
    for (const char* text :
         {"The TestSvc service was installed.", "The service was started.", "Debug: user control 128",
          "The service received an unsupported request.", "The service was stopped."}) {
        size_t found = dump.out.find(text, at);
        EXPECT_NE(found, std::string::npos) << text << "\n" << dump.out;
        if (found != std::string::npos) at = found;
    }

    // Remove deletes the record and the event source, and logs it.
    ProgramResult remove = Service({"-u"});
    EXPECT_EQ(remove.out, "TestSvc removed. (You must delete the file (" + program_ + ") yourself.)\n");
    EXPECT_EQ(Svcctl({"query", "TestSvc"}).exitCode, 1);
    // Error 2 is the Win32 code for something not found, here the key of the event source.
    ProgramResult key =
        Run(REGTOOL_PATH, {"list", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\TestSvc"});
    EXPECT_NE(key.err.find("error 2"), std::string::npos) << key.err;
    // The removal event outlives its source. With the source's key gone the dump cannot look up
    // the message, so it prints the bare number 101 and the inserted string.
    dump = Run(EVTDUMP_PATH, {});
    EXPECT_NE(dump.out.find("TestSvc  101\n  (no message text for event 101 of source TestSvc)\n  String: TestSvc\n"),
              std::string::npos)
        << dump.out;
}

TEST_F(SvcctlTest, AFailingStartLogsReportsStoppedAndANonZeroExitCode) {
    ASSERT_EQ(Service({"-i"}).exitCode, 0);
    // The variable is given to svcctl for this one start, and the service program has to see it as
    // well. 1066 is the Win32 code that says the real reason is in the service-specific code, here
    // 104.
    ProgramResult start = Svcctl({"start", "TestSvc"}, {{"SVCTEST_FAIL_INIT", "1"}});
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_NE(start.err.find("stopped while starting (exit code 1066, service-specific 104)"), std::string::npos)
        << start.err;
    // Wait (bounded) for the supervisor to record the program's end.
    ProgramResult history;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // start returns when STOPPED is reported, which can be before the process has ended, so the
    // exit code line may not be there on the first look.
    do {
        history = Svcctl({"history", "TestSvc"});
    } while (history.out.find("process exit code") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    // RUNNING must not appear, because the initialization failed before the service got that far.
    EXPECT_EQ(HistoryStates(), (std::vector<std::string>{"START_PENDING", "STOPPED"}));
    EXPECT_NE(history.out.find("STOPPED exit=1066 specific=104"), std::string::npos) << history.out;
    // The exit code is the Win32 code, as the system keeps it in 8 bits.
    EXPECT_NE(history.out.find("process exit code " + std::to_string(1066 & 0xFF) + "\n"), std::string::npos)
        << history.out;
    ProgramResult dump = Run(EVTDUMP_PATH, {});
    EXPECT_NE(dump.out.find("Error  TestSvc  104\n  The initialization process failed.\n"), std::string::npos)
        << dump.out;
    // The start message belongs to a successful start only, so a failed one must leave none in the
    // log.
    EXPECT_EQ(dump.out.find("The service was started."), std::string::npos);
}

// A program that ends slowly after its failed start: query says STOPPED, and a start goes
// by the same state instead of finding the old run "already running".
TEST_F(SvcctlTest, AStartRightAfterAFailedStartRuns) {
    ASSERT_EQ(Service({"-i"}).exitCode, 0);
    // The lingering keeps the old process alive for a while after it has reported STOPPED, so that
    // the next start meets it.
    ProgramResult failed = Svcctl({"start", "TestSvc"}, {{"SVCTEST_FAIL_INIT", "1"}, {"SVCTEST_LINGER_MS", "1500"}});
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    ProgramResult query = Svcctl({"query", "TestSvc"});
    EXPECT_EQ(query.out.rfind("TestSvc: STOPPED", 0), 0u) << query.out;
    // No variables are passed this time, so this run can initialize and must reach RUNNING.
    ProgramResult start = Svcctl({"start", "TestSvc"});
    EXPECT_EQ(start.exitCode, 0) << start.err;
    EXPECT_EQ(start.out, "TestSvc: RUNNING\n") << start.err;
    EXPECT_EQ(Svcctl({"stop", "TestSvc"}).exitCode, 0);
}

TEST_F(SvcctlTest, ShutdownStopsTheService) {
    ASSERT_EQ(Service({"-i"}).exitCode, 0);
    ASSERT_EQ(Svcctl({"start", "TestSvc"}).exitCode, 0);
    ProgramResult r = Svcctl({"shutdown", "TestSvc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("TestSvc: STOPPED", 0), 0u) << r.out;
    EXPECT_EQ(HistoryStates(), (std::vector<std::string>{"START_PENDING", "RUNNING", "STOP_PENDING", "STOPPED"}));
    // The states are the same as for a plain stop; only this event shows that the service received
    // the shutdown control itself.
    EXPECT_NE(Run(EVTDUMP_PATH, {}).out.find("Debug: shutdown"), std::string::npos);
}

TEST_F(SvcctlTest, OutsideTheControlManagerTheDispatcherFails) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{}}, {{"-x"}}, {{"--service"}}};
    for (const auto& c : cases) {
        ProgramResult r = Service(c.args);
        // The code is 1063, of which the exit status keeps the low 8 bits: 1063 - 1024 = 39. The
        // full number is checked in the error text.
        EXPECT_EQ(r.exitCode, static_cast<int>(svc::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT & 0xFF));
        EXPECT_NE(r.err.find("Error 1063"), std::string::npos) << r.err;
        // Started by hand: how it is meant to run, and where its options are.
        EXPECT_NE(r.err.find("svctest runs as the service TestSvc"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("svctest -? lists its options"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A channel variable naming something that is not the channel is not trusted.
    ProgramResult r = RunProgram({program_}, {}, std::chrono::seconds(30), {{"RAIDSUITE_SERVICE_CHANNEL", "3"}});
    EXPECT_EQ(r.exitCode, static_cast<int>(svc::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT & 0xFF));
}

TEST_F(SvcctlTest, CommandLineOfTheProgram) {
    const std::string help =
        "TestSvc v1.07\nUsage:\nsvctest -h,-?:\tThis help screen\nsvctest -v:\tVersion and "
        "Installation Information\nsvctest -i:\tInstall Service\nsvctest -u:\tRemove Service\n";
    // An -i or -u that did nothing exits 1 with the reason on standard error.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{"-?"}, 0, help, ""},
        {{"--help"}, 0, help, ""},
        {{"-V"}, 0, "TestSvc v1.07\nThe service is not installed\n", ""},
        {{"-u"}, 1, "", "TestSvc is not installed\n"},
        {{"-i"}, 0, "TestSvc installed\n", ""},
        {{"-I"}, 1, "", "TestSvc is already installed\n"},
        {{"-v"}, 0, "TestSvc v1.07\nThe service is currently installed\n", ""},
    };
    // The order matters, as the cases share one record: -V and -u first meet no service, -i
    // creates it, -I finds it already there and -v then reports it. The capital letters show that
    // case is ignored for these options.
    for (const auto& c : cases) {
        // Both streams are compared in full, so a message on the wrong one fails the case.
        ProgramResult r = Service(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST_F(SvcctlTest, ToolErrors) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errPart;
    } cases[] = {
        {{"start", "NoSuch"}, 1, "(error 1060)"},
        {{"query", "NoSuch"}, 1, "(error 1060)"},
        {{"stop", "NoSuch"}, 1, "(error 1062)"},
        {{"history", "NoSuch"}, 1, "no recorded run"},
        {{"start", "../x"}, 2, "not a valid service name"},
        {{"control", "TestSvc", "x"}, 2, "usage"},
        {{"--timeout", "0", "query", "TestSvc"}, 2, "usage"},
    };
    // Exit code 1 stands for a request that was understood but failed, and 2 for arguments refused
    // before that. An unknown name gives 1060 for start and query but 1062 for stop, where no run
    // is active.
    for (const auto& c : cases) {
        ProgramResult r = Svcctl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
    // A record whose program never connects times out and is ended.
    svc::ServiceConfig c;
    // The record is written directly because this program has no install option of its own.
    c.name = "Sleeper";
    c.imagePath = "/bin/sleep 30";
    ASSERT_EQ(svc::CreateServiceRecord(c), svc::ERROR_SUCCESS);
    // The program would sleep for 30 seconds, so with a limit of one second it is the timeout that
    // ends the wait and not the program's own exit.
    ProgramResult r = Svcctl({"--timeout", "1", "start", "Sleeper"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("(error 1053)"), std::string::npos) << r.err;
}

}  // namespace
