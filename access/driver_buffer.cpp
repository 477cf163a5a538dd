/*
 * Lays out the driver's I/O control buffer and the firmware command block as bytes, and reads them
 * back. `DriverBuffer` writes its header once on construction; the same bytes later hold the
 * reply, from which `ReturnCode` reads. Encoders and decoders go through the same offset
 * constants, so a layout change belongs in those constants.
 */
#include "access/driver_buffer.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

void EncodeSrbHeader(const SrbHeader& h, std::span<uint8_t> out) {
    PutU32(out, SrbHeader::kHeaderLengthAt, SRB_HEADER_SIZE);
    std::copy(SRB_SIGNATURE.begin(), SRB_SIGNATURE.end(), out.begin() + SrbHeader::kSignatureAt);
    PutU32(out, SrbHeader::kTimeoutAt, h.timeout);
    PutU32(out, SrbHeader::kControlCodeAt, h.controlCode);
    PutU32(out, SrbHeader::kReturnCodeAt, h.returnCode);
    PutU32(out, SrbHeader::kLengthAt, h.length);
}

// Header length and signature are skipped, not checked, so a successful decode says nothing about
// whether they match.
SrbHeader DecodeSrbHeader(std::span<const uint8_t> in) {
    return SrbHeader{GetU32(in, SrbHeader::kTimeoutAt), GetU32(in, SrbHeader::kControlCodeAt),
                     GetU32(in, SrbHeader::kReturnCodeAt), GetU32(in, SrbHeader::kLengthAt)};
}

// The length field counts data only: 76 data bytes make a 104-byte buffer whose length field says
// 76.
DriverBuffer::DriverBuffer(uint32_t controlCode, size_t dataLength, uint32_t timeout)
    : bytes_(SRB_HEADER_SIZE + dataLength, 0) {
    EncodeSrbHeader(SrbHeader{timeout, controlCode, 0, static_cast<uint32_t>(dataLength)}, bytes_);
}

// Reads 0 until something overwrites the field, which differs from `DRIVER_RETURN_SUCCESS` (1).
uint32_t DriverBuffer::ReturnCode() const { return GetU32(bytes_, SrbHeader::kReturnCodeAt); }

void EncodeFirmwareCommandBlock(const FirmwareCommandBlock& b, std::span<uint8_t> out) {
    auto o = out.first(FIRMWARE_COMMAND_BLOCK_SIZE);
    // Clears what an earlier use left in bytes that no field below covers.
    std::fill(o.begin(), o.end(), uint8_t{0});
    PutU16(o, FirmwareCommandBlock::kControllerAt, b.controller);
    PutU16(o, FirmwareCommandBlock::kClassAt, b.requestClass);
    PutU16(o, FirmwareCommandBlock::kOneAt, b.one);
    PutU16(o, FirmwareCommandBlock::kFirmwareStatusAt, b.firmwareStatus);
    PutU32(o, FirmwareCommandBlock::kInfoWordAt, b.infoWord);
    std::copy(b.request.bytes.begin(), b.request.bytes.end(), o.begin() + FirmwareCommandBlock::kRequestAt);
}

FirmwareCommandBlock DecodeFirmwareCommandBlock(std::span<const uint8_t> in) {
    // `in` must hold at least 76 bytes; it may be longer, since other data can follow the block.
    auto i = in.first(FIRMWARE_COMMAND_BLOCK_SIZE);
    FirmwareCommandBlock b;
    b.controller = GetU16(i, FirmwareCommandBlock::kControllerAt);
    b.requestClass = GetU16(i, FirmwareCommandBlock::kClassAt);
    b.one = GetU16(i, FirmwareCommandBlock::kOneAt);
    b.firmwareStatus = GetU16(i, FirmwareCommandBlock::kFirmwareStatusAt);
    b.infoWord = GetU32(i, FirmwareCommandBlock::kInfoWordAt);
    b.request = FirmwareRequest::FromBytes(i.subspan(FirmwareCommandBlock::kRequestAt, FIRMWARE_REQUEST_SIZE));
    return b;
}

}  // namespace ctrlaccess
