#pragma once
// The event log stand-in: an append-only file in the machine directory
// (eventlog/Application.evt, mode 0600), one record a line, written under the log's file
// lock with one write each, so records of several processes never interleave. Sources
// register a message table (the texts their event ids stand for); evtdump prints records
// with those texts.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::service {

inline constexpr uint16_t EVENTLOG_SUCCESS = 0;
inline constexpr uint16_t EVENTLOG_ERROR_TYPE = 1;
inline constexpr uint16_t EVENTLOG_WARNING_TYPE = 2;
inline constexpr uint16_t EVENTLOG_INFORMATION_TYPE = 4;
inline constexpr uint16_t EVENTLOG_AUDIT_SUCCESS = 8;
inline constexpr uint16_t EVENTLOG_AUDIT_FAILURE = 16;

inline constexpr size_t kMaxEventStrings = 256;
inline constexpr size_t kMaxEventStringBytes = 32768;
inline constexpr size_t kMaxEventDataBytes = 65536;
inline constexpr size_t kMaxEventLineBytes = 1u << 20;
inline constexpr size_t kMaxEventLogBytes = 64u << 20;

struct EventLogRecord {
    uint64_t time = 0;  // seconds since 1970, UTC
    std::string source;
    uint16_t type = EVENTLOG_INFORMATION_TYPE;
    uint16_t category = 0;
    uint32_t eventId = 0;
    std::vector<std::string> strings;
    std::vector<uint8_t> data;
    bool operator==(const EventLogRecord&) const = default;
};

// "Error", "Warning", "Information", ...
std::string_view EventTypeName(uint16_t type);

// A source name is also a file name here: 1 to 256 characters, no slash, backslash or
// control character, not "." or "..".
bool ValidSourceName(std::string_view name);

std::filesystem::path EventLogPath();

// Appends one record (its time is set when 0). False with `error` when the source name,
// the strings or the data are outside the limits, or the file cannot be written.
bool AppendEvent(EventLogRecord record, std::string* error = nullptr);

// The text of one record line, and back; `ParseEventLine` is bounded and strict.
std::string FormatEventLine(const EventLogRecord& record);
bool ParseEventLine(std::string_view line, EventLogRecord& out, std::string& error);

struct EventLogContents {
    std::vector<EventLogRecord> records;
    std::vector<std::string> problems;  // "line N: what" for each line that was skipped
};
// Reads the whole log; a missing log is empty. False only when it cannot be read at all.
bool ReadEventLog(EventLogContents& out, std::string* error = nullptr);

// A source's message table: event id to text with %1 ... %99 insertion marks.
using MessageTable = std::map<uint32_t, std::string>;
bool InstallMessageTable(std::string_view source, const MessageTable& table, std::string* error = nullptr);
std::optional<MessageTable> ReadMessageTable(std::string_view source, std::string* error = nullptr);
bool RemoveMessageTable(std::string_view source);

// Puts the insertion strings in a message text: %n is string n (1-based; a missing one
// leaves the mark as it stands), %% is a percent sign.
std::string FormatMessageText(std::string_view text, const std::vector<std::string>& strings);

// The event source of a program, as RegisterEventSource gives it. Reports go to the log
// under the name given.
class EventSource {
public:
    explicit EventSource(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    bool Report(uint16_t type, uint16_t category, uint32_t eventId, const std::vector<std::string>& strings,
                const std::vector<uint8_t>& data, std::string* error = nullptr) const;

private:
    std::string name_;
};

}  // namespace platform::service
