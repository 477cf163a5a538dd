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
    Refused(0x3, "save configuration", 0, 0),
    Refused(0x6, "swap drive numbers", 4, 4),
    Refused(0x9, "remove failed RAID-1 members", 0, 0),
    Refused(0xA, "unload host drive", 0, 0),
    Refused(0x12, "flush drive before update", 0, 0),
    Refused(0x1F, "set drive capacity", 4, 4),
    Refused(0x51, "fault bus test", 1, kAnyLength),
    Refused(0x10000019, "swap array drive numbers", 4, 4),
    Refused(0x20010, "write enclosure slot link", 56, 56),
    Refused(0x20012, "clear enclosure slot link", 56, 56),
    Refused(0x20020, "write enclosure table", 8, kAnyLength),
    Refused(0x20024, "write enclosure slot table", 40, kAnyLength),
    Refused(0x20025, "remove enclosure configuration", 1, 1),
    Refused(0x8, "write logical drive name", 8, 8),
    Refused(0xE, "build logical drive", 12, kAnyLength),
    Refused(0xF, "remove logical drive", 0, 0),
    Refused(0x10, "add RAID-1 component", 4, 4),
    Refused(0x11, "remove RAID-1 component", 4, 4),
    Refused(0x60, "add pool hot fix drive", 1, kAnyLength),
    Refused(0x61, "remove pool hot fix drive", 1, kAnyLength),
    Refused(0x10000010, "build array drive", 324, 324),
    Refused(0x10000011, "remove array drive", 0, 0),
    Refused(0x10000013, "write array drive name", 8, 8),
    Refused(0x10000015, "add array hot fix drive", 1, kAnyLength),
    Refused(0x10000016, "remove array hot fix drive", 1, kAnyLength),
    Refused(0x10000018, "replace array component", 16, 16),
    Refused(0x10000028, "write array drive record", 324, 324),
    Refused(0x1000002A, "migrate array drive", 324, 324),
    Refused(0x1000002D, "grow array drive", 4, 4),
    Refused(0x1000002E, "migrate array drive from level 0", 324, 324),
    Refused(0x1000002F, "migrate array drive to level 0", 0, 0),
    Refused(0x10000030, "migrate level 0 to level 10", 0, 0),
    Refused(0x10000031, "migrate level 10 to level 0", 0, 0),
    Refused(0x10010003, "write host drive list", 16, kAnyLength),
    Refused(0x10010004, "remove host drive", 0, 0),
    Refused(0x10010005, "create host drive", 1, 1),
    Refused(0x8000000F, "write logical drive record", 8, 8),
};

}  // namespace

std::span<const FirmwareHandler> ChangeHandlers() { return kHandlers; }

}  // namespace sim
