// Windows drive paths resolved on the drives of the machine directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/machine/test_root.h"
#include "platform/process/drive_path.h"

namespace fs = std::filesystem;

namespace {

// Builds two drives with names in mixed case, then looks up each Windows path and compares the
// result, relative to the machine directory, with the spelling on disk.
TEST(DrivePathTest, NamesMatchWithoutCaseAndOnlyAbsoluteDrivePathsAreFound) {
    platform::machine::ScopedMachineRoot root;
    const fs::path c = root.Path() / "drives" / "c";
    fs::create_directories(c / "WinNT" / "System32");
    fs::create_directories(c / "Program Files" / "Old Suite");
    // Two folders that differ only in case, so this test needs a file system that tells them
    // apart.
    fs::create_directories(c / "Dup");
    fs::create_directories(c / "dup");
    fs::create_directories(root.Path() / "drives" / "d");
    std::ofstream(c / "WinNT" / "System32" / "MFC42.DLL") << "x";
    std::ofstream(c / "Program Files" / "Old Suite" / "mfc42.dll") << "x";
    // Lies exactly where "C:\..\..\outside.dll" would lead from drives/c if the dots were
    // followed. Since the file exists, a lookup that climbed out of the drive would find it and
    // fail the case.
    std::ofstream(root.Path() / "outside.dll") << "x";

    struct Case {
        std::string windowsPath;
        std::string found;  // below the machine directory; empty: not found
    } cases[] = {
        {"C:\\WINNT\\system32\\mfc42.dll", "drives/c/WinNT/System32/MFC42.DLL"},
        {"c:/winnt/SYSTEM32/Mfc42.Dll", "drives/c/WinNT/System32/MFC42.DLL"},
        {"C:\\WINNT\\\\system32\\mfc42.dll", "drives/c/WinNT/System32/MFC42.DLL"},
        {"C:\\Program Files\\old suite\\MFC42.dll", "drives/c/Program Files/Old Suite/mfc42.dll"},
        {"C:\\WinNT\\System32\\", "drives/c/WinNT/System32"},
        {"C:\\", "drives/c"},
        {"d:\\", "drives/d"},
        // An exact name is taken before one that differs in case; else the first in order.
        {"C:\\dup", "drives/c/dup"},
        {"C:\\DUP", "drives/c/Dup"},
        {"C:\\WINNT\\system32\\nothing.dll", ""},
        {"E:\\WINNT", ""},
        {"\\WINNT\\system32\\mfc42.dll", ""},
        {"\\mfc42.dll", ""},
        {"WINNT\\system32\\mfc42.dll", ""},
        {"C:WINNT\\system32\\mfc42.dll", ""},
        {"C:", ""},
        {"", ""},
        {"1:\\x", ""},
        {"\\\\server\\share\\mfc42.dll", ""},
        {"//server/share/mfc42.dll", ""},
        {"C:\\WINNT\\..\\WINNT\\system32\\mfc42.dll", ""},
        {"C:\\..\\..\\outside.dll", ""},
        {"C:\\.\\WINNT", ""},
        {"C:\\WINNT\\system32\\mfc42.dll\\more", ""},
    };
    for (const auto& testCase : cases) {
        auto found = platform::process::FindOnDrive(root.Path(), testCase.windowsPath);
        if (testCase.found.empty()) {
            // The streamed text is evaluated only when the expectation fails, so an empty `found`
            // is not dereferenced here.
            EXPECT_FALSE(found) << testCase.windowsPath << " gave " << found->string();
        } else {
            // Must be an ASSERT, because the next check dereferences `found`.
            ASSERT_TRUE(found) << testCase.windowsPath;
            // The comparison is by text alone, so "C:\WinNT\System32\" also has to come back
            // without its trailing separator.
            EXPECT_EQ(fs::path(*found).lexically_relative(root.Path()).generic_string(), testCase.found)
                << testCase.windowsPath;
        }
    }
}

}  // namespace
