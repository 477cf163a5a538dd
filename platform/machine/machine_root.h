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

// Replaces a file atomically: writes a temporary file beside it with the given mode,
// flushes it to disk and renames it over the target. Readers see the old or the new
// contents, never a mix. Returns false (with `error`) and leaves the target untouched on failure.
// A successful write also removes the temporary files of this target that killed writes left
// (".NAME.XXXXXX" older than a minute).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600,
                     std::string* error = nullptr);

}  // namespace platform::machine
