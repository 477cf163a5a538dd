#pragma once
// Controller commands that belong to no drive: alarm, cache mode, non-build mode, channel
// and id rescans, free id maps and the enclosure tables. The operations are members of
// CController (controller_commands.cpp).

#include <cstddef>
#include <cstdint>

#include "model/firmware_builds.h"

namespace model {

inline constexpr int32_t RESCAN_IDS = 128;  // ids 0 to 127 of a channel
inline constexpr int32_t RESCAN_LUNS = 8;
inline constexpr uint8_t RESCAN_ALL_IDS = 255;

inline constexpr size_t OPTION_RECORD_SIZE = 10;
inline constexpr size_t OPTION_MODE_AT = 8;  // 0 read, 1 set
inline constexpr size_t OPTION_VALUE_AT = 9;

}  // namespace model
