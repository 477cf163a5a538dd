#pragma once
// The controller description read: every request that fills a ControllerDescription, in
// order, stopping at the first essential one that fails.

#include <cstdint>

#include "access/result_code.h"
#include "model/controller/controller_description.h"

namespace model {

// Firmware versions the library works with: major 1 or 2, minor 18 to 33.
bool FirmwareVersionSupported(uint32_t versionWord);

// Clears `d` and reads it from controller `controller` of the open system. `remote` is the
// controller's remote flag (the classification depends on it). `driverFlag` becomes true
// when the driver reports its flag. The result is the first essential failure, or 0; the
// fields read before a failure stay filled and the rest stay cleared.
[[nodiscard]] ctrlaccess::ResultCode ReadControllerDescription(uint16_t controller, int32_t remote,
                                                               ControllerDescription& d, bool& driverFlag);

}  // namespace model
