#include "access/driver_buffer.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

void EncodeSrbHeader(const SrbHeader& h, std::span<uint8_t> out) {
    PutU32(out, 0, SRB_HEADER_SIZE);
    std::copy(SRB_SIGNATURE.begin(), SRB_SIGNATURE.end(), out.begin() + 4);
    PutU32(out, 12, h.timeout);
    PutU32(out, 16, h.controlCode);
    PutU32(out, 20, h.returnCode);
    PutU32(out, 24, h.length);
}

SrbHeader DecodeSrbHeader(std::span<const uint8_t> in) {
    return SrbHeader{GetU32(in, 12), GetU32(in, 16), GetU32(in, 20), GetU32(in, 24)};
}

DriverBuffer::DriverBuffer(uint32_t controlCode, size_t dataLength, uint32_t timeout)
    : bytes_(SRB_HEADER_SIZE + dataLength, 0) {
    EncodeSrbHeader(SrbHeader{timeout, controlCode, 0, static_cast<uint32_t>(dataLength)}, bytes_);
}

uint32_t DriverBuffer::ReturnCode() const { return GetU32(bytes_, 20); }

void EncodeFirmwareCommandBlock(const FirmwareCommandBlock& b, std::span<uint8_t> out) {
    auto o = out.first(FIRMWARE_COMMAND_BLOCK_SIZE);
    std::fill(o.begin(), o.end(), uint8_t{0});
    PutU16(o, 0, b.controller);
    PutU16(o, 2, b.requestClass);
    PutU16(o, 4, b.one);
    PutU16(o, 6, b.firmwareStatus);
    PutU32(o, 8, b.infoWord);
    std::copy(b.request.bytes.begin(), b.request.bytes.end(), o.begin() + 12);
}

FirmwareCommandBlock DecodeFirmwareCommandBlock(std::span<const uint8_t> in) {
    auto i = in.first(FIRMWARE_COMMAND_BLOCK_SIZE);
    FirmwareCommandBlock b;
    b.controller = GetU16(i, 0);
    b.requestClass = GetU16(i, 2);
    b.one = GetU16(i, 4);
    b.firmwareStatus = GetU16(i, 6);
    b.infoWord = GetU32(i, 8);
    b.request = FirmwareRequest::FromBytes(i.subspan(12, FIRMWARE_REQUEST_SIZE));
    return b;
}

}  // namespace ctrlaccess
