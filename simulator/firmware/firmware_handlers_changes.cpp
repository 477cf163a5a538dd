// Controller maintenance requests: the message log clear, the fault bus test, the removal
// of the enclosure configuration and the device state patch.
#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts_channels.h"
#include "simulator/record_layouts_enclosures.h"

namespace sim {
namespace {

// The log clear runs as three requests: 0x2000002E (no data, at 0x2FFFF) holds the log,
// 0x2000002F hands over the driver word, 0x7E (u32 the driver word) empties the log.
void HoldLog(FirmwareCall&) {}

void ClearLog(FirmwareCall& c) {
    MessageLog& log = c.controller.messageLog;
    if (!log.entries.empty() || log.cursor != 0) c.changed = true;
    log.entries.clear();
    log.cursor = 0;
}

// Fault bus test, 38 bytes: byte 0 1 starts a test (0 stops every one), byte 1 the channel,
// bytes 2 and 3 the step and the count, u16 at 4 the period, eight u32 patterns. A channel
// has a fault bus when the machine file fits one; its LEDs then show the first pattern
// until the test is stopped.
void FaultBusTest(FirmwareCall& c) {
    const uint8_t mode = Get8(c.data, fault_bus_test::ModeAt);
    if (mode == 0) {
        for (Channel& ch : c.controller.channels) {
            if (ch.faultBusTest != 0) c.changed = true;
            ch.faultBusTest = 0;
        }
        return;
    }
    if (mode != 1) return c.Fail(FW_COMMON_ERROR, mode);
    const uint8_t channel = Get8(c.data, fault_bus_test::ChannelIndexAt);
    if (channel >= c.controller.channels.size()) return c.Fail(FW_UNKNOWN_DEVICE, channel);
    Channel& ch = c.controller.channels[channel];
    if (!ch.faultBus) return c.Fail(FW_COMMON_ERROR, channel);
    const uint16_t pattern = static_cast<uint16_t>(Get32(c.data, fault_bus_test::PatternsAt));
    if (pattern == 0) return c.Fail(FW_COMMON_ERROR, 0);
    ch.faultBusTest = pattern;
    c.changed = true;
}

// One byte: 1 removes the SAF-TE configuration (every slot's link to its disk), 2 that of
// the enclosures without a processor (their records: vendor, name and entries).
void RemoveEnclosureConfig(FirmwareCall& c) {
    const uint8_t kind = Get8(c.data, enclosure_config_removal::KindAt);
    if (kind != 1 && kind != 2) return c.Fail(FW_COMMON_ERROR, kind);
    if (kind == 2) {
        for (PlainEnclosure& e : c.controller.plainEnclosures) {
            if (!e.entries.empty() || !e.vendor.empty() || !e.name.empty()) c.changed = true;
            e.vendor.clear();
            e.name.clear();
            e.entries.clear();
        }
        return;
    }
    for (Enclosure& e : c.controller.enclosures) {
        for (EnclosureSlot& s : e.slots) {
            if (s.occupied) c.changed = true;
            s = EnclosureSlot{.occupied = false, .status = 0};
        }
    }
}

// The device state patch, 529 bytes at a disk's address: u32 the driver word, u32 0, u32 1
// (one patch), byte 12 the configuration format the firmware writes (1 below x.30, 14 from
// x.30), bytes 13 and 14 zero. The firmware writes its configuration data to the disk, which
// is initialised afterwards. A pulled disk or the controller's own entry cannot be patched.
constexpr uint32_t kPatchLength = 529;
constexpr uint8_t kOldFormat = 1, kNewFormat = 14, kNewFormatFrom = 30;

void PatchDeviceState(FirmwareCall& c) {
    PhysicalDevice* d = DeviceAt(c.controller, c.address);
    if (d->type != DeviceType::Disk) return c.Fail(FW_UNKNOWN_DEVICE, c.address);
    if (!d->state.present) return c.Fail(FW_LOGICAL_FAILURE, c.address);
    using namespace device_state_patch;
    if (Get32(c.data, ZeroAt) != 0) return c.Fail(FW_COMMON_ERROR, Get32(c.data, ZeroAt));
    if (Get32(c.data, PatchesAt) != 1) return c.Fail(FW_COMMON_ERROR, Get32(c.data, PatchesAt));
    const uint8_t format = (c.controller.firmwareVersion & 0xFF) >= kNewFormatFrom ? kNewFormat : kOldFormat;
    if (Get8(c.data, FormatAt) != format) return c.Fail(FW_COMMON_ERROR, Get8(c.data, FormatAt));
    if (Get8(c.data, ReservedAt) != 0 || Get8(c.data, ReservedAt + 1) != 0)
        return c.Fail(FW_COMMON_ERROR, Get16(c.data, ReservedAt));
    if (!d->initialized) c.changed = true;
    d->initialized = true;
}

constexpr FirmwareHandler kChangeHandlers[] = {
    {.subOpcode = 0x2000002E,
     .name = "hold the message log",
     .minLength = 0,
     .maxLength = 0,
     .address = AddressKind::ControllerWide,
     .run = HoldLog},
    {.subOpcode = 0x7E,
     .name = "clear the message log",
     .minLength = 4,
     .maxLength = 4,
     .address = AddressKind::Controller,
     .run = ClearLog},
    {.subOpcode = 0x51,
     .name = "fault bus test",
     .minLength = 38,
     .maxLength = kAnyLength,
     .address = AddressKind::Controller,
     .run = FaultBusTest},
    {.subOpcode = 0x20025,
     .name = "remove enclosure configuration",
     .minLength = 1,
     .maxLength = 1,
     .address = AddressKind::Controller,
     .run = RemoveEnclosureConfig},
    {.subOpcode = 0x20000027,
     .name = "device state patch",
     .minLength = kPatchLength,
     .maxLength = kPatchLength,
     .address = AddressKind::Device,
     .run = PatchDeviceState},
};

}  // namespace

std::span<const FirmwareHandler> ChangeHandlers() { return kChangeHandlers; }

}  // namespace sim
