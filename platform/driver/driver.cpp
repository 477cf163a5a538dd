// Placeholder bodies; the simulated driver lands next.
#include "platform/driver/driver.h"

namespace platform::driver {
DeviceHandle OpenDevice(const std::string&) { return INVALID_DEVICE_HANDLE; }
bool DeviceIoControl(DeviceHandle, uint32_t, void*, uint32_t, uint32_t, uint32_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    return false;
}
bool CloseDevice(DeviceHandle) { return false; }
}  // namespace platform::driver
