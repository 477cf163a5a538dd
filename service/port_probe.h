#pragma once
// The service's own handles on the controllers' SCSI port devices, held only to be told
// of their removal: a port counts when the controller driver answers a version request on it.

#include <string>

#include "platform/driver/driver.h"

namespace dolvane {

// "\\.\Scsi<port>:".
std::string ScsiPortDeviceName(int port);

// Opens the port's device and asks the driver for its version; the handle when the driver
// answers with success, else none (INVALID_DEVICE_HANDLE; the device is closed again).
platform::driver::DeviceHandle OpenControllerPort(int port);

}  // namespace dolvane
