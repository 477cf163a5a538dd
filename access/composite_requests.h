#pragma once
// Requests built from several firmware requests: channel and device address resolution
// (the firmware names channels and devices by 32-bit address words, callers by channel
// number and position), and the unpacking of the logical drive and device parameter
// records of every firmware generation into one layout. Each returns the first failing
// result.
//
// Counts that come from the firmware (device positions, members, drive numbers, channels)
// never size a write past the caller's buffer: a count beyond its capacity gives
// 0x0200FFFF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "access/result_code.h"

namespace ctrlaccess {

inline constexpr size_t MAX_CHANNELS = 6;  // the most channels a controller has

// Firmware version words (first word of the controller parameter record).
inline constexpr uint32_t FIRMWARE_OLDEST_LAYOUT = 0x106;
inline constexpr uint32_t FIRMWARE_MIDDLE_LAYOUT_A = 0x107;
inline constexpr uint32_t FIRMWARE_MIDDLE_LAYOUT_B = 0x200;

// Sizes of the records involved.
inline constexpr size_t CHANNEL_DESCRIPTION_HEAD_SIZE = 12;
inline constexpr size_t CHANNEL_ENTRY_SIZE = 8;
inline constexpr size_t CHANNEL_HEAD_SIZE = 10;
inline constexpr size_t CONTROLLER_PARAMETERS_SIZE = 36;
inline constexpr size_t CONTROLLER_PARAMETERS_WRITE_SIZE = 12;
inline constexpr size_t LOGICAL_DRIVE_INFO_SIZE = 57;
inline constexpr size_t LOGICAL_DRIVE_RECORD_SIZE = 51;
inline constexpr size_t LOGICAL_DRIVE_MEMBER_SIZE = 8;
inline constexpr size_t MEMBER_LOCATION_SIZE = 6;
inline constexpr size_t DEVICE_PARAMETERS_SIZE = 112;
inline constexpr size_t CHANNEL_INFO_SIZE = 20;
inline constexpr uint32_t CHANNEL_FALLBACK_ADDRESS = 0x20000;

// The controller parameter record: its first word is the firmware version, whose low byte
// is the minor version.
inline constexpr size_t CONTROLLER_PARAMETERS_VERSION_AT = 0;
inline constexpr uint32_t FIRMWARE_MINOR_MASK = 0xFF;

// The head of the channel description request (in unless marked).
inline constexpr size_t CHANNEL_DESCRIPTION_MARK_AT = 0;     // u32 CHANNEL_DESCRIPTION_MARK
inline constexpr size_t CHANNEL_DESCRIPTION_WANTED_AT = 4;   // entries wanted: 1 one channel, 0 the head only
inline constexpr size_t CHANNEL_DESCRIPTION_FIRST_AT = 5;    // first channel
inline constexpr size_t CHANNEL_DESCRIPTION_LAST_AT = 6;     // last channel
inline constexpr size_t CHANNEL_DESCRIPTION_COUNT_AT = 7;    // out: the controller's channels
inline constexpr size_t CHANNEL_DESCRIPTION_ENTRIES_AT = 8;  // u32: where the first entry lies
inline constexpr uint32_t CHANNEL_DESCRIPTION_MARK = 0xFFFFFFFF;

// The channel head: u32 the firmware's channel number (in), u32 the device positions and
// u16 a further value (out).
inline constexpr size_t CHANNEL_HEAD_CHANNEL_AT = 0;
inline constexpr size_t CHANNEL_HEAD_POSITIONS_AT = 4;
inline constexpr size_t CHANNEL_HEAD_FURTHER_AT = 8;

// The device list: u32 the firmware's channel number, u32 the positions (not on the oldest
// firmware), then one u32 device entry a position.
inline constexpr size_t DEVICE_LIST_CHANNEL_AT = 0;
inline constexpr size_t DEVICE_LIST_COUNT_AT = 4;
inline constexpr size_t DEVICE_LIST_ENTRIES_AT = 8;
inline constexpr size_t DEVICE_LIST_OLDEST_ENTRIES_AT = 4;
inline constexpr size_t DEVICE_LIST_HEAD_SIZE = 8;  // the room a list is read with besides its entries
inline constexpr size_t DEVICE_ENTRY_SIZE = 4;

// Requests at a channel's address whose data names the channel: byte 0 of the channel data
// and the position probes (4 bytes), byte 24 of ReadDeviceOp54's data.
inline constexpr size_t CHANNEL_RECORD_CHANNEL_AT = 0;
inline constexpr size_t CHANNEL_PROBE_SIZE = 4;
inline constexpr size_t DEVICE_OP54_CHANNEL_AT = 24;

// ReadChannelDeviceCounts: per channel u16 the positions, u16 the head's further value.
inline constexpr size_t CHANNEL_COUNTS_ENTRY_SIZE = 4;
inline constexpr size_t CHANNEL_COUNTS_POSITIONS_AT = 0;
inline constexpr size_t CHANNEL_COUNTS_FURTHER_AT = 2;
// The further value's two bytes: the controller's own id on the channel, then a flag byte.
inline constexpr size_t CHANNEL_COUNTS_OWN_ID_AT = CHANNEL_COUNTS_FURTHER_AT;
inline constexpr size_t CHANNEL_COUNTS_FLAG_AT = CHANNEL_COUNTS_FURTHER_AT + 1;

// ReadDeviceOp15's data and WriteDeviceOp27's record (the location's 8 bytes, u16 the data
// length, the data). The location in the record is the caller's note of the device: u16 the
// controller, u16 0, u16 the channel, u16 the position; the request goes where `location` says.
inline constexpr size_t DEVICE_OP15_SIZE = 8;
inline constexpr size_t DEVICE_OP27_CONTROLLER_AT = 0;
inline constexpr size_t DEVICE_OP27_CHANNEL_AT = 4;
inline constexpr size_t DEVICE_OP27_POSITION_AT = 6;
inline constexpr size_t DEVICE_OP27_LENGTH_AT = 8;
inline constexpr size_t DEVICE_OP27_DATA_AT = 10;

// The device parameter record in the newest layout, the one callers see. The oldest
// firmware fills only its first DEVICE_PARAMETERS_OLDEST_SIZE bytes; the middle generation
// its first DEVICE_PARAMETERS_MIDDLE_PREFIX bytes and four fields further on.
struct DeviceParametersLayout {
    static constexpr size_t kLastStatusAt = 60;         // u32
    static constexpr size_t kSurfaceCompletionAt = 64;  // u32: 0 when a surface check finished
    static constexpr size_t kSurfacePercentAt = 72;
    static constexpr size_t kSurfaceRunningAt = 73;
    static constexpr size_t kTransferFlagsAt = 76;  // u32
    static constexpr size_t kTransferModeAt = 80;
};
inline constexpr size_t DEVICE_PARAMETERS_OLDEST_SIZE = 51;
inline constexpr size_t DEVICE_PARAMETERS_MIDDLE_PREFIX = 52;
// Where the middle generation keeps the four fields.
struct DeviceParametersMiddleLayout {
    static constexpr size_t kLastStatusAt = 52;
    static constexpr size_t kSurfaceCompletionAt = 56;
    static constexpr size_t kSurfacePercentAt = 60;
    static constexpr size_t kSurfaceRunningAt = 61;
};
// Newest firmware below this minor version leaves the transfer fields undefined.
inline constexpr uint32_t FIRMWARE_MINOR_TRANSFER_FIELDS = 19;

// The logical drive record as callers see it (LOGICAL_DRIVE_RECORD_SIZE bytes).
struct LogicalDriveRecordLayout {
    static constexpr size_t kChainNameAt = 0;     // 8 characters: the RAID-1 drive's name, in its master
    static constexpr size_t kNameSize = 8;        // of both names
    static constexpr size_t kWord8At = 8;         // u32
    static constexpr size_t kMemberCountAt = 12;  // u32, members of the RAID-1 chain
    static constexpr size_t kLastStatusAt = 16;   // u32, the drive's last status
    static constexpr size_t kValidityAt = 20;
    static constexpr size_t kRemovableAt = 21;
    static constexpr size_t kReadOnlyAt = 22;
    static constexpr size_t kDriveStateAt = 23;
    static constexpr size_t kCapacityAt = 24;    // u32, sectors
    static constexpr size_t kBlockSizeAt = 28;   // u32
    static constexpr size_t kKindWordAt = 32;    // u16
    static constexpr size_t kNextMemberAt = 34;  // u16
    static constexpr size_t kDiskCountAt = 36;   // u16
    static constexpr size_t kNameAt = 38;        // 8 characters
    static constexpr size_t kComponentStatusAt =
        46;  // u32, the status as a RAID-1 component; its high half is the record word
    static constexpr size_t kDriveFlagsAt = 50;
};
// The firmware's logical drive record (LOGICAL_DRIVE_INFO_SIZE bytes) in the newest layout,
// the fields named after the ones they become.
struct LogicalDriveInfoLayout {
    static constexpr size_t kChainNameAt = 0;
    static constexpr size_t kWord8At = 8;
    static constexpr size_t kMemberCountAt = 12;
    static constexpr size_t kLastStatusAt = 16;
    static constexpr size_t kValidityAt = 20;
    static constexpr size_t kRemovableAt = 21;
    static constexpr size_t kReadOnlyAt = 22;
    static constexpr size_t kDriveFlagsAt = 23;
    static constexpr size_t kCapacityAt = 24;
    static constexpr size_t kBlockSizeAt = 28;
    static constexpr size_t kDiskCountAt = 32;   // u32, the members of the logical drive
    static constexpr size_t kNextMemberAt = 36;  // u32, the low half is kept
    static constexpr size_t kKindAt = 40;        // u32, the kind word shifted left by LOGICAL_DRIVE_KIND_SHIFT
    static constexpr size_t kComponentStatusAt = 44;
    static constexpr size_t kNameAt = 48;
    static constexpr size_t kDriveStateAt = 56;
};
// The same record of the oldest firmware, which has no block size (BLOCK_SIZE is meant), no
// word 16, no byte 20 and no drive flags.
struct LogicalDriveInfoOldestLayout {
    static constexpr size_t kChainNameAt = 0;  // its first word is also taken as word 8
    static constexpr size_t kMemberCountAt = 8;
    static constexpr size_t kRemovableAt = 12;
    static constexpr size_t kReadOnlyAt = 13;
    static constexpr size_t kCapacityAt = 16;
    static constexpr size_t kDiskCountAt = 20;
    static constexpr size_t kNextMemberAt = 24;
    static constexpr size_t kKindAt = 28;
    static constexpr size_t kNameAt = 32;
    static constexpr size_t kDriveStateAt = 40;
};
inline constexpr unsigned LOGICAL_DRIVE_KIND_SHIFT = 12;

// A logical drive's member list: 8 bytes a member, its address in the second word.
inline constexpr size_t LOGICAL_DRIVE_MEMBER_ADDRESS_AT = 4;
// ReadLogicalDriveMemberLocations: per member u16 0, u16 channel, u16 position.
inline constexpr size_t MEMBER_LOCATION_ZERO_AT = 0;
inline constexpr size_t MEMBER_LOCATION_CHANNEL_AT = 2;
inline constexpr size_t MEMBER_LOCATION_POSITION_AT = 4;

// The block of BuildLogicalDriveByAddress: a head of three words (the value shifted left by
// BUILD_VALUE_SHIFT), then per device u32 its parameter and u32 its address word.
inline constexpr size_t BUILD_HEAD_SIZE = 12;
inline constexpr size_t BUILD_DRIVE_AT = 0;
inline constexpr size_t BUILD_COUNT_AT = 4;
inline constexpr size_t BUILD_VALUE_AT = 8;
inline constexpr unsigned BUILD_VALUE_SHIFT = 12;
inline constexpr size_t BUILD_DEVICE_SIZE = 8;
inline constexpr size_t BUILD_DEVICE_PARAMETER_AT = 0;
inline constexpr size_t BUILD_DEVICE_ADDRESS_AT = 4;

// ReadDriveCount's u32 count, and the u32 drive numbers of the list.
inline constexpr size_t DRIVE_COUNT_SIZE = 4;
inline constexpr size_t DRIVE_COUNT_AT = 0;
inline constexpr size_t DRIVE_NUMBER_SIZE = 4;

// One channel's entry of the channel description.
struct ChannelEntry {
    static constexpr size_t kAddressAt = 0;
    static constexpr size_t kKindAt = 4;  // 2 SCSI, 3 Fibre Channel
    static constexpr size_t kFirmwareChannelAt = 5;
    static constexpr size_t kPortWordAt = 6;

    uint32_t address = 0;  // low 16 bits 0
    uint8_t kind = 0;
    uint8_t firmwareChannel = 0;  // the firmware's own number of the channel
    uint16_t portWord = 0;

    bool operator==(const ChannelEntry&) const = default;
};

// Where a device is, as the callers name it.
struct DeviceLocation {
    uint16_t controller = 0;
    uint16_t parameter = 0;  // passed on as the parameter word of the final request
    uint8_t channel = 0;
    uint16_t target = 0;  // position in the channel's device list
};

struct ResolvedDevice {
    uint32_t deviceEntry = 0;  // the device's entry in the channel's device list
    uint32_t channelAddress = 0;
    uint32_t Address() const { return deviceEntry | channelAddress; }
};

// The first word of the controller parameter record.
[[nodiscard]] ResultCode ReadFirmwareVersion(uint16_t controller, uint32_t& version);

// The channel's entry from a one-channel description request; a controller without a
// channel description gets {0x20000, 0, channel, 0}: it never fails.
[[nodiscard]] ChannelEntry ReadChannelAddress(uint16_t controller, uint8_t channel);

// The channel count from the description head; without a description, the number of
// consecutive channels that answer their channel head (at most MAX_CHANNELS).
[[nodiscard]] ResultCode ReadChannelCount(uint16_t controller, uint16_t& count);

// Channel data at the channel's address; `record[0]` names the channel (20 bytes).
[[nodiscard]] ResultCode ReadChannelInfo(uint16_t controller, std::span<uint8_t> record);
// Position probe and 4-byte channel request; `record[0]` names the channel (4 bytes).
[[nodiscard]] ResultCode RescanDeviceId(uint16_t controller, std::span<uint8_t> record);
[[nodiscard]] ResultCode ReadDeviceOp25(uint16_t controller, std::span<uint8_t> record);
// Caller-sized data at the channel named by data byte 24.
[[nodiscard]] ResultCode ReadDeviceOp54(uint16_t controller, std::span<uint8_t> data);

// Per channel 4 bytes: u16 device positions, u16 the head's further value. `out` must
// have room for every channel.
[[nodiscard]] ResultCode ReadChannelDeviceCounts(uint16_t controller, std::span<uint8_t> out);

[[nodiscard]] ResultCode ResolveDeviceAddress(const DeviceLocation& location, ResolvedDevice& resolved);

[[nodiscard]] ResultCode StopSurfaceCheck(const DeviceLocation& location);
[[nodiscard]] ResultCode StartSurfaceCheck(const DeviceLocation& location);
[[nodiscard]] ResultCode RunDeviceOp08(const DeviceLocation& location);
[[nodiscard]] ResultCode LockDisk(const DeviceLocation& location);
[[nodiscard]] ResultCode UnlockDisk(const DeviceLocation& location);
[[nodiscard]] ResultCode ReadDeviceOp15(const DeviceLocation& location, std::span<uint8_t> data);  // 8 bytes
// `record`: the location, u16 the data length at byte 8, the data from byte 10.
[[nodiscard]] ResultCode WriteDeviceOp27(const DeviceLocation& location, std::span<uint8_t> record);

// The device's 112-byte parameter record in the newest layout, whatever the firmware.
[[nodiscard]] ResultCode ReadDeviceParameters(const DeviceLocation& location, std::span<uint8_t> parameters);
[[nodiscard]] ResultCode WriteDeviceParameters(const DeviceLocation& location, std::span<const uint8_t> parameters);

// The channel and position of a member address; 0x0200FFFF when no channel has it.
[[nodiscard]] ResultCode ReadMemberLocation(uint16_t controller, uint32_t memberAddress, uint16_t& channel,
                                            uint16_t& target);

// Per member 6 bytes: u16 0, u16 channel, u16 position.
[[nodiscard]] ResultCode ReadLogicalDriveMemberLocations(uint16_t controller, uint16_t drive, std::span<uint8_t> out);

struct BuildDevice {
    uint16_t parameter = 0;
    uint8_t channel = 0;
    uint16_t target = 0;
};
[[nodiscard]] ResultCode BuildLogicalDrive(uint16_t controller, uint16_t drive, uint16_t value,
                                           std::span<const BuildDevice> devices);

// The 51-byte record in one layout, from the 57-byte firmware record.
[[nodiscard]] ResultCode ReadLogicalDriveRecord(uint16_t controller, uint16_t drive, std::span<uint8_t> record);

// The drive numbers; `count` becomes their number.
[[nodiscard]] ResultCode ReadDriveNumbers(uint16_t controller, std::span<uint32_t> numbers, size_t& count);

[[nodiscard]] ResultCode ReadControllerParameters(uint16_t controller, std::span<uint8_t> record);       // 36 bytes
[[nodiscard]] ResultCode SetControllerParameters(uint16_t controller, std::span<const uint8_t> record);  // 12 bytes

// The record conversions by firmware version (exposed for their tests).
void UnpackLogicalDriveRecord(std::span<const uint8_t> source, uint32_t version, std::span<uint8_t> out);
void UnpackDeviceParameters(std::span<const uint8_t> source, uint32_t version, std::span<uint8_t> out);
void PackDeviceParameters(std::span<const uint8_t> parameters, uint32_t version, std::span<uint8_t> out);

}  // namespace ctrlaccess
