/*
 * Converts events between the request structure and the fixed-size byte records of event files,
 * and reads single fields straight from those bytes. A file is its records back to back, so
 * encoding and decoding are plain copies. CEventDoc turns each event it reads into a record,
 * compares it with the log through IsLoggedDuplicate, and only then tags it with the controller's
 * serial number.
 */
#include "guiconsole/events/event_file.h"

#include <algorithm>

#include "access/byte_order.h"

namespace guiconsole {

using ctrlaccess::EVENT_REQUEST_BYTES;

std::vector<EventFileRecord> DecodeEventFile(std::span<const uint8_t> bytes) {
    std::vector<EventFileRecord> out;
    out.reserve(bytes.size() / EVENT_REQUEST_BYTES);
    // The record's end is tested, not its start: 700 bytes give two records of 302 and leave the
    // last 96 unread.
    for (size_t at = 0; at + EVENT_REQUEST_BYTES <= bytes.size(); at += EVENT_REQUEST_BYTES) {
        EventFileRecord r;
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), EVENT_REQUEST_BYTES, r.begin());
        out.push_back(r);
    }
    return out;
}

std::vector<uint8_t> EncodeEventFile(const std::vector<EventFileRecord>& records) {
    std::vector<uint8_t> out;
    out.reserve(records.size() * EVENT_REQUEST_BYTES);
    for (const EventFileRecord& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

EventFileRecord ToFileRecord(const ctrlaccess::EventRequest& request) {
    EventFileRecord r{};
    ctrlaccess::EncodeEventRequest(request, r);
    return r;
}

ctrlaccess::EventRequest FromFileRecord(const EventFileRecord& record) {
    return ctrlaccess::DecodeEventRequest(record);
}

uint32_t RecordSeverity(const EventFileRecord& r) { return ctrlaccess::GetU32(r, EventFileLayout::kSeverityAt); }
// The tag occupies the request's handle word, so SetRecordTag destroys the handle in the record;
// polling goes on from the handle in the request instead.
uint32_t RecordTag(const EventFileRecord& r) { return ctrlaccess::GetU32(r, EventFileLayout::kTagAt); }
void SetRecordTag(EventFileRecord& r, uint32_t tag) { ctrlaccess::PutU32(r, EventFileLayout::kTagAt, tag); }
uint32_t RecordTime(const EventFileRecord& r) { return ctrlaccess::GetU32(r, EventFileLayout::kTimeAt); }
uint16_t RecordCount(const EventFileRecord& r) { return ctrlaccess::GetU16(r, EventFileLayout::kCountAt); }
uint16_t RecordType(const EventFileRecord& r) { return ctrlaccess::GetU16(r, EventFileLayout::kTypeAt); }
uint16_t RecordAdapter(const EventFileRecord& r) { return ctrlaccess::GetU16(r, EventFileLayout::kAdapterAt); }

bool IsLoggedDuplicate(const EventFileRecord& logged, const EventFileRecord& event, uint32_t serial) {
    // The serial is a separate argument because the new event's own tag is still its handle.
    if (RecordTag(logged) != serial) return false;
    // Signed 64-bit, since an unsigned difference would wrap when the event is the later one: 100
    // against 105 gives -5. A gap of exactly 10 still matches, 11 does not.
    const int64_t apart = int64_t(RecordTime(logged)) - int64_t(RecordTime(event));
    if (apart > 10 || apart < -10) return false;
    if (RecordType(logged) != RecordType(event) || ctrlaccess::GetU16(logged, EventFileLayout::kServiceAt) !=
                                                       ctrlaccess::GetU16(event, EventFileLayout::kServiceAt))
        return false;
    return std::equal(logged.begin() + EventFileLayout::kContentAt, logged.end(),
                      event.begin() + EventFileLayout::kContentAt);
}

}  // namespace guiconsole
