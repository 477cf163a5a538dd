#pragma once
// Event files (*.evt) and the temporary event log: headerless 302-byte event request records,
// little-endian, kept as bytes so that a file written back is the file read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "access/event_record.h"

namespace guiconsole {

using EventFileRecord = std::array<uint8_t, ctrlaccess::EVENT_REQUEST_BYTES>;

// Where the fields the log and the list use stand in a file record: the request's words, then
// the event record it carries.
struct EventFileLayout {
    using Request = ctrlaccess::EventRequest;
    using Event = ctrlaccess::EventRecord;
    static constexpr size_t kSeverityAt = Request::kReadModeAt;
    static constexpr size_t kTagAt = Request::kHandleAt;
    static constexpr size_t kTimeAt = Request::kRecordAt + Event::kEventTimeAt;
    static constexpr size_t kCountAt = Request::kRecordAt + Event::kCountAt;
    static constexpr size_t kTypeAt = Request::kRecordAt + Event::kTypeAt;
    static constexpr size_t kServiceAt = Request::kRecordAt + Event::kServiceAt;
    // The descriptor flag, the event data and the rest, compared whole for duplicates.
    static constexpr size_t kContentAt = Request::kRecordAt + Event::kDescriptorFlagAt;
    static constexpr size_t kAdapterAt = Request::kRecordAt + ctrlaccess::EVENT_DATA_OFFSET + Event::kAdapterAt;
};

// Whole records only; a trailing part record is ignored.
std::vector<EventFileRecord> DecodeEventFile(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeEventFile(const std::vector<EventFileRecord>& records);

EventFileRecord ToFileRecord(const ctrlaccess::EventRequest& request);
ctrlaccess::EventRequest FromFileRecord(const EventFileRecord& record);

// Fields the log and the list use.
uint32_t RecordSeverity(const EventFileRecord& r);
uint32_t RecordTag(const EventFileRecord& r);  // event handle, or the source's serial number in the log
void SetRecordTag(EventFileRecord& r, uint32_t tag);
uint32_t RecordTime(const EventFileRecord& r);
uint16_t RecordCount(const EventFileRecord& r);
uint16_t RecordType(const EventFileRecord& r);
uint16_t RecordAdapter(const EventFileRecord& r);

// A log record stands for an event already logged when it comes from the same controller
// (tag), lies within 10 seconds of it and matches it in type, service and everything from the descriptor flag on.
bool IsLoggedDuplicate(const EventFileRecord& logged, const EventFileRecord& event, uint32_t serial);

}  // namespace guiconsole
