// Requests that change the drive configuration. The simulated firmware does not carry
// them out yet; each is refused with FW_LOGICAL_FAILURE and the sub-opcode in the info
// word (never a silent success). The lengths are still checked first.
#include "simulator/firmware.h"

namespace sim {
namespace {

constexpr uint32_t kAnyLength = 0xFFFF;

constexpr FirmwareHandler Refused(uint32_t sub, const char* name, uint32_t minLength, uint32_t maxLength) {
    return {.subOpcode = sub, .name = name, .minLength = minLength, .maxLength = maxLength,
            .address = AddressKind::Any, .run = nullptr};
}

constexpr FirmwareHandler kHandlers[] = {
    Refused(0x51, "fault bus test", 1, kAnyLength),
    Refused(0x20025, "remove enclosure configuration", 1, 1),
};

}  // namespace

std::span<const FirmwareHandler> ChangeHandlers() { return kHandlers; }

}  // namespace sim
