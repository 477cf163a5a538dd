#pragma once
// Where the simulated driver and firmware find the fields of the driver's buffers: the
// controller word that starts them, the controller information, the firmware command block
// and the 64-byte firmware request inside it, and the raw SCSI command body with the SCSI
// answers its devices give.

#include <cstddef>
#include <cstdint>

namespace sim {

// The SRB_IO_CONTROL header of every miniport call (SrbHeaderLength bytes): u32 header length,
// the 8-byte signature, u32 timeout, u32 control code, u32 return code (out), u32 data length.
namespace srb_header {
inline constexpr size_t kHeaderLength = 0, kSignature = 4, kTimeout = 12, kControlCode = 16, kReturnCode = 20;
inline constexpr size_t kLength = 24;
}  // namespace srb_header

// Every call naming a controller carries its number as the u16 at 0; the driver version
// answer is one u16 there too.
namespace driver_word {
inline constexpr size_t ControllerAt = 0, VersionAt = 0;
}  // namespace driver_word

// Controller information (17 bytes): u16 controller, u8 type, then u16 words: subtype, word
// 5, PCI location, words 9, 11, 13 and 15.
namespace controller_info {
inline constexpr size_t TypeAt = 2, SubtypeAt = 3, Word5At = 5, PciLocationAt = 7;
inline constexpr size_t Word9At = 9, Word11At = 11, Word13At = 13, Word15At = 15;
inline constexpr size_t Bytes = 17;
}  // namespace controller_info

// Driver lock (6 bytes): u8 kind, u8 1 take / 0 release, u16 seconds, u16 the drive (a drive
// lock).
namespace driver_lock {
inline constexpr size_t KindAt = 0, TakeAt = 1, SecondsAt = 2, DriveAt = 4;
inline constexpr size_t Bytes = 6;
}  // namespace driver_lock

// Suspend requests: u16 controller, u8 1 suspend / 0 resume, u8 count, the 16-bit host drive
// numbers, 2 reserved bytes; and u16 controller, u8 flag, u8 channel.
namespace suspend_request {
inline constexpr size_t FlagAt = 2, CountAt = 3, DrivesAt = 4, ChannelAt = 3;
inline constexpr size_t DrivesFixedBytes = 6, ChannelBytes = 4;
}  // namespace suspend_request

// Firmware command block: u16 controller, u16 class, u16 1, u16 status (out), u32 info
// (out), then the 64-byte firmware request from byte 12.
namespace firmware_block {
inline constexpr size_t ClassAt = 2, OneAt = 4, StatusAt = 6, InfoAt = 8;
inline constexpr size_t RequestAt = 12, RequestBytes = 64;
}  // namespace firmware_block

// The 64-byte firmware request: u32 parameter, u16 service at 8; a firmware request then
// carries u16 data length, u32 sub-opcode, u32 address word; a block request u16 host drive,
// u32 first block, u32 block count (of 512 bytes).
namespace firmware_request {
inline constexpr size_t ParameterAt = 0, ServiceAt = 8;
inline constexpr size_t LengthAt = 10, SubOpcodeAt = 12, AddressAt = 16;
inline constexpr size_t HostDriveAt = 10, FirstBlockAt = 12, BlockCountAt = 16;
inline constexpr uint32_t BlockBytes = 512;
}  // namespace firmware_request

// Raw SCSI command body (the 64-byte request): 12 u32 direction flag (0x1000000 data in),
// 28 u32 data length, 32 u32 command length, 36-47 the command bytes, 48 target id, 49 LUN,
// 50 bus, 52 u32 sense length.
namespace raw_command {
inline constexpr uint16_t Service = 2;
inline constexpr size_t DataLengthAt = 28, CommandLengthAt = 32, CommandAt = 36, CommandBytes = 12;
inline constexpr size_t TargetIdAt = 48, LunAt = 49, BusAt = 50, SenseLengthAt = 52;
}  // namespace raw_command

// The SCSI answers: fixed-format sense data and standard inquiry data.
namespace scsi {
inline constexpr size_t SenseCodeAt = 0, SenseKeyAt = 2, SenseAdditionalLengthAt = 7, SenseAscAt = 12;
inline constexpr uint8_t SenseFixedCurrent = 0x70, SenseAdditionalLength = 10;
inline constexpr size_t InquiryTypeAt = 0, InquiryRemovableAt = 1, InquiryVersionAt = 2, InquiryFormatAt = 3;
inline constexpr size_t InquiryAdditionalLengthAt = 4;
inline constexpr size_t InquiryVendorAt = 8, InquiryVendorBytes = 8, InquiryProductAt = 16, InquiryProductBytes = 16;
inline constexpr size_t InquiryRevisionAt = 32, InquiryRevisionBytes = 4;
inline constexpr size_t InquiryAllocationAt = 4;  // of the command
}  // namespace scsi

}  // namespace sim
