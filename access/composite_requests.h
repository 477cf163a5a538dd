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

// One channel's entry of the channel description.
struct ChannelEntry {
    uint32_t address = 0;  // low 16 bits 0
    uint8_t byte4 = 0;
    uint8_t firmwareChannel = 0;  // the firmware's own number of the channel
    uint16_t word6 = 0;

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
