#pragma once
// The request journal: one text line per driver call, appended under the machine lock.
// It keeps the most recent `limit` entries in two files: the current one takes new lines
// until it holds `limit` entries, then it is renamed to the previous file (replacing the
// one before) and a new current file starts. Nothing is copied, so an append costs about
// the same whether or not it rotates; the two files hold at most twice the limit, and
// reading returns only the newest `limit` entries.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "simulator/journal_line.h"
#include "simulator/sim_api.h"

namespace sim {

class Journal {
public:
    explicit Journal(std::filesystem::path path) : path_(std::move(path)), previous_(PreviousPath(path_)) {}
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Gives the entry its sequence number and appends it, rotating the files first when the
    // current one already holds `limit` entries. The caller holds the machine lock.
    bool Append(JournalEntry& e, uint32_t limit, std::string* error = nullptr);
    // The newest `limit` entries, oldest first.
    std::optional<std::vector<JournalEntry>> Read(uint32_t limit, std::string* error = nullptr) const;
    bool Clear(std::string* error = nullptr);

    const std::filesystem::path& Path() const { return path_; }
    // Where the current file's entries go when it rotates: the path with ".old" added.
    static std::filesystem::path PreviousPath(const std::filesystem::path& current);

private:
    // What the open current file holds. The file stays open between appends: that saves an
    // open and a close per call, and while it is open no other file can take its inode
    // number, so the path's inode and size tell whether another process wrote or rotated.
    struct Known {
        uint64_t dev = 0, ino = 0, size = 0;
        uint64_t first = 0, last = 0;  // sequence numbers of its first and last line; 0 when unknown
    };
    static uint64_t Entries(const Known& k);
    // Makes `fd_` the file at the path and `known_` what it holds.
    bool OpenCurrent(std::string* error);
    // Opens the file at the path (creating it) as `fd_`, whatever was open; its size in `size`.
    bool OpenAtPath(uint64_t& size, std::string* error);
    void ReadEnds(uint64_t size);
    // Renames the current file to the previous one and starts a new one. False with `error`
    // when either step fails; `fd_` stays the old file when the rename did, -1 when the open did.
    bool Rotate(std::string* error);
    void CloseCurrent();

    std::filesystem::path path_;
    std::filesystem::path previous_;
    int fd_ = -1;
    Known known_;  // of `fd_` while it is open
};

}  // namespace sim
