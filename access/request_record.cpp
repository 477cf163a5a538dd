/*
 * Converts a controller request between its in-memory form and a fixed 24-byte image, and builds
 * firmware requests. An outgoing record passes through ToWire, which swaps its spans for a plain
 * number, and then through EncodeRequestRecord. DecodeRequestRecord gives back only the wire
 * struct, so a receiver has to attach buffers of its own.
 */
#include "access/request_record.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

void EncodeRequestRecord(const RequestRecordWire& r, std::span<uint8_t, REQUEST_RECORD_SIZE> out) {
    std::span<uint8_t> b(out);
    // No Put call below touches bytes 8-11, 14-15 and 20-23; clearing first keeps old buffer
    // contents out of them.
    std::fill(b.begin(), b.end(), uint8_t{0});
    PutU16(b, RequestRecordWire::kCommandAt, r.command);
    PutU8(b, RequestRecordWire::kAccessAt, r.access);
    PutU8(b, RequestRecordWire::kClassAt, r.requestClass);
    PutU32(b, RequestRecordWire::kParameterAt, r.parameter);
    PutU16(b, RequestRecordWire::kDataLengthAt, r.dataLength);
    PutU32(b, RequestRecordWire::kDataPointerAt, r.dataPointer);
}

std::array<uint8_t, REQUEST_RECORD_SIZE> EncodeRequestRecord(const RequestRecordWire& record) {
    std::array<uint8_t, REQUEST_RECORD_SIZE> out{};
    EncodeRequestRecord(record, out);
    return out;
}

RequestRecordWire DecodeRequestRecord(std::span<const uint8_t, REQUEST_RECORD_SIZE> in) {
    std::span<const uint8_t> b(in);
    RequestRecordWire r;
    r.command = GetU16(b, RequestRecordWire::kCommandAt);
    r.access = GetU8(b, RequestRecordWire::kAccessAt);
    r.requestClass = GetU8(b, RequestRecordWire::kClassAt);
    r.parameter = GetU32(b, RequestRecordWire::kParameterAt);
    r.dataLength = GetU16(b, RequestRecordWire::kDataLengthAt);
    r.dataPointer = GetU32(b, RequestRecordWire::kDataPointerAt);
    return r;
}

// block1 and block2 have no place in the wire form; the data block survives only as dataLength.
RequestRecordWire ToWire(const RequestRecord& record, uint32_t dataPointer) {
    return RequestRecordWire{record.command,   record.access,     record.requestClass,
                             record.parameter, record.dataLength, dataPointer};
}

RequestRecord FirmwareRecord(uint8_t requestClass, uint8_t access, std::span<uint8_t> body, std::span<uint8_t> block1,
                             std::span<uint8_t> block2) {
    RequestRecord r;
    r.command = REQ_FIRMWARE;
    r.access = access;
    r.requestClass = requestClass;
    // The body size must fit 16 bits. The record borrows all three buffers, so they must outlive
    // it.
    r.dataLength = static_cast<uint16_t>(body.size());
    r.data = body;
    r.block1 = block1;
    r.block2 = block2;
    return r;
}

}  // namespace ctrlaccess
