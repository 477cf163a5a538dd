#pragma once
// A raw SCSI command sent through the controller to one of its devices (class 3, service 2).
// The caller's record (from byte 2 of the console's raw command record):
//
//   0-1 u16 controller number      2-3 u16 direction: 0 data in, 1 data out
//   4-7 u32 data length (<= 4096)  8 u8 target id, 9 u8 LUN, 10 u8 bus, 11 u8 command length
//   12-23 the 12 command bytes     24-27 u32 information word (out)
//   28-45 the 18 sense bytes (out) 46- the data, in and out

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/request_record.h"
#include "access/result_code.h"

namespace ctrlaccess {

inline constexpr size_t RAW_COMMAND_HEAD_SIZE = 46;
inline constexpr size_t RAW_COMMAND_CONTROLLER_AT = 0;
inline constexpr size_t RAW_COMMAND_DIRECTION_AT = 2;
inline constexpr size_t RAW_COMMAND_LENGTH_AT = 4;
inline constexpr size_t RAW_COMMAND_TARGET_AT = 8;
inline constexpr size_t RAW_COMMAND_LUN_AT = 9;
inline constexpr size_t RAW_COMMAND_BUS_AT = 10;
inline constexpr size_t RAW_COMMAND_COMMAND_LENGTH_AT = 11;
inline constexpr size_t RAW_COMMAND_BYTES_AT = 12;
inline constexpr size_t RAW_COMMAND_SENSE_AT = 28;
inline constexpr size_t RAW_COMMAND_SENSE_SIZE = 18;
inline constexpr size_t RAW_COMMAND_INFO_AT = 24;
inline constexpr uint16_t RAW_COMMAND_DATA_IN = 0;  // the direction word
inline constexpr uint32_t RAW_COMMAND_MAX_DATA = 4096;
inline constexpr uint32_t RAW_DIRECTION_IN_FLAG = 0x1000000;

// Sends the command; the data and the sense bytes travel both ways. The request's parameter
// word comes back as the information word. A record shorter than its head and data length,
// or a data length above 4096, is refused before anything is sent.
[[nodiscard]] ResultCode SendRawCommand(std::span<uint8_t> record);

}  // namespace ctrlaccess
