#pragma once
// One controller or driver event as the driver's event buffer holds it, and the request
// record with which callers read it (also the record of the graphical console's event
// files).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "access/result_code.h"

namespace ctrlaccess {

inline constexpr size_t EVENT_RECORD_BYTES = 294;
inline constexpr size_t EVENT_REQUEST_BYTES = 302;
inline constexpr size_t EVENT_DATA_OFFSET = 18;
inline constexpr size_t EVENT_DATA_BYTES = EVENT_RECORD_BYTES - EVENT_DATA_OFFSET;
inline constexpr size_t EVENT_OWN_TEXT_OFFSET = 38;  // in the record

// Event types.
inline constexpr uint16_t EVENT_NONE = 0;
inline constexpr uint16_t EVENT_ASYNC = 1;
inline constexpr uint16_t EVENT_DRIVER = 2;
inline constexpr uint16_t EVENT_TEST = 3;
inline constexpr uint16_t EVENT_SYNC = 4;

// Severities of an event with its own text.
inline constexpr uint32_t EVENT_SEVERITY_ERROR = 0;
inline constexpr uint32_t EVENT_SEVERITY_WARNING = 1;
inline constexpr uint32_t EVENT_SEVERITY_INFORMATION = 2;

// Read modes the callers use (the driver defines what they mean).
inline constexpr uint32_t EVENT_READ_CONSOLE = 0;
inline constexpr uint32_t EVENT_READ_SERVICE = 1;
inline constexpr uint32_t EVENT_READ_TRAP_POLL = 2;
inline constexpr uint32_t EVENT_READ_NOTIFIER = 4;
inline constexpr uint32_t EVENT_READ_CLEAR = 254;
inline constexpr uint32_t EVENT_HANDLE_START = 0xFFFFFFFF;

struct EventRecord {
    // Field offsets in the 294-byte record.
    static constexpr size_t kFirstTimeAt = 0;
    static constexpr size_t kEventTimeAt = 4;
    static constexpr size_t kCountAt = 8;
    static constexpr size_t kTypeAt = 10;
    static constexpr size_t kServiceAt = 12;
    static constexpr size_t kReservedAt = 14;
    static constexpr size_t kDescriptorFlagAt = 16;
    // Offsets in the event data.
    static constexpr size_t kAdapterAt = 0;
    static constexpr size_t kStatusIndexAt = 4;
    static constexpr size_t kSeverityAt = 16;  // records with their own text

    uint32_t firstTime = 0;  // seconds since 1970 after a read, 0 for none
    uint32_t eventTime = 0;  // the time the system shows and forwards
    uint16_t count = 0;
    uint16_t type = EVENT_NONE;
    uint16_t service = 0;         // or the event code of driver and test events
    uint16_t reserved = 0;        // not interpreted
    uint16_t descriptorFlag = 0;  // 0: the record carries its own text
    std::array<uint8_t, EVENT_DATA_BYTES> data{};

    uint16_t Adapter() const;      // data offset 0
    uint16_t StatusIndex() const;  // data offset 4
    uint32_t Severity() const;     // data offset 16, records with their own text
    // The record's own text: from record offset 38 up to its zero or the record's end.
    std::string_view OwnText() const;

    bool operator==(const EventRecord&) const = default;
};

void EncodeEventRecord(const EventRecord& record, std::span<uint8_t> out);  // 294 bytes
EventRecord DecodeEventRecord(std::span<const uint8_t> in);                 // 294 bytes

struct EventRequest {
    // Field offsets in the 302-byte request (also the driver's event read block).
    static constexpr size_t kReadModeAt = 0;  // after a successful read: the severity class
    static constexpr size_t kHandleAt = 4;
    static constexpr size_t kRecordAt = 8;

    uint32_t readMode = EVENT_READ_CONSOLE;
    uint32_t handle = EVENT_HANDLE_START;  // the driver's position in its buffer, in and out
    EventRecord record;

    bool operator==(const EventRequest&) const = default;
};

void EncodeEventRequest(const EventRequest& request, std::span<uint8_t> out);  // 302 bytes
EventRequest DecodeEventRequest(std::span<const uint8_t> in);                  // 302 bytes

// Reads one event: on success the record and the new handle are copied back into
// `request`; on failure it stays as it was.
[[nodiscard]] ResultCode ReadEvent(uint16_t controller, EventRequest& request);

}  // namespace ctrlaccess
