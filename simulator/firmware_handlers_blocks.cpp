// Host drive block reads and writes (class 9, services 1 and 2).
#include "simulator/firmware.h"
#include "simulator/le_bytes.h"

namespace sim {
namespace {

// The machine has no host drives yet: every host drive number is unknown.
void NoSuchHostDrive(FirmwareCall& c) { c.Fail(FW_DRIVE_NOT_EXIST, Get16(c.request, 10)); }

constexpr FirmwareHandler kHandlers[] = {
    {.service = SVC_READ_BLOCKS, .name = "read host drive blocks", .minLength = 0, .maxLength = 0xFFFFFFFF,
     .address = AddressKind::Any, .run = NoSuchHostDrive},
    {.service = SVC_WRITE_BLOCKS, .name = "write host drive blocks", .minLength = 0, .maxLength = 0xFFFFFFFF,
     .address = AddressKind::Any, .run = NoSuchHostDrive},
};

}  // namespace

std::span<const FirmwareHandler> BlockHandlers() { return kHandlers; }

}  // namespace sim
