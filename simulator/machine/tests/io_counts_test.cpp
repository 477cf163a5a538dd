// The I/O counters of host drive block transfers live in a side file beside the machine file:
// a block read does not replace the machine file, every process reads the counts back, a real
// save carries them into the machine file, and a side file of another machine file, or one
// torn by a crash, is not read.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/machine/machine_root.h"
#include "simulator/tests/ctrlsim_program.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;
namespace fs = std::filesystem;

// The value of `key` in the [io 0] section of a machine file's text; empty when absent.
std::string IoValue(const std::string& machine, const std::string& key) {
    const size_t section = machine.find("\n[io 0]\n");
    if (section == std::string::npos) return {};
    std::istringstream in(machine.substr(section + 8));
    for (std::string line; std::getline(in, line) && !line.empty() && line[0] != '[';)
        if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
    return {};
}

uint64_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

std::string WholeFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class IoCountsFile : public DriverFixture {
protected:
    void SetUp() override {
        Seed("default");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    void Read(uint16_t host, uint32_t blocks) {
        auto buf = HostBlocks(1, host, 0, blocks, blocks);
        ASSERT_TRUE(Call(h_, buf));
        ASSERT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
    }
    std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    std::string DumpOfAnotherProcess() {
        auto r = simtest::RunCtrlsim({"dump"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    static fs::path MachineFile() { return platform::machine::MachinePath("controllers.txt"); }
    static fs::path SideFile() { return platform::machine::MachinePath("controllers.io"); }

    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(IoCountsFile, BlockReadsCountWithoutReplacingTheMachineFile) {
    const uint64_t machine = Inode(MachineFile());
    const std::string before = WholeFile(MachineFile());
    Read(0, 3);
    Read(0, 1);
    EXPECT_EQ(Inode(MachineFile()), machine) << "a block read replaced the machine file";
    EXPECT_EQ(WholeFile(MachineFile()), before);
    EXPECT_EQ(IoValue(Dump(), "controller"), "2 0 4 0");
    EXPECT_EQ(IoValue(Dump(), "host_0"), "2 0 4 0");
}

TEST_F(IoCountsFile, AnotherProcessSeesTheCountsBothWays) {
    Read(0, 3);
    Read(0, 3);
    EXPECT_EQ(IoValue(DumpOfAnotherProcess(), "host_0"), "2 0 6 0") << "a new process loads them";
    // Another process counts while this one keeps its parsed machine.
    auto r = simtest::RunCtrlsim({"io", "1", "read", "8", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string here = Dump();
    EXPECT_EQ(IoValue(here, "host_1"), "5 0 40 0");
    EXPECT_EQ(IoValue(here, "host_0"), "2 0 6 0");
    EXPECT_EQ(IoValue(here, "controller"), "7 0 46 0");
    Read(0, 1);
    const std::string there = DumpOfAnotherProcess();
    EXPECT_EQ(IoValue(there, "host_0"), "3 0 7 0");
    EXPECT_EQ(IoValue(there, "host_1"), "5 0 40 0");
}

TEST_F(IoCountsFile, ASaveCarriesTheCountsIntoTheMachineFileOnce) {
    Read(2, 4);
    EXPECT_EQ(IoValue(WholeFile(MachineFile()), "host_2"), "") << "not yet saved";
    ASSERT_TRUE(sim::SetVirtualClock(1797327000));  // a change of the machine: a real save
    EXPECT_EQ(IoValue(WholeFile(MachineFile()), "host_2"), "1 0 4 0");
    EXPECT_EQ(IoValue(DumpOfAnotherProcess(), "host_2"), "1 0 4 0") << "counted once, not twice";
    Read(2, 4);
    EXPECT_EQ(IoValue(DumpOfAnotherProcess(), "host_2"), "2 0 8 0");
}

// Each case leaves counts in the side file only, then breaks it or its link to the machine
// file: a new process takes the machine file's counts (none since the seed). A process that
// kept the machine parsed still holds its counts unless the machine file or the side file's
// head changed (then it takes the machine file's too), and its next count writes a sound
// side file again.
TEST_F(IoCountsFile, ASideFileOfAnotherMachineFileOrTornIsNotRead) {
    struct Case {
        const char* what;
        void (*spoil)();
        const char* afterNextRead;
    };
    const Case cases[] = {
        {"cut short", [] { fs::resize_file(SideFile(), fs::file_size(SideFile()) - 5); }, "2 0 4 0"},
        {"a byte changed",
         [] {
             std::string text = WholeFile(SideFile());
             text[text.find("host_0 = ") + 9] = '9';
             std::ofstream(SideFile(), std::ios::binary | std::ios::trunc) << text;
         },
         "2 0 4 0"},
        {"an old tail after the end", [] { std::ofstream(SideFile(), std::ios::app) << "host_0 = 1 1 1 1\n[end]\n"; },
         "2 0 4 0"},
        {"not a side file", [] { std::ofstream(SideFile(), std::ios::trunc) << std::string(5000, '['); }, "1 0 2 0"},
        {"the machine file edited by hand",
         [] {
             const std::string text = WholeFile(MachineFile());
             std::ofstream(MachineFile(), std::ios::binary | std::ios::trunc) << "# edited\n" << text;
         },
         "1 0 2 0"},
        {"the same machine seeded again", [] { ASSERT_TRUE(sim::SeedSample("default")); }, "1 0 2 0"},
    };
    for (const Case& c : cases) {
        Seed("default");
        Read(0, 2);
        ASSERT_EQ(IoValue(DumpOfAnotherProcess(), "host_0"), "1 0 2 0") << c.what;
        c.spoil();
        EXPECT_EQ(IoValue(DumpOfAnotherProcess(), "host_0"), "") << c.what;
        Read(0, 2);
        EXPECT_EQ(IoValue(DumpOfAnotherProcess(), "host_0"), c.afterNextRead) << c.what;
    }
}

}  // namespace
