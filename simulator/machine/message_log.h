#pragma once
// The controller's message log: the screen service messages and asynchronous events its
// firmware keeps, read in rounds through the report data request (0x7F).

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

inline constexpr size_t MaxMessageLogEntries = 4096;
inline constexpr size_t MaxMessageSourceBytes = 27;  // the source text field, without its zero
inline constexpr size_t MaxMessageTextBytes = 255;

struct MessageLogEntry {
    uint32_t kind = 0;  // 3: an asynchronous event, whose text starts 4 bytes later
    std::string source;
    std::string text;
};

struct MessageLog {
    std::vector<MessageLogEntry> entries;
    uint32_t cursor = 0;  // the next entry a continued read hands out
};

// Appends an asynchronous event the firmware raised (kind 3) under `source`. A full log
// drops its oldest entry, and a read in rounds goes on where it stood.
void LogAsyncEvent(MessageLog& log, std::string source, std::string text);

}  // namespace sim
