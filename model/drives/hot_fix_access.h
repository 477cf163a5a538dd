#pragma once
// The hot fix pool access request of arrays and RAID-1 drives.

#include <cstdint>

namespace model {

// The read form of the request: the firmware answers the current value for anything but 0
// and 1, which would set it.
constexpr uint32_t kHotFixAccessQuery = 0xFFFFFFFF;

}  // namespace model
