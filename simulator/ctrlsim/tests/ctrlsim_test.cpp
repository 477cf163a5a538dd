// Runs the built ctrlsim binary, and checks that it and this process see one machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/driver/driver.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "simulator/flash_api.h"
#include "simulator/sim_api.h"
#include "simulator/tests/driver_calls.h"

// POSIX leaves the declaration of this variable to the program. Ctrlsim copies it for the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    // Stays -1 when the run could not be set up, was killed at the deadline or ended by a signal.
    // An exit code is 0 to 255, so the two cannot be confused.
    int code = -1;
    std::string out, err;
};

// Runs ctrlsim with `args`; `env` sets variables (an empty value unsets one). Bounded: a
// run that takes longer than 30 seconds is killed and reported as failed.
Result Ctrlsim(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    Result r;
    // A non-empty RAIDSUITE_BIN names the directory of the binary under test; otherwise the path
    // compiled into the test is used.
    const char* bin = std::getenv("RAIDSUITE_BIN");
    std::string exe = bin && *bin ? std::string(bin) + "/ctrlsim" : std::string(CTRLSIM_PATH);
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the started program. The copies that dup2
    // makes on 1 and 2 do not inherit the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
    // A map, so that a variable from env replaces the inherited one instead of standing beside it.
    // What this process has in its environment otherwise reaches the child unchanged.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v.empty()) vars.erase(k);
        else vars[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    // These arrays point into envStrings and argStrings, which must stay alive and unchanged until
    // execve. Everything is prepared before the fork so that the child makes nothing but plain
    // system calls; 127 is its exit code when the program cannot be started.
    std::vector<char*> envp, argv;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{exe};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has to close its write ends first, as above: with them open, the pipes would not
    // report their end after the child exits. The steady clock keeps the limit unaffected by
    // changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together. Reading one to its end first could leave the child blocked
    // on the other once that is full.
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The one-second limit brings the loop back to the deadline check even when the child is
        // silent; a timeout and an interrupted poll are both simply tried again.
        if (::poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable because a closed pipe may report it without POLLIN; the
            // read then returns 0 and the end is noticed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe can stay in the array, and
                // the cleanup below knows not to close it twice.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    // A pipe still open here means the deadline passed. The child is killed before waitpid, which
    // would otherwise wait for it without limit.
    if (open > 0) ::kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After a timeout the code is -1 whatever the status says, so the expected 0 cannot match.
    r.code = open > 0 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return r;
}

// A file that cannot be read gives "<missing>", so comparisons fail with a readable text instead
// of dereferencing an empty optional.
std::string FileText(const fs::path& p) { return platform::machine::ReadWholeFile(p, 1 << 20).value_or("<missing>"); }

// A raw driver buffer of the firmware request 0x17 that sets the alarm to `value`.
std::vector<uint8_t> SetAlarmRequest(uint8_t value) {
    // 0x17 and 0xFFFF are what the journal later prints as sub-opcode and address. The value goes
    // 76 bytes past offset 28; the tests read the answer's status from the same base, at 28 + 6.
    std::vector<uint8_t> set = drvtest::Firmware(0, 0x17, 0xFFFF, 1);
    set[28 + 76] = value;
    return set;
}

class CtrlsimTest : public ::testing::Test {
protected:
    // The file the tests compare before and after a command to see whether the machine was
    // changed.
    fs::path MachineFile() const { return root_.Path() / "controllers.txt"; }
    // Made anew for each test, as gtest builds a fixture object per test, so no machine carries
    // over from one to the next.
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(CtrlsimTest, GapsSampleShowsDriverNumbersZeroAndTwo) {
    Result init = Ctrlsim({"init", "--sample", "gaps"});
    ASSERT_EQ(init.code, 0) << init.err;
    Result show = Ctrlsim({"show"});
    ASSERT_EQ(show.code, 0) << show.err;
    // The sample is useful because ports and driver numbers disagree: port 1 carries controller 2
    // and port 3 carries controller 0. In the firmware version 0x0221 the high byte is 2 and the
    // low byte 0x21 is 33, hence 2.33.
    EXPECT_NE(show.out.find("port 1    controller 2  type 0xFE"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("port 3    controller 0  type 0xFE"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("firmware 2.33 (0x0221)"), std::string::npos) << show.out;
    size_t count = 0;
    // Counts the word over the whole output, so a third controller fails the test, and so does a
    // further line that contains "controller ".
    for (size_t p = show.out.find("controller "); p != std::string::npos; p = show.out.find("controller ", p + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(CtrlsimTest, DefaultDirectoryIsCreatedAndSeededOnFirstUse) {
    fs::path home = root_.Path() / "home";
    fs::create_directories(home);
    // The empty strings remove both variables from the child's environment, which leaves HOME as
    // the way to find a directory. Without this the run would use the directory of the fixture or
    // of the user.
    Result show = Ctrlsim({"show"}, {{"RAIDSUITE_ROOT", ""}, {"XDG_STATE_HOME", ""}, {"HOME", home.string()}});
    ASSERT_EQ(show.code, 0) << show.err;
    fs::path dir = home / ".local" / "state" / "raidsuite";
    EXPECT_TRUE(fs::exists(dir / "controllers.txt"));
    EXPECT_TRUE(fs::exists(dir / "os"));
    EXPECT_NE(show.out.find("port 0    controller 0"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find(dir.string()), std::string::npos) << show.out;
}

TEST_F(CtrlsimTest, BadInputExitsNonZeroAndLeavesTheMachine) {
    // Gives the failing commands a valid machine to damage; without one, some would fail simply
    // because there is nothing to work on.
    ASSERT_EQ(Ctrlsim({"init", "--sample", "win9x"}).code, 0);
    std::string before = FileText(MachineFile());
    fs::path bad = root_.Path() / "bad.txt";
    ASSERT_TRUE(platform::machine::WriteFileAtomic(bad, "[machine]\nplatform = nt\n[port 0]\ncontroller = 3\n"));
    // The cases share one machine and the same expected text, which works because none of them may
    // change it. They cover bad values, missing operands, unknown words, unreadable and invalid
    // files, and an init that would overwrite without --force.
    const std::vector<std::vector<std::string>> cases = {
        {"init", "--sample", "nosuch", "--force"},
        {"init", "--sample", "gaps"},  // exists, no --force
        {"init", "--bogus"},
        {"load", bad.string()},
        {"load", (root_.Path() / "missing.txt").string()},
        {"fault", "explode"},
        {"fault", "fail", "--count", "0"},
        {"fault", "fail", "--controller", "16"},
        {"fault", "return-code"},
        {"fault", "unresponsive", "7"},
        {"fault", "firmware-status", "0x15"},
        {"advance", "-5"},
        {"advance", "soon"},
        {"clock", "sideways"},
        {"journal", "--everything"},
        {"frobnicate"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        // Names the failing command line in gtest's output, as the expectations below are the same
        // for each case.
        SCOPED_TRACE(joined);
        Result r = Ctrlsim(args);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(FileText(MachineFile()), before);
    }
}

TEST_F(CtrlsimTest, MalformedMachineFileIsReportedAndKept) {
    // The third line is neither a section nor an assignment, and the reports are expected to name
    // it by its number.
    std::string broken = "[machine]\nplatform = nt\nwhat is this\n";
    ASSERT_TRUE(platform::machine::WriteFileAtomic(MachineFile(), broken));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show"}, {"dump"}, {"fault", "fail"}, {"advance", "5"}, {"journal"}}) {
        SCOPED_TRACE(args[0]);
        Result r = Ctrlsim(args);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
        EXPECT_EQ(FileText(MachineFile()), broken);
    }
    // The driver finds no devices on a broken machine rather than guessing.
    EXPECT_EQ(platform::driver::OpenDevice("\\\\.\\Scsi0:"), platform::driver::INVALID_DEVICE_HANDLE);
    // Opening a device from this process must not replace the broken file with a sample either.
    EXPECT_EQ(FileText(MachineFile()), broken);
    // --force replaces it.
    ASSERT_EQ(Ctrlsim({"init", "--force"}).code, 0);
    // A successful show proves that the replacement can be read, not just that init reported
    // success.
    EXPECT_EQ(Ctrlsim({"show"}).code, 0);
}

TEST_F(CtrlsimTest, IfMissingSeedsOnlyAnEmptyDirectory) {
    ASSERT_EQ(Ctrlsim({"init", "--if-missing", "--sample", "gaps"}).code, 0);
    std::string gaps = FileText(MachineFile());
    // Port 3 is one of the ports of the gaps sample, so this shows that the option still honours
    // --sample when it does seed.
    EXPECT_NE(gaps.find("[port 3]"), std::string::npos);
    // Asking for a different sample makes an overwrite visible. Finding a machine already there is
    // a success, not an error.
    Result again = Ctrlsim({"init", "--if-missing", "--sample", "win9x"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(FileText(MachineFile()), gaps);
}

TEST_F(CtrlsimTest, LoadTakesADump) {
    ASSERT_EQ(Ctrlsim({"init", "--sample", "gaps"}).code, 0);
    Result dump = Ctrlsim({"dump"});
    ASSERT_EQ(dump.code, 0);
    fs::path file = root_.Path() / "saved.txt";
    ASSERT_TRUE(platform::machine::WriteFileAtomic(file, dump.out));
    // The machine is emptied in between, and that is checked, so that the last comparison cannot
    // pass on what was left from before the load.
    ASSERT_EQ(Ctrlsim({"init", "--force", "--sample", "none"}).code, 0);
    EXPECT_NE(Ctrlsim({"show"}).out.find("no controllers"), std::string::npos);
    Result load = Ctrlsim({"load", file.string()});
    ASSERT_EQ(load.code, 0) << load.err;
    // Exact equality, so dump and load have to keep the whole text, order and spacing included.
    EXPECT_EQ(Ctrlsim({"dump"}).out, dump.out);
}

TEST_F(CtrlsimTest, TwoProcessesSeeOneMachine) {
    ASSERT_TRUE(sim::SeedSample("default"));
    auto h = platform::driver::OpenDevice("\\\\.\\Scsi0:");
    ASSERT_NE(h, platform::driver::INVALID_DEVICE_HANDLE);
    // Passes a buffer to the driver through the handle opened in this process. The buffer is not
    // const: answers are written back into it, as the status checks below show.
    auto call = [&](std::vector<uint8_t>& buf) { return drvtest::Call(h, buf); };
    std::vector<uint8_t> version(30, 0);
    version[0] = 28;
    // Eight bytes are copied from a seven-character literal, so the terminating zero goes along.
    std::memcpy(version.data() + 4, "tezx000", 8);
    version[16] = 0x01;
    version[17] = 0x4C;
    version[24] = 2;

    // A fault set by the other process acts here.
    ASSERT_EQ(Ctrlsim({"fault", "fail", "--count", "1"}).code, 0);
    // Each call gets its own copy of the request, so the failed call cannot influence the second.
    // The fault has a count of 1: the first call uses it up and the second succeeds.
    auto v1 = version;
    EXPECT_FALSE(call(v1));
    auto v2 = version;
    EXPECT_TRUE(call(v2));

    // A clock moved there is seen here.
    ASSERT_EQ(Ctrlsim({"clock", "virtual", "5000"}).code, 0);
    ASSERT_EQ(Ctrlsim({"advance", "60"}).code, 0);
    // 5000 plus the 60 seconds advanced, exactly: the virtual clock does not move by itself while
    // the commands run.
    EXPECT_EQ(sim::Now(), 5060);

    // A value stored here is seen there.
    std::vector<uint8_t> set = SetAlarmRequest(6);
    ASSERT_TRUE(call(set));
    // The call going through and the request succeeding are separate things; a status of 1 says
    // the firmware carried it out, and only then is the dump worth checking.
    ASSERT_EQ(set[28 + 6], 1);
    Result dump = Ctrlsim({"dump"});
    EXPECT_NE(dump.out.find("alarm_state = 6"), std::string::npos) << dump.out;

    // And the journal there lists the calls made here.
    Result journal = Ctrlsim({"journal"});
    ASSERT_EQ(journal.code, 0);
    EXPECT_NE(journal.out.find("DRV_VERSION controller 0 CALL FAILED [fault fail]"), std::string::npos) << journal.out;
    EXPECT_NE(journal.out.find("sub-opcode 0x17 address 0xFFFF"), std::string::npos) << journal.out;
    ASSERT_EQ(Ctrlsim({"journal", "--clear"}).code, 0);
    // Read through the API here, so it also shows that the clearing done by the other process took
    // effect in this one.
    auto j = sim::ReadJournal();
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->empty());
    platform::driver::CloseDevice(h);
}

TEST_F(CtrlsimTest, FaultCommandsReachTheMachine) {
    ASSERT_EQ(Ctrlsim({"init", "--sample", "gaps"}).code, 0);
    // The options come in another order than list prints them, and the fault is narrowed to one
    // controller and one code. The faults set after it must be added to it, not replace it, as the
    // list has to show all four.
    ASSERT_EQ(Ctrlsim({"fault", "return-code", "0x99", "--count", "2", "--controller", "2", "--code", "0x4C0E"}).code,
              0);
    ASSERT_EQ(Ctrlsim({"fault", "execute-then-fail"}).code, 0);
    ASSERT_EQ(Ctrlsim({"fault", "unresponsive", "0"}).code, 0);
    ASSERT_EQ(Ctrlsim({"fault", "firmware-status", "0x16", "0xFFF8", "--info", "7", "--controller", "2"}).code, 0);
    Result list = Ctrlsim({"fault", "list"});
    ASSERT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("driver return_code x2 return code 0x99 controller 2 code 0x4C0E"), std::string::npos)
        << list.out;
    // No --count was given, so x1 shows the default.
    EXPECT_NE(list.out.find("driver execute_then_fail x1"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("controller 0 not responding"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("firmware status 0xFFF8 info 0x7 for sub-opcode 0x16 x1 controller 2"), std::string::npos)
        << list.out;
    ASSERT_EQ(Ctrlsim({"fault", "clear"}).code, 0);
    // The exact comparison catches a kind of fault that clear forgets, such as the unresponsive
    // controller, which is set separately from the counted ones.
    EXPECT_EQ(Ctrlsim({"fault", "list"}).out, "");
    Result help = Ctrlsim({"fault", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("execute-then-fail"), std::string::npos);
}

// The second of two equal requests fails: the fault lets the first pass, executed.
TEST_F(CtrlsimTest, AFirmwareStatusFaultCanLetTheFirstRequestsPass) {
    ASSERT_TRUE(sim::SeedSample("default"));
    // A --skip that is not a number is refused. The exact comparison of the list below also proves
    // that this attempt left no fault behind.
    EXPECT_NE(Ctrlsim({"fault", "firmware-status", "0x17", "0xFFF4", "--skip", "x"}).code, 0);
    ASSERT_EQ(Ctrlsim({"fault", "firmware-status", "0x17", "0xFFF4", "--info", "3", "--skip", "1"}).code, 0);
    Result list = Ctrlsim({"fault", "list"});
    // "x1 after 1" reads as one failure still to come after one request that passes.
    EXPECT_EQ(list.out, "firmware status 0xFFF4 info 0x3 for sub-opcode 0x17 x1 after 1\n");
    EXPECT_NE(Ctrlsim({"dump"}).out.find("count = 1\nskip = 1\n"), std::string::npos);
    auto h = platform::driver::OpenDevice("\\\\.\\Scsi0:");
    ASSERT_NE(h, platform::driver::INVALID_DEVICE_HANDLE);
    auto call = [&](std::vector<uint8_t>& buf) { return drvtest::Call(h, buf); };
    // Different values tell the requests apart in the machine: 6 can come only from the first and
    // 2 only from the second.
    std::vector<uint8_t> first = SetAlarmRequest(6), second = SetAlarmRequest(2);
    ASSERT_TRUE(call(first));
    // The status word has its low byte first. The shift binds tighter than the or, so this is low
    // | (high << 8), and 1 is success.
    EXPECT_EQ(first[28 + 6] | first[28 + 7] << 8, 1) << "the first passes";
    EXPECT_NE(Ctrlsim({"dump"}).out.find("alarm_state = 6"), std::string::npos);
    // The skip is used up and gone from the text, while the failure itself is still pending.
    EXPECT_EQ(Ctrlsim({"fault", "list"}).out, "firmware status 0xFFF4 info 0x3 for sub-opcode 0x17 x1\n");
    ASSERT_TRUE(call(second));
    // Bytes 0xF4 and 0xFF combine to 0xFFF4, the status given on the command line. The call itself
    // still returns true, because the fault sits in the firmware's answer and not in the driver
    // call.
    EXPECT_EQ(second[28 + 6] | second[28 + 7] << 8, 0xFFF4) << "the second fails";
    EXPECT_EQ(second[28 + 8], 3) << "with the info word";
    EXPECT_NE(Ctrlsim({"dump"}).out.find("alarm_state = 6"), std::string::npos) << "and is not executed";
    EXPECT_EQ(Ctrlsim({"fault", "list"}).out, "");
    platform::driver::CloseDevice(h);
}

}  // namespace

namespace {

TEST_F(CtrlsimTest, ShowListsChannelsAndDevicesOfTheDefaultSample) {
    ASSERT_EQ(Ctrlsim({"init", "--force"}).code, 0);
    Result show = Ctrlsim({"show"});
    ASSERT_EQ(show.code, 0) << show.err;
    // The lines hold numbers that are easy to swap: channel 0 has firmware number 1 and channel 1
    // has 0, and position 4 carries id 5.
    for (const char* line :
         {"channel 0  SCSI  firmware number 1  address 0x00110000  own id 7",
          "channel 1  SCSI  firmware number 0  address 0x00120000  own id 7",
          "position 4  entry 0x0150  id 5   lun 0  disk      RAIDSIM  RS-9G2 ULTRA2    0112  9139 MB",
          "position 5  entry 0x0160  id 6   lun 0  processor RAIDSIM  RS-ENCL BAY 6"}) {
        EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
    }
    size_t disks = 0;
    for (size_t p = show.out.find("lun 0  disk"); p != std::string::npos; p = show.out.find("lun 0  disk", p + 1))
        ++disks;
    // The pattern includes the device type, so the processor in the enclosure bay is not counted
    // among the nine disks.
    EXPECT_EQ(disks, 9u);
    // 53349720 sectors are three times 17783240: four components of that size in a RAID-5 lose the
    // space of one to parity. The host drive covers the array from sector 0 with the same size.
    for (const char* line : {"logical 5  disk  disks 0:2  \"LD_005\"  17783240 sectors  ok  RAID-1 master of 2",
                             "logical 6  disk  disks 1:2  \"LD_006\"  35566480 sectors  ok  RAID-1 member after 5",
                             "logical 8  disk  disks 1:3  \"LD_008\"  35566480 sectors  ok  pool hot fix",
                             "array 1  RAID-5  components 1 2 3 4  \"RAID5\"  53349720 sectors  ready",
                             "host 0  on drive 1  \"HD0\"  53349720 sectors from 0"}) {
        EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
    }
}

TEST_F(CtrlsimTest, ShowMarksLostComponentsForeignHostDrivesAndEnclosures) {
    // A sample with texts that show must print and texts it must not print.
    struct Case {
        const char* sample;
        std::vector<const char*> lines, absent;
    };
    // The absent texts guard against a drive or enclosure being described as two things. Logical
    // drive 6 is a mirror member, as 7 comes after it, so it must not appear as a master; an
    // enclosure with a processor must not also be listed as one without.
    const Case cases[] = {
        {"scanfixture",
         {"array 1  RAID-5  components 1 2 3 4 (missing)  \"RAID5\"  53349720 sectors  fail",
          "host 3  on drive 20  \"FOREIGN\"  4096000 sectors from 0  of another controller",
          "logical 5  disk  disks 0:2  \"LD_005\"  17783240 sectors  ok  RAID-1 master of 3",
          "logical 7  disk  disks 0:3  \"LD_007\"  17783240 sectors  building  RAID-1 member after 6"},
         {"logical 6  disk  disks 1:1  \"LD_006\"  35566480 sectors  ok  RAID-1 master"}},
        {"enclosure", {"enclosure 0  processor 0:5  slots 0:0 0:1 0:2 0:3 0:4 -"}, {"without processor"}},
        {"enclosures",
         {"enclosure without processor 0  8 slots  \"\" \"\"  not configured",
          "enclosure without processor 1  8 slots  \"RAIDSIM\" \"SHELF B\"  entries 1:0:0 1:1:1 1:2:2 1:3:4"},
         {"processor 0:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        ASSERT_EQ(Ctrlsim({"init", "--force", "--sample", c.sample}).code, 0);
        Result show = Ctrlsim({"show"});
        ASSERT_EQ(show.code, 0) << show.err;
        for (const char* line : c.lines) EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
        for (const char* line : c.absent) EXPECT_EQ(show.out.find(line), std::string::npos) << line << "\n" << show.out;
    }
}

// A private hot fix drive is marked with its array, as the pool's is.
TEST_F(CtrlsimTest, ShowMarksAnArraysPrivateHotFixDrive) {
    ASSERT_EQ(Ctrlsim({"init", "--force"}).code, 0);
    Result dump = Ctrlsim({"dump"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    const size_t array = dump.out.find("[array 0 1]\n");
    ASSERT_NE(array, std::string::npos) << dump.out;
    std::string text = dump.out;
    // Inserted directly behind the section header, because a line belongs to the section it stands
    // in. Working on a dump avoids writing a whole machine by hand.
    text.insert(array + std::string("[array 0 1]\n").size(), "hot_fix = 7\n");
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "private_hot_fix.txt";
    std::string error;
    ASSERT_TRUE(platform::machine::WriteFileAtomic(file, text, 0600, &error)) << error;
    Result load = Ctrlsim({"load", file.string()});
    ASSERT_EQ(load.code, 0) << load.err;
    Result show = Ctrlsim({"show"});
    ASSERT_EQ(show.code, 0) << show.err;
    // The newline in the expected text makes sure that nothing follows the mark on that line.
    EXPECT_NE(show.out.find("\"LD_007\"  17783240 sectors  ok  private hot fix of array 1\n"), std::string::npos)
        << show.out;
    // The pool's hot fix drive must not take on the private mark as well.
    EXPECT_EQ(show.out.find("\"LD_008\"  35566480 sectors  ok  pool hot fix  private"), std::string::npos) << show.out;
}

// A flash store written by this process is what ctrlsim, another process, shows and dumps.
TEST_F(CtrlsimTest, ShowsTheFlashStoreAnotherProcessWrote) {
    ASSERT_EQ(Ctrlsim({"init", "--sample", "default"}).code, 0);
    Result fresh = Ctrlsim({"show"});
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    // Checked first, so that the line found later is known to come from the edit below.
    EXPECT_EQ(fresh.out.find("flash  "), std::string::npos) << "nothing to show for a fresh store";
    std::string error;
    ASSERT_TRUE(sim::EditFlashStore(
        0,
        [](sim::FlashStore& f) {
            // The sum is chosen to carry into the second byte: 1 + 2 + 3 + 250 = 256, shown as
            // 0x00000100. In the dump 250 appears as fa.
            f.Write(0x102, std::vector<uint8_t>{1, 2, 3, 250});
            f.held[13] = std::vector<uint8_t>(40, 7);
            // A nonzero handle makes the access count as open, and the next one is kept ahead of
            // it.
            f.handle = 1;
            f.nextHandle = 2;
        },
        &error))
        << error;
    Result show = Ctrlsim({"show"});
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("flash  4 bytes written (byte sum 0x00000100), holds section 13, access open (handle 1)"),
              std::string::npos)
        << show.out;
    Result dump = Ctrlsim({"dump"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("[flash_bytes 0]\n0x00000102 = 010203fa\n"), std::string::npos) << dump.out;
}

}  // namespace

namespace {

// A console that died leaves its hold until the firmware's time limit: show names each hold
// of the controller with its holder and when it ends.
TEST_F(CtrlsimTest, ShowListsHoldsWithHolderAndExpiry) {
    constexpr int64_t kExpires = 1000120;
    // Appended as text to the sample, with a leading newline so the section header starts on its
    // own line. The two kinds of hold get different holders, 77 and 78, so their lines can be told
    // apart.
    const std::string holds =
        "\n[maintenance 0 0]\nholder = 77\nexpires = " + std::to_string(kExpires) +
        "\n\n[lock 0 0]\nkind = 3\ndrive = 5\nholder = 78\nexpires = " + std::to_string(kExpires) + "\n";
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(*sim::SampleText("default") + holds, &error)) << error;
    struct Case {
        int64_t now;
        const char* left;
    };
    // 100 seconds before the end and the last second in which the hold still stands: 1000120 -
    // 1000119 = 1. The singular case also shows that a hold is listed right up to its end.
    const Case cases[] = {{kExpires - 100, "100 s left"}, {kExpires - 1, "1 s left"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        // Without a virtual clock, the time taken to start the binary could change the seconds
        // left.
        ASSERT_TRUE(sim::SetVirtualClock(c.now));
        const Result show = Ctrlsim({"show"});
        ASSERT_EQ(show.code, 0) << show.err;
        const std::string until = "  until " + std::to_string(kExpires) + " (";
        EXPECT_NE(show.out.find("maintenance  whole controller  holder 77" + until), std::string::npos) << show.out;
        EXPECT_NE(show.out.find("lock kind 3  drive 5  holder 78" + until), std::string::npos) << show.out;
        const size_t line = show.out.find("holder 77");
        ASSERT_NE(line, std::string::npos);
        // The search is confined to the line of holder 77, since the lock ends at the same moment
        // and prints the same number of seconds.
        EXPECT_NE(show.out.substr(line, show.out.find('\n', line) - line).find(c.left), std::string::npos) << show.out;
    }
}

}  // namespace
