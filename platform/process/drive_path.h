#pragma once
// Windows paths on the drives of the machine directory: "C:\WINNT\system32\x.dll" lies in
// <machine>/drives/c/WINNT/system32/x.dll, each name matched without regard to case.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::process {

// The file or folder a drive path names, or nullopt when it names none. Only absolute
// drive paths are found: a path without a drive letter, a UNC path and a path with "." or
// ".." components are not. Blank components ("C:\a\\b") are skipped, as Windows does.
std::optional<std::filesystem::path> FindOnDrive(const std::filesystem::path& machineRoot,
                                                 std::string_view windowsPath);

}  // namespace platform::process
