#pragma once
// What platform/driver hands the driver's calls to. The program registers the backend at
// start-up (on this machine the simulated controllers, simulator/driver_backend.h); the
// stand-in passes every call through unchanged, the driver buffer byte for byte, and knows
// nothing of what is behind it. Without a registered backend no controller driver is
// present: every device open fails, as it does on a machine without the driver.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/driver/driver.h"

namespace platform::driver {

// What a backend keeps of one open device. platform/driver holds it beside the handle,
// passes it back with every call on that handle and never looks inside.
class BackendDevice {
public:
    virtual ~BackendDevice() = default;
};

class DriverBackend {
public:
    virtual ~DriverBackend() = default;
    // The device `name` opens; null when there is no such device. `handle` is the number the
    // caller will use for it, only for the backend to record.
    virtual std::shared_ptr<const BackendDevice> Open(std::string_view name, bool win9xPlatform,
                                                      DeviceHandle handle) = 0;
    // The handle from Open is closed.
    virtual void Close(const BackendDevice& device, DeviceHandle handle) = 0;
    // Whether the controllers behind the backend can be reached (their machine loads); false
    // with `error` saying why.
    virtual bool CheckMachine(std::string* error) = 0;
    // One device I/O control call, with DeviceIoControl's buffer, sizes and result.
    virtual bool Control(const BackendDevice& device, DeviceHandle handle, uint32_t controlCode, void* buffer,
                         uint32_t inSize, uint32_t outSize, uint32_t* bytesReturned) = 0;
};

// Makes `backend` the one the device calls of this process go to. One backend per process:
// the program registers it once, at start-up before it starts threads, and it must live until
// the process ends. Registering the same backend again changes nothing (true); another one
// is refused (false) and the first stays, so that no open handle ever changes backend.
bool RegisterDriverBackend(DriverBackend& backend);

}  // namespace platform::driver
