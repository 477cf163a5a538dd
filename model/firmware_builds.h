#pragma once
// Firmware builds from which the controller changes how a request is answered or used.

#include <cstdint>

namespace model {

// From this build a new disk's format is chosen by the suite (the old or the new one).
inline constexpr uint32_t FIRMWARE_BUILD_DISK_FORMAT = 0x210000;

}  // namespace model
