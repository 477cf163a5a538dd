#pragma once
// The hot fix pool access request of arrays and RAID-1 drives.

#include <cstddef>
#include <cstdint>

namespace model {

// The read form of the request: the firmware answers the current value for anything but 0
// and 1, which would set it.
constexpr uint32_t kHotFixAccessQuery = 0xFFFFFFFF;
// The request's 4 bytes: the u32 at 0 goes in and comes back as the value.
constexpr size_t kHotFixAccessSize = 4;
constexpr size_t kHotFixAccessAt = 0;

}  // namespace model
