/*
 * Builds and reads the fixed 64-byte body of a firmware request. The byte array is the only state:
 * factories fill a zeroed body, and accessors encode or decode single fields at the offsets named
 * in the header. RunFirmwareRequest makes its bodies through ForFirmware.
 */
#include "access/firmware_request.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

FirmwareRequest FirmwareRequest::ForFirmware(uint32_t parameter, uint16_t dataLength, uint32_t subOpcode,
                                             uint32_t address) {
    FirmwareRequest r;
    r.SetParameter(parameter);
    r.SetService(SVC_FIRMWARE_REQUEST);
    r.SetDataLength(dataLength);
    r.SetSubOpcode(subOpcode);
    r.SetAddress(address);
    return r;
}

// Writes to raw offsets, whose setters are named for service 5: the host drive goes to 10, the
// first block to 12, the block count to 16. The parameter stays 0.
FirmwareRequest FirmwareRequest::ForBlocks(uint16_t service, uint16_t hostDrive, uint32_t firstBlock,
                                           uint32_t blockCount) {
    FirmwareRequest r;
    r.SetService(service);
    PutU16(r.bytes, kDataLengthAt, hostDrive);
    PutU32(r.bytes, kSubOpcodeAt, firstBlock);
    PutU32(r.bytes, kAddressAt, blockCount);
    return r;
}

// A 10-byte input sets offsets 0 to 9; input beyond 64 bytes is ignored.
FirmwareRequest FirmwareRequest::FromBytes(std::span<const uint8_t> in) {
    FirmwareRequest r;
    std::copy_n(in.begin(), std::min(in.size(), FIRMWARE_REQUEST_SIZE), r.bytes.begin());
    return r;
}

uint32_t FirmwareRequest::Parameter() const { return GetU32(bytes, kParameterAt); }
uint16_t FirmwareRequest::Service() const { return GetU16(bytes, kServiceAt); }
void FirmwareRequest::SetParameter(uint32_t v) { PutU32(bytes, kParameterAt, v); }
void FirmwareRequest::SetService(uint16_t v) { PutU16(bytes, kServiceAt, v); }

uint16_t FirmwareRequest::DataLength() const { return GetU16(bytes, kDataLengthAt); }
uint32_t FirmwareRequest::SubOpcode() const { return GetU32(bytes, kSubOpcodeAt); }
uint32_t FirmwareRequest::Address() const { return GetU32(bytes, kAddressAt); }
void FirmwareRequest::SetDataLength(uint16_t v) { PutU16(bytes, kDataLengthAt, v); }
void FirmwareRequest::SetSubOpcode(uint32_t v) { PutU32(bytes, kSubOpcodeAt, v); }
void FirmwareRequest::SetAddress(uint32_t v) { PutU32(bytes, kAddressAt, v); }

// Same bytes as DataLength; the service decides which reading applies.
uint16_t FirmwareRequest::HostDrive() const { return GetU16(bytes, kDataLengthAt); }
uint32_t FirmwareRequest::FirstBlock() const { return GetU32(bytes, kSubOpcodeAt); }
uint32_t FirmwareRequest::BlockCount() const { return GetU32(bytes, kAddressAt); }

uint32_t FirmwareRequest::Block1Length() const { return GetU32(bytes, kBlock1LengthAt); }
uint32_t FirmwareRequest::Block2Length() const { return GetU32(bytes, kBlock2LengthAt); }
void FirmwareRequest::SetBlock1Length(uint32_t v) { PutU32(bytes, kBlock1LengthAt, v); }
void FirmwareRequest::SetBlock2Length(uint32_t v) { PutU32(bytes, kBlock2LengthAt, v); }

// The span passed on points into body's own bytes, so body must outlive its use.
RequestRecord FirmwareRecord(uint8_t access, FirmwareRequest& body, std::span<uint8_t> block1) {
    return FirmwareRecord(CLASS_FIRMWARE, access, body.Span(), block1);
}

}  // namespace ctrlaccess
