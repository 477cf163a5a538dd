#pragma once
// Controller commands that belong to no drive: alarm, channel and id rescans, free id maps,
// the enclosure tables and the raw command. The operations are members of CController
// (controller_commands.cpp).

#include <cstddef>
#include <cstdint>

#include "model/controller/firmware_builds.h"

namespace model {

inline constexpr int32_t RESCAN_IDS = 128;  // ids 0 to 127 of a channel
inline constexpr int32_t RESCAN_LUNS = 8;
inline constexpr uint8_t RESCAN_ALL_IDS = 255;

}  // namespace model
