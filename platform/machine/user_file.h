#pragma once
// Files a user names (saved reports, logs, data and event files): replaced whole through
// WriteFileAtomic, so that a failed save leaves the old file as it was, with its mode kept and a
// new file given the usual mode under the umask. A device or pipe the user names is written as
// it stands: it holds no old contents to lose and cannot be renamed over.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::machine {

// Whether ReplaceUserFile could write `path`: a file that exists must not be a folder and must
// be writable; a regular or missing one also needs a folder the user may write in. When not,
// `error` names the file and says why.
bool CanReplaceUserFile(const std::filesystem::path& path, std::string* error = nullptr);

// Replaces the file with `contents` (or writes a device or pipe). False with `error` naming the
// file and the reason; the old file is then whole.
bool ReplaceUserFile(const std::filesystem::path& path, std::string_view contents, std::string* error = nullptr);

}  // namespace platform::machine
