/*
 * Converts events and event requests between structs and their fixed byte layouts, and reads one
 * event through `SendRequest`. `ReadEvent` encodes the caller's record into a local block, sends
 * it, and decodes the same block on success. The accessors interpret the raw event data on demand,
 * so the record keeps those bytes unchanged for encoding again.
 */
#include "access/event_record.h"

#include <algorithm>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess {

uint16_t EventRecord::Adapter() const { return GetU16(data, kAdapterAt); }
uint16_t EventRecord::StatusIndex() const { return GetU16(data, kStatusIndexAt); }
uint32_t EventRecord::Severity() const { return GetU32(data, kSeverityAt); }

std::string_view EventRecord::OwnText() const {
    // Record offset 38 is data offset 20 (38 - 18), which leaves 256 bytes for text.
    const auto text = std::span<const uint8_t>(data).subspan(EVENT_OWN_TEXT_OFFSET - EVENT_DATA_OFFSET);
    const auto end = std::find(text.begin(), text.end(), uint8_t{0});
    // The view points into this record's `data`, so it must not outlive the record. Without a zero
    // byte it spans all 256 characters.
    return std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(end - text.begin()));
}

void EncodeEventRecord(const EventRecord& r, std::span<uint8_t> out) {
    auto o = out.first(EVENT_RECORD_BYTES);
    PutU32(o, EventRecord::kFirstTimeAt, r.firstTime);
    PutU32(o, EventRecord::kEventTimeAt, r.eventTime);
    PutU16(o, EventRecord::kCountAt, r.count);
    PutU16(o, EventRecord::kTypeAt, r.type);
    PutU16(o, EventRecord::kServiceAt, r.service);
    PutU16(o, EventRecord::kReservedAt, r.reserved);
    PutU16(o, EventRecord::kDescriptorFlagAt, r.descriptorFlag);
    // The fields end at byte 18, where the 276 data bytes begin, filling the 294 exactly.
    std::copy(r.data.begin(), r.data.end(), o.begin() + EVENT_DATA_OFFSET);
}

EventRecord DecodeEventRecord(std::span<const uint8_t> in) {
    auto i = in.first(EVENT_RECORD_BYTES);
    EventRecord r;
    r.firstTime = GetU32(i, EventRecord::kFirstTimeAt);
    r.eventTime = GetU32(i, EventRecord::kEventTimeAt);
    r.count = GetU16(i, EventRecord::kCountAt);
    r.type = GetU16(i, EventRecord::kTypeAt);
    r.service = GetU16(i, EventRecord::kServiceAt);
    r.reserved = GetU16(i, EventRecord::kReservedAt);
    r.descriptorFlag = GetU16(i, EventRecord::kDescriptorFlagAt);
    std::copy_n(i.begin() + EVENT_DATA_OFFSET, EVENT_DATA_BYTES, r.data.begin());
    return r;
}

void EncodeEventRequest(const EventRequest& r, std::span<uint8_t> out) {
    PutU32(out, EventRequest::kReadModeAt, r.readMode);
    PutU32(out, EventRequest::kHandleAt, r.handle);
    // The record starts at byte 8, so `out` needs 8 + 294 = 302 bytes.
    EncodeEventRecord(r.record, out.subspan(EventRequest::kRecordAt));
}

EventRequest DecodeEventRequest(std::span<const uint8_t> in) {
    EventRequest r;
    r.readMode = GetU32(in, EventRequest::kReadModeAt);
    r.handle = GetU32(in, EventRequest::kHandleAt);
    r.record = DecodeEventRecord(in.subspan(EventRequest::kRecordAt));
    return r;
}

ResultCode ReadEvent(uint16_t controller, EventRequest& request) {
    std::array<uint8_t, EVENT_RECORD_BYTES> block{};
    // The caller's current record is sent along as input, not an empty block.
    EncodeEventRecord(request.record, block);
    RequestRecord r;
    r.command = REQ_READ_EVENT;
    r.access = ACCESS_READ;
    // Only the low 8 bits of the mode travel: 254 fits, 256 would become 0.
    r.requestClass = static_cast<uint8_t>(request.readMode);
    r.parameter = request.handle;
    r.dataLength = EVENT_RECORD_BYTES;
    r.data = block;
    const ResultCode rc = SendRequest(controller, r);
    if (rc == RESULT_OK) {
        request.record = DecodeEventRecord(block);
        // The handle goes out and returns in `parameter`; passing the same `request` again
        // therefore continues from the returned position.
        request.handle = r.parameter;
    }
    return rc;
}

}  // namespace ctrlaccess
