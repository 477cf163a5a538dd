#pragma once
// Log files of the machine directory that several processes append to.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::machine {

// Appends one line (a newline is added) under the file's lock, creating the file with mode
// 0600. False with `error` when it cannot be written.
bool AppendLogLine(const std::filesystem::path& path, std::string_view line, std::string* error = nullptr);

}  // namespace platform::machine
