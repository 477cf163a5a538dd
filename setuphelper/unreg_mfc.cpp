#include <string>
#include <string_view>

#include "pellum.h"
#include "platform/process/windows_programs.h"

namespace {

// The command line the setup program's own platform would run is
//   regsvr32.exe /u /s  "<folder>\mfc42.dll"
// in a buffer of 256 characters; folders that would not fit it are refused the same way
// here, though the program now starts from an argument vector.
constexpr size_t kCommandBuffer = 256;
constexpr std::string_view kCommandBefore = "regsvr32.exe /u /s  \"";
constexpr std::string_view kLibrary = "\\mfc42.dll";
constexpr std::string_view kCommandAfter = "\\mfc42.dll\"";

}  // namespace

extern "C" __attribute__((visibility("default"))) int UnRegMfc(const char* folder) {
    try {
        if (!folder) return -1;
        std::string_view f(folder);
        if (f.find('"') != std::string_view::npos) return -1;
        if (kCommandBefore.size() + f.size() + kCommandAfter.size() >= kCommandBuffer) return -1;
        return platform::process::RunWindowsProgram(
            {"regsvr32.exe", "/u", "/s", std::string(f) + std::string(kLibrary)});
    } catch (...) {
        return -1;
    }
}
