#pragma once
// A private profile file in the initialisation-file format: "[section]" lines, "key=value"
// lines, everything else (comments, blank and unreadable lines) kept as it stands when the
// file is rewritten. Section and key names match without regard to ASCII case; values are
// returned raw, only stripped of surrounding blanks. Every write re-reads the file under an
// exclusive lock and replaces it atomically, so two processes never lose each other's keys.
// Batched writes wait for the next read or Commit, and then go to the file as one replace:
// a program killed while it saves leaves the old file or the new one, never a mix.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ProfileFile {
public:
    // Files beyond this size are neither read nor rewritten.
    static constexpr size_t kMaxBytes = 1 << 20;

    explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    // The value, or nullopt when the section or key is missing (or the file unreadable).
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // The value read as atoi reads it (leading blanks, a sign, digits; anything else ends
    // it; no digits give 0); `def` only when the key is missing.
    int GetInt(std::string_view section, std::string_view key, int def) const;

    // Sets a value (nullopt removes the key). False, with the file untouched, when a name or
    // the value could not stand on one line of the file, or the file cannot be read or written.
    bool Write(std::string_view section, std::string_view key, std::optional<std::string_view> value,
               std::string* error = nullptr);
    bool WriteInt(std::string_view section, std::string_view key, int value, std::string* error = nullptr);

    // With batching on, Write only checks and keeps the change (true); the next read or
    // Commit writes every kept change. Turning it off commits.
    void BatchWrites(bool on);
    // Writes the kept changes in one atomic replace; true when there were none. A file that
    // cannot be read or written keeps its old contents and the changes are dropped.
    bool Commit(std::string* error = nullptr) const;
    // Why every write would be refused now (the file is larger than kMaxBytes or cannot be
    // read), naming the file; "" when writes can go ahead.
    std::string SaveProblem() const;

    // The atoi rule on its own.
    static int ParseInt(std::string_view text);

private:
    struct PendingWrite {
        std::string section, key;
        std::optional<std::string> value;  // nullopt removes the key
    };
    std::filesystem::path path_;
    bool batching_ = false;
    // Kept by Write and spent by Commit, which a read (const) runs too.
    mutable std::vector<PendingWrite> pending_;
};
