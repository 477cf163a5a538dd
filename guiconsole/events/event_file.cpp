#include "guiconsole/events/event_file.h"

#include <algorithm>

#include "access/byte_order.h"

namespace guiconsole {

using ctrlaccess::EVENT_REQUEST_BYTES;

std::vector<EventFileRecord> DecodeEventFile(std::span<const uint8_t> bytes) {
    std::vector<EventFileRecord> out;
    out.reserve(bytes.size() / EVENT_REQUEST_BYTES);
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

uint32_t RecordSeverity(const EventFileRecord& r) { return ctrlaccess::GetU32(r, 0); }
uint32_t RecordTag(const EventFileRecord& r) { return ctrlaccess::GetU32(r, 4); }
void SetRecordTag(EventFileRecord& r, uint32_t tag) { ctrlaccess::PutU32(r, 4, tag); }
uint32_t RecordTime(const EventFileRecord& r) { return ctrlaccess::GetU32(r, 12); }
uint16_t RecordCount(const EventFileRecord& r) { return ctrlaccess::GetU16(r, 16); }
uint16_t RecordType(const EventFileRecord& r) { return ctrlaccess::GetU16(r, 18); }
uint16_t RecordAdapter(const EventFileRecord& r) { return ctrlaccess::GetU16(r, 26); }

bool IsLoggedDuplicate(const EventFileRecord& logged, const EventFileRecord& event, uint32_t serial) {
    if (RecordTag(logged) != serial) return false;
    const int64_t apart = int64_t(RecordTime(logged)) - int64_t(RecordTime(event));
    if (apart > 10 || apart < -10) return false;
    if (RecordType(logged) != RecordType(event) || ctrlaccess::GetU16(logged, 20) != ctrlaccess::GetU16(event, 20))
        return false;
    return std::equal(logged.begin() + 24, logged.end(), event.begin() + 24);
}

}  // namespace guiconsole
