#pragma once
// Flash access of a controller: the handle the firmware hands out for its flash areas, and
// the request that programs the flash from what was loaded for it. Used by storing the
// settings and by the firmware update; the operations are members of CController
// (flash_access.cpp).

#include <cstdint>

#include "access/result_code.h"
#include "model/settings_record.h"

namespace model {

// The firmware status that asks for flash access to be opened the other way.
inline constexpr uint16_t FLASH_STATUS_RETRY_OPEN = 0xFFF8;
inline constexpr uint32_t FLASH_OPEN_FIRST = 0;
inline constexpr uint32_t FLASH_OPEN_AGAIN = 0xFFFFFFFF;

// {44, 1, driver word, handle}: the record of the flash access requests.
FlashRecord MakeFlashRecord(uint32_t driverWord, uint32_t handle);

}  // namespace model
