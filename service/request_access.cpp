#include "service/request_access.h"

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "access/event_record.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/remote_packet.h"

namespace dolvane {

namespace ca = ctrlaccess;

namespace {

// Sub-opcodes of class 9, service 5 that only read. Not among them: 0x44, which reads the
// flash state but opens the controller's flash access to do so.
constexpr std::array<uint32_t, 56> kReadSubOpcodes = {
    0x1,        0x2,        0x4,        0x7,        0xB,        0x15,       0x16,       0x1E,
    0x23,       0x28,       0x29,       0x2A,       0x30,       0x31,       0x34,       0x3D,
    0x3E,       0x3F,       0x4E,       0x50,       0x5D,       0x5F,       0x6F,       0x75,
    0x7F,       0x20000,    0x20001,    0x20011,    0x20021,    0x20022,    0x20023,    0x1000000F,
    0x10000012, 0x1000002B, 0x1000002C, 0x10000032, 0x10000034, 0x10000009, 0x1000001A, 0x1000001B,
    0x10000033, 0x10010001, 0x10010002, 0x10010006, 0x10010007, 0x20000000, 0x20000005, 0x20000006,
    0x20000015, 0x20000025, 0x2000003E, 0x2000004B, 0x20000054, 0x20000080, 0x20000081, 0x80000005,
};

// Sub-opcodes that read or change by a value in their data block.
constexpr uint32_t kControllerOption = 0x6E;         // by its mode byte
constexpr uint32_t kArrayHotFixAccess = 0x1000000A;  // by its value
constexpr uint32_t kMirrorHotFixAccess = 0x63;

uint16_t FirmwareLevel(const ca::RequestRecordWire& record, std::span<const uint8_t> data,
                       std::span<const uint8_t> block1) {
    if (record.requestClass != ca::CLASS_FIRMWARE || data.size() < ca::FIRMWARE_REQUEST_SIZE) return ca::LEVEL_FULL;
    const ca::FirmwareRequest body = ca::FirmwareRequest::FromBytes(data);
    switch (body.Service()) {
        case ca::SVC_READ_BLOCKS: return ca::LEVEL_READ_ONLY;
        case ca::SVC_FIRMWARE_REQUEST: break;
        default: return ca::LEVEL_FULL;
    }
    const uint32_t op = body.SubOpcode();
    if (std::find(kReadSubOpcodes.begin(), kReadSubOpcodes.end(), op) != kReadSubOpcodes.end())
        return ca::LEVEL_READ_ONLY;
    if (op == kControllerOption) {
        const bool reads = block1.size() > ca::CONTROLLER_OPTION_MODE_AT &&
                           block1[ca::CONTROLLER_OPTION_MODE_AT] == ca::CONTROLLER_OPTION_READ;
        return reads ? ca::LEVEL_READ_ONLY : ca::LEVEL_FULL;
    }
    if (op == kArrayHotFixAccess || op == kMirrorHotFixAccess)
        return block1.size() >= ca::HOT_FIX_ACCESS_VALUE_AT + 4 &&
                       ca::GetU32(block1, ca::HOT_FIX_ACCESS_VALUE_AT) > ca::HOT_FIX_ACCESS_ON
                   ? ca::LEVEL_READ_ONLY
                   : ca::LEVEL_FULL;
    return ca::LEVEL_FULL;
}

}  // namespace

uint16_t RequiredLevel(const ca::RequestRecordWire& record, std::span<const uint8_t> data,
                       std::span<const uint8_t> block1) {
    switch (record.command) {
        case ca::REQ_DRIVER_VERSION:
        case ca::REQ_OS_INFO:
        case ca::REQ_SYSTEM_INFO:
        case ca::REQ_CONTROLLER_IDENTITY:
        case ca::REQ_DRIVER_STATISTICS: return ca::LEVEL_READ_ONLY;
        // Only the consoles' read mode leaves the buffer as it is: the other modes move the
        // cursor of the program they belong to (the service, the agent's trap poll, the
        // notifier), whose events would then never reach it, and 254 empties the buffer.
        case ca::REQ_READ_EVENT:
            return record.requestClass == ca::EVENT_READ_CONSOLE ? ca::LEVEL_READ_ONLY : ca::LEVEL_FULL;
        case ca::REQ_FIRMWARE: return FirmwareLevel(record, data, block1);
        default: return ca::LEVEL_FULL;  // suspends, configuration change notes, locks, unknown
    }
}

}  // namespace dolvane
