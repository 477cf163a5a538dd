#pragma once
// Stand-in for the controller driver's device interface: open a device by name, one
// device I/O control call with a single buffer for input and output, close.
// Every call goes to the backend the program registered (platform/driver/driver_backend.h);
// without one the machine has no controller driver and no device opens.

#include <cstdint>
#include <string>

namespace platform::driver {

using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle INVALID_DEVICE_HANDLE = -1;

// Control codes the driver knows.
inline constexpr uint32_t IOCTL_SCSI_MINIPORT = 0x4D008;
inline constexpr uint32_t IOCTL_PRESENCE_PROBE_9X = 0x80012140;  // Windows 9x controller probe

// Opens "\\.\Scsi<n>:" (ports 0 to 15, NT family) or "\\.\riruvi" (Windows 9x).
// A device the machine does not have gives INVALID_DEVICE_HANDLE, as opening a missing
// device does; so does every name when no driver is present (no backend registered).
DeviceHandle OpenDevice(const std::string& name);

// One device I/O control call. `inSize` bytes of `buffer` go in; up to `outSize` bytes come
// back in the same buffer (the caller passes one buffer for both, as the suite always does).
// False when the call itself fails (the caller's "call failed"); true otherwise, whatever
// the driver's ReturnCode inside the buffer says.
bool DeviceIoControl(DeviceHandle handle, uint32_t controlCode, void* buffer, uint32_t inSize, uint32_t outSize,
                     uint32_t* bytesReturned);

// Whether the controllers of the machine directory can be reached: the directory and its
// override file are usable and its machine file loads. When not, `error` names the file or
// directory and says why (a file cut short, a bad line, no permission), for the program to
// show before it exits. Without a driver there are no controllers to load: true once the
// directory is usable, and the program finds no controllers, as on a machine without it.
bool CheckMachineReady(std::string& error);

// Closes a handle from OpenDevice. False for an unknown or already closed handle.
bool CloseDevice(DeviceHandle handle);

}  // namespace platform::driver
