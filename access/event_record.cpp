#include "access/event_record.h"

#include <algorithm>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess {

uint16_t EventRecord::Adapter() const { return GetU16(data, 0); }
uint16_t EventRecord::StatusIndex() const { return GetU16(data, 4); }
uint32_t EventRecord::Severity() const { return GetU32(data, 16); }

std::string_view EventRecord::OwnText() const {
    const auto text = std::span<const uint8_t>(data).subspan(EVENT_OWN_TEXT_OFFSET - EVENT_DATA_OFFSET);
    const auto end = std::find(text.begin(), text.end(), uint8_t{0});
    return std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(end - text.begin()));
}

void EncodeEventRecord(const EventRecord& r, std::span<uint8_t> out) {
    auto o = out.first(EVENT_RECORD_BYTES);
    PutU32(o, 0, r.firstTime);
    PutU32(o, 4, r.eventTime);
    PutU16(o, 8, r.count);
    PutU16(o, 10, r.type);
    PutU16(o, 12, r.service);
    PutU16(o, 14, r.reserved);
    PutU16(o, 16, r.descriptorFlag);
    std::copy(r.data.begin(), r.data.end(), o.begin() + EVENT_DATA_OFFSET);
}

EventRecord DecodeEventRecord(std::span<const uint8_t> in) {
    auto i = in.first(EVENT_RECORD_BYTES);
    EventRecord r;
    r.firstTime = GetU32(i, 0);
    r.eventTime = GetU32(i, 4);
    r.count = GetU16(i, 8);
    r.type = GetU16(i, 10);
    r.service = GetU16(i, 12);
    r.reserved = GetU16(i, 14);
    r.descriptorFlag = GetU16(i, 16);
    std::copy_n(i.begin() + EVENT_DATA_OFFSET, EVENT_DATA_BYTES, r.data.begin());
    return r;
}

void EncodeEventRequest(const EventRequest& r, std::span<uint8_t> out) {
    PutU32(out, 0, r.readMode);
    PutU32(out, 4, r.handle);
    EncodeEventRecord(r.record, out.subspan(8));
}

EventRequest DecodeEventRequest(std::span<const uint8_t> in) {
    EventRequest r;
    r.readMode = GetU32(in, 0);
    r.handle = GetU32(in, 4);
    r.record = DecodeEventRecord(in.subspan(8));
    return r;
}

ResultCode ReadEvent(uint16_t controller, EventRequest& request) {
    std::array<uint8_t, EVENT_RECORD_BYTES> block{};
    EncodeEventRecord(request.record, block);
    RequestRecord r;
    r.command = REQ_READ_EVENT;
    r.access = ACCESS_READ;
    r.requestClass = static_cast<uint8_t>(request.readMode);
    r.parameter = request.handle;
    r.dataLength = EVENT_RECORD_BYTES;
    r.data = block;
    const ResultCode rc = SendRequest(controller, r);
    if (rc == RESULT_OK) {
        request.record = DecodeEventRecord(block);
        request.handle = r.parameter;
    }
    return rc;
}

}  // namespace ctrlaccess
