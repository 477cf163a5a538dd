#include "access/firmware_request.h"

#include <algorithm>

#include "access/byte_order.h"

namespace ctrlaccess {

namespace {
constexpr size_t kParameter = 0;
constexpr size_t kService = 8;
constexpr size_t kDataLength = 10;  // host drive for services 1 and 2
constexpr size_t kSubOpcode = 12;   // first block for services 1 and 2
constexpr size_t kAddress = 16;     // block count for services 1 and 2
constexpr size_t kBlock1Length = 28;
constexpr size_t kBlock2Length = 52;
}  // namespace

FirmwareRequest FirmwareRequest::ForFirmware(uint32_t parameter, uint16_t dataLength,
                                             uint32_t subOpcode, uint32_t address) {
    FirmwareRequest r;
    r.SetParameter(parameter);
    r.SetService(5);
    r.SetDataLength(dataLength);
    r.SetSubOpcode(subOpcode);
    r.SetAddress(address);
    return r;
}

FirmwareRequest FirmwareRequest::ForBlocks(uint16_t service, uint16_t hostDrive,
                                           uint32_t firstBlock, uint32_t blockCount) {
    FirmwareRequest r;
    r.SetService(service);
    PutU16(r.bytes, kDataLength, hostDrive);
    PutU32(r.bytes, kSubOpcode, firstBlock);
    PutU32(r.bytes, kAddress, blockCount);
    return r;
}

FirmwareRequest FirmwareRequest::FromBytes(std::span<const uint8_t> in) {
    FirmwareRequest r;
    std::copy_n(in.begin(), std::min(in.size(), FIRMWARE_REQUEST_SIZE), r.bytes.begin());
    return r;
}

uint32_t FirmwareRequest::Parameter() const { return GetU32(bytes, kParameter); }
uint16_t FirmwareRequest::Service() const { return GetU16(bytes, kService); }
void FirmwareRequest::SetParameter(uint32_t v) { PutU32(bytes, kParameter, v); }
void FirmwareRequest::SetService(uint16_t v) { PutU16(bytes, kService, v); }

uint16_t FirmwareRequest::DataLength() const { return GetU16(bytes, kDataLength); }
uint32_t FirmwareRequest::SubOpcode() const { return GetU32(bytes, kSubOpcode); }
uint32_t FirmwareRequest::Address() const { return GetU32(bytes, kAddress); }
void FirmwareRequest::SetDataLength(uint16_t v) { PutU16(bytes, kDataLength, v); }
void FirmwareRequest::SetSubOpcode(uint32_t v) { PutU32(bytes, kSubOpcode, v); }
void FirmwareRequest::SetAddress(uint32_t v) { PutU32(bytes, kAddress, v); }

uint16_t FirmwareRequest::HostDrive() const { return GetU16(bytes, kDataLength); }
uint32_t FirmwareRequest::FirstBlock() const { return GetU32(bytes, kSubOpcode); }
uint32_t FirmwareRequest::BlockCount() const { return GetU32(bytes, kAddress); }

uint32_t FirmwareRequest::Block1Length() const { return GetU32(bytes, kBlock1Length); }
uint32_t FirmwareRequest::Block2Length() const { return GetU32(bytes, kBlock2Length); }
void FirmwareRequest::SetBlock1Length(uint32_t v) { PutU32(bytes, kBlock1Length, v); }
void FirmwareRequest::SetBlock2Length(uint32_t v) { PutU32(bytes, kBlock2Length, v); }

RequestRecord FirmwareRecord(uint8_t access, FirmwareRequest& body, std::span<uint8_t> block1) {
    return FirmwareRecord(CLASS_FIRMWARE, access, body.Span(), block1);
}

}  // namespace ctrlaccess
