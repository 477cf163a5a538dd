#pragma once
// The object library's own result codes. An object keeps the last result of its operations in
// its `status` as a ResultCode of the abstraction layer: 0x04000000 + code. Both consoles turn
// each code into a message of their catalogues.

#include <cstdint>

#include "access/result_code.h"

namespace model {

using ctrlaccess::ResultCode;

inline constexpr ResultCode ABS_LAYER_BITS = 0x04000000;

inline constexpr uint16_t ABS_NO_MEMORY = 1;              // a memory allocation failed
inline constexpr uint16_t ABS_INIT_FAILED = 2;            // controller access could not start
inline constexpr uint16_t ABS_INVALID_PARAMETER = 3;      // bad argument, or not in this state
inline constexpr uint16_t ABS_NOT_SUPPORTED = 4;          // request not supported
inline constexpr uint16_t ABS_FILE_OPEN = 5;              // a file cannot be opened
inline constexpr uint16_t ABS_FILE_IO = 6;                // a file cannot be read or written
inline constexpr uint16_t ABS_NO_FREE_SPACE = 7;          // no free space or drive number
inline constexpr uint16_t ABS_CHECKSUM = 8;               // checksum error
inline constexpr uint16_t ABS_COMPONENT_MISSING = 9;      // a required component is missing
inline constexpr uint16_t ABS_MISSING_DRIVES = 10;        // missing drives present
inline constexpr uint16_t ABS_ALREADY_ACTIVE = 11;        // background operation (not) running
inline constexpr uint16_t ABS_BAD_DRIVER_VERSION = 12;    // invalid driver version
inline constexpr uint16_t ABS_BAD_FIRMWARE_VERSION = 13;  // invalid or too old firmware
inline constexpr uint16_t ABS_UNKNOWN_CONTROLLER = 14;    // unknown controller type
inline constexpr uint16_t ABS_NO_PARTITION = 15;          // no such partition
inline constexpr uint16_t ABS_PARTITION_EXISTS = 16;      // partition already exists
inline constexpr uint16_t ABS_PARTITION_TABLE_FULL = 17;  // no free partition table entry
inline constexpr uint16_t ABS_FILE_OPEN2 = 18;            // a file cannot be opened (retry form)
inline constexpr uint16_t ABS_PROTOCOL_ERROR = 19;        // protocol error
inline constexpr uint16_t ABS_EXPANSION_ABORTED = 20;     // online expansion aborted
inline constexpr uint16_t ABS_CAPACITY_TOO_LOW = 21;      // plugged disk too small
inline constexpr uint16_t ABS_DISK_NOT_FOUND = 22;        // hot plug: no new disk found
inline constexpr uint16_t ABS_WRITE_PROTECTED = 23;       // disk is write protected
inline constexpr uint16_t ABS_MULTIPLE_DISKS = 24;        // hot plug: more than one new disk

// The full status value of an abstraction-layer code.
constexpr ResultCode AbsResult(uint16_t code) { return ctrlaccess::MakeResult(ctrlaccess::LAYER_ABSTRACTION, code); }
static_assert(AbsResult(ABS_MULTIPLE_DISKS) == (ABS_LAYER_BITS | ABS_MULTIPLE_DISKS));

}  // namespace model
