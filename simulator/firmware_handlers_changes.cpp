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
    Refused(0xA, "unload host drive", 0, 0),
    Refused(0x1F, "set drive capacity", 4, 4),
    Refused(0x51, "fault bus test", 1, kAnyLength),
    Refused(0x10000019, "swap array drive numbers", 4, 4),
    Refused(0x20010, "write enclosure slot link", 56, 56),
    Refused(0x20012, "clear enclosure slot link", 56, 56),
    Refused(0x20020, "write enclosure table", 8, kAnyLength),
    Refused(0x20024, "write enclosure slot table", 40, kAnyLength),
    Refused(0x20025, "remove enclosure configuration", 1, 1),
};

}  // namespace

std::span<const FirmwareHandler> ChangeHandlers() { return kHandlers; }

}  // namespace sim
