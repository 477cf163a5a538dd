// The table of Windows programs: stand-ins found by absolute path beside the build's lib folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/machine/test_root.h"
#include "platform/process/windows_programs.h"

namespace fs = std::filesystem;
namespace proc = platform::process;

namespace {

TEST(WindowsProgramsTest, StandInsLieInTheBinFolderBesideTheImage) {
    auto image = proc::OwnImagePath();
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, fs::canonical("/proc/self/exe"));
    const fs::path expect = image->parent_path().parent_path() / "bin" / "regsvr32";
    for (const char* name : {"regsvr32.exe", "REGSVR32.EXE", "RegSvr32.Exe"}) {
        auto path = proc::WindowsProgramPath(name);
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(*path, expect);
        EXPECT_TRUE(path->is_absolute());
    }
    // This test program lives in the build's tests folder: its bin folder is the build's.
    if (const char* bin = std::getenv("RAIDSUITE_BIN")) {
        EXPECT_EQ(expect, fs::canonical(bin) / "regsvr32");
    }
    for (const char* name : {"regsvr32", "cmd.exe", "regsvr32.exe ", "..\\regsvr32.exe", "/bin/sh", ""})
        EXPECT_FALSE(proc::WindowsProgramPath(name)) << name;
}

TEST(WindowsProgramsTest, UnknownProgramsDoNotRun) {
    platform::machine::ScopedMachineRoot root;
    EXPECT_EQ(proc::RunWindowsProgram({}), -1);
    EXPECT_EQ(proc::RunWindowsProgram({"cmd.exe", "/c", "exit 0"}), -1);
    EXPECT_EQ(proc::RunWindowsProgram({"sh", "-c", "exit 0"}), -1);
    // The stand-in itself runs: no library named is a usage error.
    EXPECT_EQ(proc::RunWindowsProgram({"regsvr32.exe", "/s"}), 2);
}

}  // namespace
