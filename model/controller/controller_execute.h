#pragma once
// The raw command record of the console's Execute Command dialog, at most 4144 bytes:
//
//   byte 0 type: 9 host drive blocks, 3 SCSI command
//   type 9: byte 1 1 read, 2 write; from byte 2 the block record of the host drive reads and
//           writes (u16 controller, u16 host drive, u32 first block, u32 block count 1-8, blocks)
//   type 3: byte 1 2; from byte 2 the record of SendRawCommand (access/raw_command.h), so the
//           12 command bytes sit at 14-25, the information word at 26, the sense bytes at 30-47
//           and the data from byte 48

#include <cstddef>
#include <cstdint>

namespace model {

inline constexpr uint8_t RAW_TYPE_HOST_DRIVE = 9;
inline constexpr uint8_t RAW_TYPE_SCSI = 3;
inline constexpr uint8_t RAW_HOST_DRIVE_READ = 1;
inline constexpr uint8_t RAW_HOST_DRIVE_WRITE = 2;
inline constexpr size_t RAW_TYPE_AT = 0;
inline constexpr size_t RAW_DIRECTION_AT = 1;
inline constexpr size_t RAW_BODY_AT = 2;
inline constexpr size_t RAW_RECORD_HEAD_SIZE = 48;
inline constexpr size_t RAW_RECORD_DATA_SIZE = 4096;
inline constexpr size_t RAW_RECORD_SIZE = RAW_RECORD_HEAD_SIZE + RAW_RECORD_DATA_SIZE;
inline constexpr size_t RAW_HOST_DRIVE_DATA_AT = 14;
inline constexpr size_t RAW_SCSI_COMMAND_AT = 14;
inline constexpr size_t RAW_SCSI_INFO_AT = 26;
inline constexpr size_t RAW_SCSI_SENSE_AT = 30;
inline constexpr size_t RAW_SCSI_DATA_AT = 48;
// The head fields, by byte; the type's operation is at RAW_DIRECTION_AT.
inline constexpr uint8_t RAW_SCSI_OPERATION = 2;
inline constexpr size_t RAW_CONTROLLER_AT = 2;      // u16
inline constexpr size_t RAW_HOST_DRIVE_AT = 4;      // u16
inline constexpr size_t RAW_FIRST_BLOCK_AT = 6;     // u32
inline constexpr size_t RAW_BLOCK_COUNT_AT = 10;    // u32
inline constexpr size_t RAW_SCSI_DIRECTION_AT = 4;  // u16
inline constexpr size_t RAW_SCSI_LENGTH_AT = 6;     // u32
inline constexpr size_t RAW_SCSI_TARGET_AT = 10;
inline constexpr size_t RAW_SCSI_LUN_AT = 11;
inline constexpr size_t RAW_SCSI_BUS_AT = 12;
inline constexpr size_t RAW_SCSI_COMMAND_LENGTH_AT = 13;

}  // namespace model
