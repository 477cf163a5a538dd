/*
 * Turns the caller's flat record into a firmware request body, sends it and leaves the answer in
 * the same record. SendRawCommand checks the sizes first, because RawBody reads the head at fixed
 * offsets without checks of its own.
 */
#include "access/raw_command.h"

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace ctrlaccess {
namespace {

FirmwareRequest RawBody(std::span<const uint8_t> record) {
    using Body = FirmwareRequest;
    FirmwareRequest body;
    body.SetService(SVC_RAW_COMMAND);
    // Any direction word other than 0 counts as data out and leaves the flag clear.
    const bool dataIn = GetU16(record, RAW_COMMAND_DIRECTION_AT) == RAW_COMMAND_DATA_IN;
    PutU32(body.bytes, Body::kRawDirectionAt, dataIn ? RAW_DIRECTION_IN_FLAG : 0);
    body.SetBlock1Length(GetU32(record, RAW_COMMAND_LENGTH_AT));
    PutU32(body.bytes, Body::kRawCommandLengthAt, record[RAW_COMMAND_COMMAND_LENGTH_AT]);
    for (size_t i = 0; i < Body::kRawCommandBytes; ++i)
        body.bytes[Body::kRawCommandAt + i] = record[RAW_COMMAND_BYTES_AT + i];
    body.bytes[Body::kRawTargetAt] = record[RAW_COMMAND_TARGET_AT];
    body.bytes[Body::kRawLunAt] = record[RAW_COMMAND_LUN_AT];
    body.bytes[Body::kRawBusAt] = record[RAW_COMMAND_BUS_AT];
    body.SetBlock2Length(RAW_COMMAND_SENSE_SIZE);
    return body;
}

}  // namespace

ResultCode SendRawCommand(std::span<uint8_t> record) {
    if (record.size() < RAW_COMMAND_HEAD_SIZE) return RC_IOCTL_BAD_PARAMETER;
    const uint32_t length = GetU32(record, RAW_COMMAND_LENGTH_AT);
    // The head check above keeps this subtraction from wrapping. A 100-byte record has room for 54
    // data bytes, so a length of 55 is refused.
    if (length > RAW_COMMAND_MAX_DATA || record.size() - RAW_COMMAND_HEAD_SIZE < length) return RC_IOCTL_BAD_PARAMETER;
    FirmwareRequest body = RawBody(record);
    RequestRecord r =
        FirmwareRecord(CLASS_RAW_COMMAND, ACCESS_CHANGE, body.Span(), record.subspan(RAW_COMMAND_HEAD_SIZE, length),
                       record.subspan(RAW_COMMAND_SENSE_AT, RAW_COMMAND_SENSE_SIZE));
    const ResultCode rc = SendRequest(GetU16(record, RAW_COMMAND_CONTROLLER_AT), r);
    // Written whatever rc says, so a failed send also replaces the caller's information word.
    PutU32(record, RAW_COMMAND_INFO_AT, r.parameter);
    return rc;
}

}  // namespace ctrlaccess
