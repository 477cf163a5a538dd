#pragma once
// The request journal: one text line per driver call, appended under the machine lock.
// It keeps the most recent `limit` entries: the file may hold up to twice the limit
// between trims, and reading returns only the newest `limit` entries.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/sim_api.h"

namespace sim {

std::string EncodeJournalLine(const JournalEntry& e);
bool DecodeJournalLine(std::string_view line, JournalEntry& e);

class Journal {
public:
    explicit Journal(std::filesystem::path path) : path_(std::move(path)) {}

    // Gives the entry its sequence number and appends it; trims the file when it holds
    // well over `limit` entries. The caller holds the machine lock.
    bool Append(JournalEntry& e, uint32_t limit, std::string* error = nullptr);
    std::optional<std::vector<JournalEntry>> Read(uint32_t limit, std::string* error = nullptr) const;
    bool Clear(std::string* error = nullptr);

    const std::filesystem::path& Path() const { return path_; }

private:
    struct Known {
        uint64_t dev = 0, ino = 0, size = 0;
        uint64_t first = 0, last = 0;  // sequence numbers of the first and last line
        bool valid = false;
    };
    bool Trim(uint32_t limit, std::string* error);

    std::filesystem::path path_;
    Known known_;
};

}  // namespace sim
