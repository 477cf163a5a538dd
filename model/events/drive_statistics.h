#pragma once
// The statistics blocks the drive and device objects keep three times (current, previous,
// baseline). They are the program's own: a rescan carries them over to the objects that
// survive it.

#include <array>
#include <cstdint>

namespace model {

using DriveStatistics = std::array<uint32_t, 7>;    // host and logical drives
using DeviceStatistics = std::array<uint32_t, 10>;  // devices

}  // namespace model
