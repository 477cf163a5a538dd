#pragma once
// Positional reads and writes of the machine directory's small state files and sector
// files, without replacing the file: the callers hold the machine's file lock.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

// Reads up to `out.size()` bytes from byte `offset`: the count read, short at the file's
// end and 0 when the file is missing; nullopt (with `error`) when it cannot be read.
std::optional<size_t> ReadAt(const std::filesystem::path& file, uint64_t offset, std::span<uint8_t> out,
                             std::string* error = nullptr);

// Writes `in` at byte `offset`, creating the file (mode 0600) when missing.
bool WriteAt(const std::filesystem::path& file, uint64_t offset, std::span<const uint8_t> in,
             std::string* error = nullptr);

// Makes `text` the file's contents in place: written from its start, then cut to its length.
// Neither flushed nor atomic: a crash may leave a torn file, which its reader must refuse.
bool RewriteInPlace(const std::filesystem::path& file, std::string_view text, std::string* error = nullptr);

}  // namespace sim
