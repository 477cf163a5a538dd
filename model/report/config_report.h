#pragma once
// The configuration report's pieces that callers and tests reach: its clock and the bounded
// reader of the controller's message log.

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/controller/record_names.h"

namespace model {

// The clock the report's "Date/Time:" line reads; std::time when none is set.
using ReportClock = std::function<std::time_t()>;
void SetReportClock(ReportClock clock);

// The 24-character calendar text of `t` in local time ("Tue Dec 15 09:30:00 2026").
std::string ReportTimeText(std::time_t t);

// The message log answer: 2048 bytes, a head, then the entries from byte 36, each beginning
// with its own u32 length.
inline constexpr size_t MESSAGE_LOG_BUFFER = 2048;
inline constexpr size_t MESSAGE_LOG_ENTRIES_AT = 36;
inline constexpr uint32_t MESSAGE_LOG_ROOM = 1971;
// The head: the request fills the words up to byte 16, the answer sets "more" and the count.
struct MessageLogHead {
    static constexpr size_t kSelectorAt = 0;     // u32 kSelector
    static constexpr size_t kEntriesWordAt = 4;  // u32 MESSAGE_LOG_ENTRIES_AT
    static constexpr size_t kRoomAt = 8;         // u32 MESSAGE_LOG_ROOM
    static constexpr size_t kStartAt = 12;       // u32: 0 from the first entry, MESSAGE_LOG_ROOM for a further round
    static constexpr size_t kMarkAt = 16;        // kMark
    static constexpr size_t kMoreAt = 19;        // nonzero: entries remain for another round
    static constexpr size_t kCountAt = 32;       // u32, the entries of this answer
    static constexpr uint32_t kSelector = 0x10000;
    static constexpr uint8_t kMark = 255;
};
// An entry: u32 its length, u32 its kind, the source text from byte 12 up to the message
// text, which begins at byte 40 (44 for kind 3) and ends with the entry.
struct MessageLogEntry {
    static constexpr size_t kLengthAt = 0;
    static constexpr size_t kKindAt = 4;
    static constexpr size_t kKindEnd = 8;  // an entry shorter than this has kind 0
    static constexpr size_t kSourceAt = 12;
    static constexpr size_t kTextAt = 40;
    static constexpr size_t kLongSourceTextAt = 44;
    static constexpr uint32_t kLongSourceKind = 3;
};
// A log never takes more rounds than this.
inline constexpr int MESSAGE_LOG_MAX_ROUNDS = 64;

// "World Wide Name:" value: both words with eight hex digits, "... (hex.)".
std::string WorldWideNameText(uint32_t high, uint32_t low);

// The lines of one answer: "<text at 12>: <text at 40 or 44>". Walking stops at the first
// entry whose length is shorter than its own length word or leaves the buffer; texts end at
// their entry.
std::vector<std::string> MessageLogLines(std::span<const uint8_t> answer);

}  // namespace model
