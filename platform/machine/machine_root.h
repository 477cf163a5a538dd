#pragma once
// The machine directory: every piece of state that Windows would keep in the machine
// (controllers, registry, event log, messages, mail, service records) lives below it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::machine {

// RAIDSUITE_ROOT when set; else $XDG_STATE_HOME/raidsuite, else ~/.local/state/raidsuite.
// The directory is created (mode 0700) when it is missing. Never empty: falls back to
// ./raidsuite-state when no home directory is known.
std::filesystem::path MachineRoot();

// Whether the machine directory can be used: it exists (or was created), is a directory
// and can be read, written and searched. When not, `error` names the directory and says
// why, for a program to show before it exits.
bool CheckMachineRoot(std::string& error);

// A path inside the machine directory.
std::filesystem::path MachinePath(std::string_view name);

// Reads a whole file, refusing files larger than maxBytes. nullopt when missing,
// unreadable or too large; `error` (when given) says which.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, size_t maxBytes,
                                         std::string* error = nullptr);

// How WriteFileAtomic chooses the mode of the file it makes and flushes what it wrote.
struct ReplaceOptions {
    // The mode of a file that did not exist; none: 0666 under the umask, as for any new file a
    // user makes. A file that existed keeps its own mode whatever this says.
    std::optional<unsigned> newFileMode;
    // Flushes a descriptor to disk (the temporary file, then its folder); none: fsync. Tests put a
    // failing one here.
    int (*sync)(int fd) = nullptr;
};

// Replaces a file atomically: writes a temporary file beside it, flushes it to disk, closes it,
// renames it over the target and flushes the folder, so that the new name survives a power loss.
// Readers see the old or the new contents, never a mix. On failure returns false with `error`
// naming the file and the reason, and leaves the target as it was (unless only the flush of the
// folder after the rename failed: then the new contents stand, possibly not yet on disk).
// A successful write also removes the temporary files of this target that killed writes left
// (".NAME.XXXXXX" older than a minute).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view contents, const ReplaceOptions& options,
                     std::string* error = nullptr);
// The same with `mode` for a file that did not exist (the machine directory's files are 0600).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600,
                     std::string* error = nullptr);

}  // namespace platform::machine
