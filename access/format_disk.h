#pragma once
// The low-level format of a disk: one firmware request at the disk's address carrying one
// data byte (bit 0: delete the grown defect list). It returns when the format has ended.

#include <cstdint>

#include "access/composite_requests.h"
#include "access/result_code.h"

namespace ctrlaccess {

inline constexpr uint32_t SUB_FORMAT_DISK = 0x20000012;

[[nodiscard]] ResultCode FormatDiskByAddress(uint16_t controller, uint32_t parameter, uint32_t address, uint8_t& data);

// The location resolved to its address word; a failed resolution is returned unchanged and
// nothing is sent.
[[nodiscard]] ResultCode FormatDisk(const DeviceLocation& location, uint8_t& data);

}  // namespace ctrlaccess
