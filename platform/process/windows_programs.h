#pragma once
// The Windows programs the suite starts, and the stand-ins that take their place. A stand-in
// is found by absolute path: in the bin folder beside the lib folder of the program or library
// this code is part of, so a relocated build finds its own stand-ins and nothing else.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::process {

// The absolute path of the stand-in for a Windows program name ("regsvr32.exe", any case);
// nullopt for a program the table does not know.
std::optional<std::filesystem::path> WindowsProgramPath(std::string_view name);

// Runs argv[0], a Windows program name, through its stand-in with the whole vector (argv[0]
// stays the Windows name). Its exit code, or -1 for an unknown program, a stand-in that is
// missing or cannot start, or one that ends by a signal.
int RunWindowsProgram(const std::vector<std::string>& argv);

// The file of the program or shared library this code was linked into.
std::optional<std::filesystem::path> OwnImagePath();

}  // namespace platform::process
