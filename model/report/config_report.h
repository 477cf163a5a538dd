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

// The message log answer: 2048 bytes, the entry count at byte 32, "more" at byte 19; entries
// from byte 36, each beginning with its own u32 length.
inline constexpr size_t MESSAGE_LOG_BUFFER = 2048;
inline constexpr size_t MESSAGE_LOG_ENTRIES_AT = 36;
inline constexpr uint32_t MESSAGE_LOG_ROOM = 1971;
inline constexpr size_t MESSAGE_LOG_MORE_AT = 19;
// A log never takes more rounds than this.
inline constexpr int MESSAGE_LOG_MAX_ROUNDS = 64;

// "World Wide Name:" value: both words with eight hex digits, "... (hex.)".
std::string WorldWideNameText(uint32_t high, uint32_t low);

// The lines of one answer: "<text at 12>: <text at 40 or 44>". Walking stops at the first
// entry whose length is shorter than its own length word or leaves the buffer; texts end at
// their entry.
std::vector<std::string> MessageLogLines(std::span<const uint8_t> answer);

}  // namespace model
