#include "access/raw_command.h"

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess {
namespace {

// Offsets of the 64-byte class 3 body.
constexpr size_t kDirectionFlagAt = 12;
constexpr size_t kCommandLengthAt = 32;
constexpr size_t kCommandAt = 36;
constexpr size_t kTargetAt = 48;
constexpr size_t kLunAt = 49;
constexpr size_t kBusAt = 50;
constexpr size_t kCommandBytes = 12;

FirmwareRequest RawBody(std::span<const uint8_t> record) {
    FirmwareRequest body;
    body.SetService(SVC_RAW_COMMAND);
    PutU32(body.bytes, kDirectionFlagAt, GetU16(record, 2) == 0 ? RAW_DIRECTION_IN_FLAG : 0);
    body.SetBlock1Length(GetU32(record, 4));
    PutU32(body.bytes, kCommandLengthAt, record[11]);
    for (size_t i = 0; i < kCommandBytes; ++i) body.bytes[kCommandAt + i] = record[12 + i];
    body.bytes[kTargetAt] = record[8];
    body.bytes[kLunAt] = record[9];
    body.bytes[kBusAt] = record[10];
    body.SetBlock2Length(RAW_COMMAND_SENSE_SIZE);
    return body;
}

}  // namespace

ResultCode SendRawCommand(std::span<uint8_t> record) {
    if (record.size() < RAW_COMMAND_HEAD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const uint32_t length = GetU32(record, 4);
    if (length > RAW_COMMAND_MAX_DATA || record.size() - RAW_COMMAND_HEAD_SIZE < length) return RC_IOCTL_BAD_PARAMETER;
    FirmwareRequest body = RawBody(record);
    RequestRecord r =
        FirmwareRecord(CLASS_RAW_COMMAND, ACCESS_CHANGE, body.Span(), record.subspan(RAW_COMMAND_HEAD_SIZE, length),
                       record.subspan(RAW_COMMAND_SENSE_AT, RAW_COMMAND_SENSE_SIZE));
    const ResultCode rc = SendRequest(GetU16(record, 0), r);
    PutU32(record, RAW_COMMAND_INFO_AT, r.parameter);
    return rc;
}

}  // namespace ctrlaccess
