// Raw SCSI commands (class 3, service 2) to a device of the controller: bus = channel index,
// then target id and LUN. The body (64 bytes): 12 u32 direction flag (0x1000000 data in),
// 28 u32 data length, 32 u32 command length, 36-47 the command bytes, 48 target id, 49 LUN,
// 50 bus, 52 u32 sense length. Block 1 is the data, block 2 the sense bytes.
//
// The devices answer INQUIRY, TEST UNIT READY, READ CAPACITY(10) and REQUEST SENSE; any
// other operation code ends in check condition with ILLEGAL REQUEST, INVALID COMMAND
// OPERATION CODE in the sense block.
#include <algorithm>
#include <string_view>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_driver.h"

namespace sim {
namespace {

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReadCapacity = 0x25;
constexpr size_t kInquirySize = 36;
constexpr size_t kSenseSize = 18;
constexpr uint8_t kIllegalRequest = 5;
constexpr uint8_t kInvalidOperationCode = 0x20;
constexpr uint8_t kScsiCheckCondition = 2;

struct RawCommand {
    uint32_t commandLength = 0;
    uint8_t command[12]{};
    uint8_t targetId = 0, lun = 0, bus = 0;
};

RawCommand Decode(std::span<const uint8_t> body) {
    using namespace raw_command;
    RawCommand r;
    r.commandLength = Get32(body, CommandLengthAt);
    for (size_t i = 0; i < CommandBytes; ++i) r.command[i] = Get8(body, CommandAt + i);
    r.targetId = Get8(body, TargetIdAt);
    r.lun = Get8(body, LunAt);
    r.bus = Get8(body, BusAt);
    return r;
}

PhysicalDevice* DeviceOnBus(Controller& c, const RawCommand& r) {
    if (r.bus >= c.channels.size()) return nullptr;
    for (PhysicalDevice& d : c.channels[r.bus].devices)
        if (d.targetId == r.targetId && d.lun == r.lun && d.state.present) return &d;
    return nullptr;
}

void PutPadded(std::span<uint8_t> out, size_t at, size_t room, std::string_view text) {
    for (size_t i = 0; i < room; ++i) Put8(out, at + i, i < text.size() ? uint8_t(text[i]) : uint8_t(' '));
}

// Copies `answer` into the data block, at most `allocation` bytes.
void Answer(FirmwareCall& c, std::span<const uint8_t> answer, size_t allocation) {
    const size_t n = std::min({answer.size(), allocation, c.data.size()});
    std::copy_n(answer.begin(), n, c.data.begin());
}

// Fixed-format sense data with a sense key and additional sense code.
void PutSense(std::span<uint8_t> out, uint8_t key, uint8_t asc) {
    using namespace scsi;
    Zero(out);
    Put8(out, SenseCodeAt, SenseFixedCurrent);
    Put8(out, SenseKeyAt, key);
    Put8(out, SenseAdditionalLengthAt, SenseAdditionalLength);
    Put8(out, SenseAscAt, asc);
}

void Inquiry(FirmwareCall& c, const PhysicalDevice& d, const RawCommand& r) {
    uint8_t data[kInquirySize]{};
    std::span<uint8_t> out(data);
    using namespace scsi;
    Put8(out, InquiryTypeAt, static_cast<uint8_t>(d.type));
    Put8(out, InquiryRemovableAt, (d.state.removable & 1) ? 0x80 : 0);
    Put8(out, InquiryVersionAt, 2);
    Put8(out, InquiryFormatAt, 2);
    Put8(out, InquiryAdditionalLengthAt, kInquirySize - (InquiryAdditionalLengthAt + 1));
    PutPadded(out, InquiryVendorAt, InquiryVendorBytes, d.vendor);
    PutPadded(out, InquiryProductAt, InquiryProductBytes, d.product);
    PutPadded(out, InquiryRevisionAt, InquiryRevisionBytes, d.revision);
    Answer(c, out, r.command[InquiryAllocationAt]);
}

void ReadCapacity(FirmwareCall& c, const PhysicalDevice& d) {
    const uint32_t last = d.capacityBlocks == 0 ? 0 : d.capacityBlocks - 1;
    const uint8_t data[8] = {uint8_t(last >> 24),       uint8_t(last >> 16), uint8_t(last >> 8), uint8_t(last), 0, 0,
                             uint8_t(d.blockSize >> 8), uint8_t(d.blockSize)};
    Answer(c, data, sizeof data);
}

void RequestSense(FirmwareCall& c, const RawCommand& r) {
    uint8_t data[kSenseSize]{};
    PutSense(data, 0, 0);
    Answer(c, data, r.command[4]);
}

void SendRawCommand(FirmwareCall& c) {
    const RawCommand r = Decode(c.request);
    if (r.commandLength != 6 && r.commandLength != 10 && r.commandLength != 12)
        return c.Fail(FW_COMMON_ERROR, r.commandLength);
    const PhysicalDevice* d = DeviceOnBus(c.controller, r);
    if (!d) return c.Fail(FW_UNKNOWN_DEVICE, (uint32_t{r.bus} << 16) | (uint32_t{r.targetId} << 8) | r.lun);
    Zero(c.data2);
    switch (r.command[0]) {
        case kTestUnitReady: return;
        case kInquiry: return Inquiry(c, *d, r);
        case kReadCapacity: return ReadCapacity(c, *d);
        case kRequestSense: return RequestSense(c, r);
        default:
            PutSense(c.data2, kIllegalRequest, kInvalidOperationCode);
            return c.Fail(FW_CHECK_CONDITION, kScsiCheckCondition);
    }
}

const FirmwareHandler kRawCommandHandlers[] = {
    {CLASS_RAW_COMMAND, SVC_RAW_COMMAND, 0, "raw SCSI command", 0, 4096, AddressKind::Any, 0, 0xFF, SendRawCommand},
};

}  // namespace

std::span<const FirmwareHandler> RawCommandHandlers() { return kRawCommandHandlers; }

}  // namespace sim
