#pragma once
// The simulated controller driver: which device names exist on the machine, and what one
// device I/O control call does. platform/driver keeps the handles and calls these; every
// call is journalled.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "simulator/machine/machine.h"

namespace sim {

struct Device {
    std::string name;
    int port = -1;          // SCSI port; -1 for the shared Windows 9x device
    uint32_t instance = 0;  // the port's instance when it was opened
};

// A SCSI port device whose controller was taken off the port since it was opened (also
// when another has arrived there since): every call on it fails, as on a removed device.
bool DeviceRemoved(const Machine& m, const Device& dev);

// The device a name opens on this machine, nullopt when it has none by that name. The
// NT family has "\\.\Scsi<n>:" for each port that hosts a controller; Windows 9x has
// "\\.\riruvi" when its driver is installed. Names compare without regard to case.
std::optional<Device> ResolveDevice(const Machine& m, bool win9xPlatform, std::string_view name);

struct ControlOutcome {
    bool ok = false;             // what DeviceIoControl returns
    uint32_t bytesReturned = 0;  // bytes of `work` that go back to the caller
    bool changed = false;        // the machine changed (state or a fault used up)
};

// One call. `work` holds max(inSize, outSize) bytes: the caller's input, zero beyond it;
// the answer is written in place. `entry` comes with the device fields set and is
// completed with what the call named and how it ended.
ControlOutcome ExecuteControl(Machine& m, const Device& dev, uint32_t ioctlCode, std::span<uint8_t> work,
                              uint32_t inSize, uint32_t outSize, JournalEntry& entry);

// The header of every miniport call.
inline constexpr uint32_t SrbHeaderLength = 28;
inline constexpr char SrbSignature[8] = {'t', 'e', 'z', 'x', '0', '0', '0', '\0'};
inline constexpr uint32_t FirmwareBlockLength = 76;

}  // namespace sim
