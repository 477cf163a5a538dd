// Requests on the controller itself.
#include "simulator/firmware.h"
#include "simulator/le_bytes.h"

namespace sim {
namespace {

// 4 bytes: chaining, RAID-0, RAID-1 and the RAID capability byte.
void ReadCapabilities(FirmwareCall& c) {
    Put8(c.data, 0, c.controller.chaining);
    Put8(c.data, 1, c.controller.raid0);
    Put8(c.data, 2, c.controller.raid1);
    Put8(c.data, 3, c.controller.raidFlags);
}

void ReadAlarmState(FirmwareCall& c) { Put8(c.data, 0, c.controller.alarmState); }

void SetAlarmState(FirmwareCall& c) {
    uint8_t v = Get8(c.data, 0);
    // Sending the state already held stores nothing and leaves the changed flag alone: with
    // alarmState at 1, a data byte of 1 has no effect, while 0 is stored and marks the call as
    // changed.
    if (v != c.controller.alarmState) {
        c.controller.alarmState = v;
        c.changed = true;
    }
}

// Each handler uses fixed offsets in c.data without testing its size, so the lengths here must
// cover them: offsets 0 to 3 need 4 bytes, offset 0 needs 1.
constexpr FirmwareHandler kHandlers[] = {
    {.subOpcode = 0x15, .name = "read capabilities", .minLength = 4, .maxLength = 4,
     .address = AddressKind::Controller, .run = ReadCapabilities},
    {.subOpcode = 0x16, .name = "read alarm state", .minLength = 1, .maxLength = 1,
     .address = AddressKind::Controller, .run = ReadAlarmState},
    {.subOpcode = 0x17, .name = "set alarm state", .minLength = 1, .maxLength = 1,
     .address = AddressKind::Controller, .run = SetAlarmState},
};

}  // namespace

std::span<const FirmwareHandler> ControllerHandlers() { return kHandlers; }

}  // namespace sim
