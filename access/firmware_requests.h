#pragma once
// The firmware request functions: each sends one REQ_FIRMWARE request, class 9, service 5,
// with its own sub-opcode, data length, access byte, and parameter and address word taken
// from the caller or fixed, to the current transport, and returns the transport's result
// unchanged. The caller owns every data block; a fixed-size request needs a block of at
// least its size (else 0x0200FFFF) and uses its first bytes.
//
// Every function takes the controller number first, then those of parameter word, address
// word and data block that the caller gives, in that order.

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/request_record.h"
#include "access/result_code.h"

namespace ctrlaccess {

// The counts that size the hot plug records: a byte at offset 3 counts the bytes beyond
// the first five; a u16 at offset 4 counts the words beyond the first three.
inline constexpr size_t HOT_PLUG_BYTE_COUNT_AT = 3;
inline constexpr size_t HOT_PLUG_BYTE_COUNT_HEAD = 5;
inline constexpr size_t HOT_PLUG_WORD_COUNT_AT = 4;
inline constexpr size_t HOT_PLUG_WORD_COUNT_HEAD = 3;
inline constexpr size_t HOT_PLUG_WORD_SIZE = 4;

// ReadControllerOp6E's record: u32 the option word, then the mode byte (read or set) and
// the option's value.
inline constexpr size_t CONTROLLER_OPTION_RECORD_SIZE = 10;
inline constexpr size_t CONTROLLER_OPTION_WORD_AT = 0;
inline constexpr size_t CONTROLLER_OPTION_MODE_AT = 8;
inline constexpr size_t CONTROLLER_OPTION_VALUE_AT = 9;
inline constexpr uint8_t CONTROLLER_OPTION_READ = 0;
inline constexpr uint8_t CONTROLLER_OPTION_SET = 1;

// The u32 value of the hot fix access requests: 0 or 1 sets the access, anything else
// reads it.
inline constexpr size_t HOT_FIX_ACCESS_VALUE_AT = 0;
inline constexpr uint32_t HOT_FIX_ACCESS_ON = 1;

enum class DataSize : uint8_t {
    None,      // no data, no data pointer
    Fixed,     // a fixed byte count
    Caller,    // the caller's block, whatever its size
    Value0,    // a 4-byte block holding 0, built by the function
    Value1,    // a 4-byte block holding 1, built by the function
    CountAt3,  // n + 5 bytes, n the byte at HOT_PLUG_BYTE_COUNT_AT
    CountAt4,  // (n + 3) x 4 bytes, n the u16 at HOT_PLUG_WORD_COUNT_AT
};

enum class ParameterSource : uint8_t { Zero, Caller };

enum class AddressSource : uint8_t {
    Caller,          // given by the caller
    Controller,      // 0xFFFF: the controller itself
    ControllerWide,  // 0x2FFFF: the fixed target of the log and flash requests
    AllOnes,         // 0xFFFFFFFF: the device address is in the data
    Channel,         // the resolved address of the channel named by data byte 24
};

struct FirmwareRequestSpec {
    const char* name;
    uint32_t subOpcode;
    DataSize size;
    uint16_t length;  // for Fixed, Value0 and Value1
    uint8_t access;
    ParameterSource parameter;
    AddressSource address;
};

enum class FirmwareRequestId : uint8_t {
    ReadDriveTable,
    ReadDriveTablePart,
    BuildArrayDrive,
    WriteArrayDriveInfo,
    RemoveArrayDrive,
    ReadArrayDriveInfo,
    WriteArrayDriveName,
    AddArrayHotFix,
    RemoveArrayHotFix,
    ReplaceArrayComponent,
    WriteArrayOp1C,
    WriteArrayOp19,
    WriteArrayOp2A,
    ReadArrayOp2B,
    ReadHostDriveList,
    ReadHostDriveListEx,
    WriteHostDriveList,
    RemoveHostDrive,
    ReadArrayOp2C,
    WriteArrayOp2D,
    WriteArrayOp2E,
    RunArrayOp2F,
    RunArrayOp30,
    RunArrayOp31,
    WriteHostDriveOp05,
    ReadArrayOp32,
    ReadControllerOp6F,
    ReadControllerOp6E,
    ReadHostDriveOp06,
    ReadHostDriveOp07,
    ReadAlarmState,
    SetAlarmState,
    ReadEnclosureDeviceInfo,
    ReadEnclosureOp01,
    SendEnclosureCommand,
    WriteDeviceEnclosureLink,
    ClearDeviceEnclosureLink,
    ReadDeviceEnclosureLink,
    ReadEnclosureSlotTable,
    WriteEnclosureOp20,
    WriteEnclosureOp24,
    ReadEnclosureInfo,
    ReadEnclosureCount,
    WriteEnclosureOp25,
    WriteEnclosureOp26,
    WriteEnclosureOp27,
    ReadCacheSettings,
    WriteCacheSettings,
    WriteCacheOp33,
    ReadCacheOp34,
    ReadChannelInfoByAddress,
    ReadFcChannelInfo,
    ReadFcChannelOp81,
    SendFcPortRequest,
    ReadControllerOp15,
    StopSurfaceCheckByAddress,
    ReadDeviceOp15ByAddress,
    ReadDeviceOp05,
    ReadDeviceOp06,
    ReadDeviceParametersByAddress,
    RunDeviceOp08ByAddress,
    WriteDeviceParametersByAddress,
    UnlockDiskByAddress,
    LockDiskByAddress,
    RunDeviceOp2E,
    WriteDeviceOp2F,
    ReadControllerInfo,
    ReadControllerOp5F,
    ReadLogicalDriveMembers,
    WriteLogicalDriveOp0F,
    BuildLogicalDriveByAddress,
    RemoveLogicalDrive,
    AddMirrorComponent,
    RemoveMirrorComponent,
    RunDriveOp12,
    WriteDriveOp06,
    SaveConfiguration,
    WriteLogicalDriveName,
    ReadDriveOp1E,
    WriteDriveOp1F,
    ReadChannelDescription,
    ReadControllerOp7F,
    WriteControllerOp7E,
    ReadControllerSettings,
    ReadControllerOp2A,
    WriteControllerSettings,
    WriteControllerOp2C,
    WriteControllerOp2D,
    WriteControllerOp2E,
    ReadControllerOp4E,
    ReadDriveCount,
    EnterMaintenanceOp0C,
    LeaveMaintenanceOp0D,
    EnterMaintenanceOp72,
    LeaveMaintenanceOp73,
    BeginHotPlugPause,
    EndHotPlugPause,
    ReadHotPlugOp23,
    WriteHotPlugOp24,
    RescanDeviceIdByAddress,
    ReadDeviceOp25ByAddress,
    RescanChannelIds,
    ReadChannelIdMap,
    AddHotPlugDiskToDrive,
    AddHotPlugDisk,
    ReplaceHotPlugDisk,
    RunDriveOp0A,
    ReadDriveOp0B,
    DownloadFirmwareOp40,
    DownloadFirmwareOp41,
    DownloadFirmwareOp42,
    ReadFlashStateOp44,
    DownloadFirmwareOp46,
    FlashAccessOp47,
    FlashAccessOp48,
    FlashAccessOp4F,
    ReadFlashOp4D,
    DownloadFirmwareOp4C,
    ReadEnclosureOp50,
    WriteEnclosureOp51,
    AddPoolHotFix,
    RemovePoolHotFix,
    ReadStatisticsOp30,
    ReadStatisticsOp3E,
    ReadStatisticsOp3F,
    ReadStatisticsOp3D,
    ReadDeviceStatistics,
    EnableArrayHotFixAccess,
    DisableArrayHotFixAccess,
    ReadArrayHotFixAccess,
    EnableMirrorHotFixAccess,
    DisableMirrorHotFixAccess,
    ReadMirrorHotFixAccess,
    ReadArrayProgressOp1A,
    ReadArrayProgressOp33,
    ReadArrayProgressOp09,
    ReadArrayProgressOp1B,
    RunDriveOp09,
    ReadControllerParameterBlock,
    WriteControllerParameterBlock,
    ReadDriveNumberList,
    ReadLogicalDriveInfo,
    WriteDeviceOp27ByAddress,
    StartSurfaceCheckByAddress,
    ReadDeviceOp54,
};

// The table behind the functions below, one row per function, in FirmwareRequestId order.
std::span<const FirmwareRequestSpec> FirmwareRequestSpecs();
const FirmwareRequestSpec& SpecOf(FirmwareRequestId id);

// Sends the request of a row: `parameter` and `address` are used where the row takes them
// from the caller (for AddressSource::Channel `address` is the resolved channel address).
[[nodiscard]] ResultCode RunFirmwareRequest(FirmwareRequestId id, uint16_t controller, uint32_t parameter,
                                            uint32_t address, std::span<uint8_t> data);

// The data length a row sends for a caller's block; false when the block is too small
// for it or too large for the 16-bit length.
bool FirmwareDataLength(const FirmwareRequestSpec& spec, std::span<const uint8_t> data, size_t& length);

// Read the controller's drive table.
[[nodiscard]] ResultCode ReadDriveTable(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read one part of the larger drive table (firmware 25 and later).
[[nodiscard]] ResultCode ReadDriveTablePart(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Create an array drive from logical drives.
[[nodiscard]] ResultCode BuildArrayDrive(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Write back an array drive's record.
[[nodiscard]] ResultCode WriteArrayDriveInfo(uint16_t controller, uint32_t parameter, uint32_t address,
                                             std::span<uint8_t> data);
// Remove an array drive.
[[nodiscard]] ResultCode RemoveArrayDrive(uint16_t controller, uint32_t parameter, uint32_t address);
// Read an array drive's record.
[[nodiscard]] ResultCode ReadArrayDriveInfo(uint16_t controller, uint32_t parameter, uint32_t address,
                                            std::span<uint8_t> data);
// Write an array drive's name field.
[[nodiscard]] ResultCode WriteArrayDriveName(uint16_t controller, uint32_t parameter, uint32_t address,
                                             std::span<uint8_t> data);
// Assign hot fix drives to an array drive.
[[nodiscard]] ResultCode AddArrayHotFix(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Remove hot fix drives from an array drive.
[[nodiscard]] ResultCode RemoveArrayHotFix(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Replace a component of an array drive.
[[nodiscard]] ResultCode ReplaceArrayComponent(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Array drive request with a 4-byte value (parity verify).
[[nodiscard]] ResultCode WriteArrayOp1C(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Array drive request with a 4-byte value.
[[nodiscard]] ResultCode WriteArrayOp19(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Array drive migration with added drives.
[[nodiscard]] ResultCode WriteArrayOp2A(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Read the migration progress of an array drive.
[[nodiscard]] ResultCode ReadArrayOp2B(uint16_t controller, uint32_t parameter, uint32_t address,
                                       std::span<uint8_t> data);
// Read the host drive list.
[[nodiscard]] ResultCode ReadHostDriveList(uint16_t controller, uint32_t parameter, uint32_t address,
                                           std::span<uint8_t> data);
// Read the host drive list in its alternative format.
[[nodiscard]] ResultCode ReadHostDriveListEx(uint16_t controller, uint32_t parameter, uint32_t address,
                                             std::span<uint8_t> data);
// Write a changed host drive list.
[[nodiscard]] ResultCode WriteHostDriveList(uint16_t controller, uint32_t parameter, uint32_t address,
                                            std::span<uint8_t> data);
// Remove a host drive.
[[nodiscard]] ResultCode RemoveHostDrive(uint16_t controller, uint32_t parameter, uint32_t address);
// Read the capacity an array drive can grow to.
[[nodiscard]] ResultCode ReadArrayOp2C(uint16_t controller, uint32_t parameter, uint32_t address,
                                       std::span<uint8_t> data);
// Set the new capacity of an array drive.
[[nodiscard]] ResultCode WriteArrayOp2D(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Array drive migration from level 0.
[[nodiscard]] ResultCode WriteArrayOp2E(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Array drive migration to level 0.
[[nodiscard]] ResultCode RunArrayOp2F(uint16_t controller, uint32_t parameter, uint32_t address);
// Array drive migration from level 0 to level 10.
[[nodiscard]] ResultCode RunArrayOp30(uint16_t controller, uint32_t address);
// Array drive migration from level 10 to level 0.
[[nodiscard]] ResultCode RunArrayOp31(uint16_t controller, uint32_t address);
// Host drive request with one byte (create host drive).
[[nodiscard]] ResultCode WriteHostDriveOp05(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read a variable record of an array drive.
[[nodiscard]] ResultCode ReadArrayOp32(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read a variable record of a RAID-1 drive.
[[nodiscard]] ResultCode ReadControllerOp6F(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Get or set a controller option (10-byte record).
[[nodiscard]] ResultCode ReadControllerOp6E(uint16_t controller, std::span<uint8_t> data);
// Read 8 bytes of host drive data.
[[nodiscard]] ResultCode ReadHostDriveOp06(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read 16 bytes of host drive data for a device whose resolved address the caller put in the buffer.
[[nodiscard]] ResultCode ReadHostDriveOp07(uint16_t controller, std::span<uint8_t> data);
// Read the controller's alarm state.
[[nodiscard]] ResultCode ReadAlarmState(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Write the alarm state.
[[nodiscard]] ResultCode SetAlarmState(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Read a device's description as an enclosure.
[[nodiscard]] ResultCode ReadEnclosureDeviceInfo(uint16_t controller, std::span<uint8_t> data);
// Read enclosure data of an enclosure device.
[[nodiscard]] ResultCode ReadEnclosureOp01(uint16_t controller, std::span<uint8_t> data);
// Enclosure services request.
[[nodiscard]] ResultCode SendEnclosureCommand(uint16_t controller, std::span<uint8_t> data);
// Tie an enclosure slot to a device.
[[nodiscard]] ResultCode WriteDeviceEnclosureLink(uint16_t controller, std::span<uint8_t> data);
// Write the link record of a slot without device.
[[nodiscard]] ResultCode ClearDeviceEnclosureLink(uint16_t controller, std::span<uint8_t> data);
// Read a device's enclosure slot link.
[[nodiscard]] ResultCode ReadDeviceEnclosureLink(uint16_t controller, std::span<uint8_t> data);
// Read an enclosure's slot table.
[[nodiscard]] ResultCode ReadEnclosureSlotTable(uint16_t controller, std::span<uint8_t> data);
// Write enclosure data.
[[nodiscard]] ResultCode WriteEnclosureOp20(uint16_t controller, std::span<uint8_t> data);
// Write enclosure data.
[[nodiscard]] ResultCode WriteEnclosureOp24(uint16_t controller, std::span<uint8_t> data);
// Read an enclosure's head.
[[nodiscard]] ResultCode ReadEnclosureInfo(uint16_t controller, std::span<uint8_t> data);
// Read the number of enclosures.
[[nodiscard]] ResultCode ReadEnclosureCount(uint16_t controller, std::span<uint8_t> data);
// Write one byte of enclosure data.
[[nodiscard]] ResultCode WriteEnclosureOp25(uint16_t controller, std::span<uint8_t> data);
// Write one byte of enclosure data (before repairs).
[[nodiscard]] ResultCode WriteEnclosureOp26(uint16_t controller, std::span<uint8_t> data);
// Write one byte of enclosure data (after repairs).
[[nodiscard]] ResultCode WriteEnclosureOp27(uint16_t controller, std::span<uint8_t> data);
// Read the cache settings.
[[nodiscard]] ResultCode ReadCacheSettings(uint16_t controller, std::span<uint8_t> data);
// Write the cache settings.
[[nodiscard]] ResultCode WriteCacheSettings(uint16_t controller, std::span<uint8_t> data);
// Write a cache record.
[[nodiscard]] ResultCode WriteCacheOp33(uint16_t controller, std::span<uint8_t> data);
// Read cache data.
[[nodiscard]] ResultCode ReadCacheOp34(uint16_t controller, std::span<uint8_t> data);
// Read channel data at a channel address.
[[nodiscard]] ResultCode ReadChannelInfoByAddress(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read an FC channel's record.
[[nodiscard]] ResultCode ReadFcChannelInfo(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read a second FC channel record.
[[nodiscard]] ResultCode ReadFcChannelOp81(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// FC port request.
[[nodiscard]] ResultCode SendFcPortRequest(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read 4 bytes of controller data.
[[nodiscard]] ResultCode ReadControllerOp15(uint16_t controller, uint32_t parameter, uint32_t address,
                                            std::span<uint8_t> data);
// Stop a disk's surface check.
[[nodiscard]] ResultCode StopSurfaceCheckByAddress(uint16_t controller, uint32_t parameter, uint32_t address);
// Read 8 bytes at a device address.
[[nodiscard]] ResultCode ReadDeviceOp15ByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                 std::span<uint8_t> data);
// Read a channel head.
[[nodiscard]] ResultCode ReadDeviceOp05(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Read a channel's device list.
[[nodiscard]] ResultCode ReadDeviceOp06(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Read a device's parameter record.
[[nodiscard]] ResultCode ReadDeviceParametersByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                       std::span<uint8_t> data);
// Device command without data.
[[nodiscard]] ResultCode RunDeviceOp08ByAddress(uint16_t controller, uint32_t parameter, uint32_t address);
// Write a device's parameter record.
[[nodiscard]] ResultCode WriteDeviceParametersByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                        std::span<uint8_t> data);
// Unlock a disk.
[[nodiscard]] ResultCode UnlockDiskByAddress(uint16_t controller, uint32_t parameter, uint32_t address);
// Lock a disk.
[[nodiscard]] ResultCode LockDiskByAddress(uint16_t controller, uint32_t parameter, uint32_t address);
// Command on the controller-wide target (log buffer clearing).
[[nodiscard]] ResultCode RunDeviceOp2E(uint16_t controller);
// Write 4 bytes at the controller-wide target.
[[nodiscard]] ResultCode WriteDeviceOp2F(uint16_t controller, std::span<uint8_t> data);
// Read the controller's information record.
[[nodiscard]] ResultCode ReadControllerInfo(uint16_t controller, std::span<uint8_t> data);
// Read controller data.
[[nodiscard]] ResultCode ReadControllerOp5F(uint16_t controller, std::span<uint8_t> data);
// Read a logical drive's member list.
[[nodiscard]] ResultCode ReadLogicalDriveMembers(uint16_t controller, uint32_t parameter, uint32_t address,
                                                 std::span<uint8_t> data);
// Write a logical drive record.
[[nodiscard]] ResultCode WriteLogicalDriveOp0F(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Create a logical drive from resolved device addresses.
[[nodiscard]] ResultCode BuildLogicalDriveByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                    std::span<uint8_t> data);
// Remove a logical drive's configuration.
[[nodiscard]] ResultCode RemoveLogicalDrive(uint16_t controller, uint32_t parameter, uint32_t address);
// Add a component to a RAID-1 drive.
[[nodiscard]] ResultCode AddMirrorComponent(uint16_t controller, uint32_t parameter, uint32_t address,
                                            std::span<uint8_t> data);
// Remove a component from a RAID-1 drive.
[[nodiscard]] ResultCode RemoveMirrorComponent(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Drive command sent before a firmware update.
[[nodiscard]] ResultCode RunDriveOp12(uint16_t controller, uint32_t parameter, uint32_t address);
// Drive request with a 4-byte value.
[[nodiscard]] ResultCode WriteDriveOp06(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Save the configuration after a change.
[[nodiscard]] ResultCode SaveConfiguration(uint16_t controller, uint32_t parameter, uint32_t address);
// Write a logical drive's name.
[[nodiscard]] ResultCode WriteLogicalDriveName(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Read a 4-byte drive value.
[[nodiscard]] ResultCode ReadDriveOp1E(uint16_t controller, uint32_t parameter, uint32_t address,
                                       std::span<uint8_t> data);
// Write a 4-byte drive value.
[[nodiscard]] ResultCode WriteDriveOp1F(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Read the channel description.
[[nodiscard]] ResultCode ReadChannelDescription(uint16_t controller, std::span<uint8_t> data);
// Read controller data for the configuration report.
[[nodiscard]] ResultCode ReadControllerOp7F(uint16_t controller, std::span<uint8_t> data);
// Write 4 bytes of controller data.
[[nodiscard]] ResultCode WriteControllerOp7E(uint16_t controller, std::span<uint8_t> data);
// Read the controller settings block.
[[nodiscard]] ResultCode ReadControllerSettings(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Read the second settings block.
[[nodiscard]] ResultCode ReadControllerOp2A(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Write the controller settings block.
[[nodiscard]] ResultCode WriteControllerSettings(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Controller settings request.
[[nodiscard]] ResultCode WriteControllerOp2C(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Controller settings request.
[[nodiscard]] ResultCode WriteControllerOp2D(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Controller settings request.
[[nodiscard]] ResultCode WriteControllerOp2E(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Read controller data.
[[nodiscard]] ResultCode ReadControllerOp4E(uint16_t controller, std::span<uint8_t> data);
// Read the drive count.
[[nodiscard]] ResultCode ReadDriveCount(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Open the older maintenance mode.
[[nodiscard]] ResultCode EnterMaintenanceOp0C(uint16_t controller, uint32_t parameter, uint32_t address);
// Close the older maintenance mode.
[[nodiscard]] ResultCode LeaveMaintenanceOp0D(uint16_t controller, uint32_t parameter, uint32_t address);
// Open the maintenance mode (firmware 23 and later).
[[nodiscard]] ResultCode EnterMaintenanceOp72(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Close the maintenance mode (firmware 23 and later).
[[nodiscard]] ResultCode LeaveMaintenanceOp73(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Pause the controller for a hot plug.
[[nodiscard]] ResultCode BeginHotPlugPause(uint16_t controller, uint32_t parameter);
// End the hot plug pause.
[[nodiscard]] ResultCode EndHotPlugPause(uint16_t controller, uint32_t parameter);
// Read hot plug data.
[[nodiscard]] ResultCode ReadHotPlugOp23(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Hot plug request of (n+3) x 4 bytes, n the u16 at data byte 4.
[[nodiscard]] ResultCode WriteHotPlugOp24(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Probe a position for a new device.
[[nodiscard]] ResultCode RescanDeviceIdByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                 std::span<uint8_t> data);
// 4-byte request at a channel address.
[[nodiscard]] ResultCode ReadDeviceOp25ByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                 std::span<uint8_t> data);
// Probe positions for new devices (firmware 23 and later).
[[nodiscard]] ResultCode RescanChannelIds(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Read a channel ID map (firmware 23 and later).
[[nodiscard]] ResultCode ReadChannelIdMap(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Hot plug: add the new disk to an array drive (n + 5 bytes, n data byte 3).
[[nodiscard]] ResultCode AddHotPlugDiskToDrive(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Hot plug: add the new disk (n + 5 bytes, n data byte 3).
[[nodiscard]] ResultCode AddHotPlugDisk(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data);
// Hot plug: replace a disk of an array drive ((n+3) x 4 bytes).
[[nodiscard]] ResultCode ReplaceHotPlugDisk(uint16_t controller, uint32_t parameter, uint32_t address,
                                            std::span<uint8_t> data);
// Drive command without data.
[[nodiscard]] ResultCode RunDriveOp0A(uint16_t controller, uint32_t parameter, uint32_t address);
// Read one byte of drive data.
[[nodiscard]] ResultCode ReadDriveOp0B(uint16_t controller, uint32_t parameter, uint32_t address,
                                       std::span<uint8_t> data);
// Firmware download block request.
[[nodiscard]] ResultCode DownloadFirmwareOp40(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Firmware download block request.
[[nodiscard]] ResultCode DownloadFirmwareOp41(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Firmware download block request.
[[nodiscard]] ResultCode DownloadFirmwareOp42(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Read the flash access state.
[[nodiscard]] ResultCode ReadFlashStateOp44(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Firmware download block request.
[[nodiscard]] ResultCode DownloadFirmwareOp46(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Flash access request.
[[nodiscard]] ResultCode FlashAccessOp47(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Flash access request.
[[nodiscard]] ResultCode FlashAccessOp48(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Flash access request.
[[nodiscard]] ResultCode FlashAccessOp4F(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Read 4 bytes during a section download.
[[nodiscard]] ResultCode ReadFlashOp4D(uint16_t controller, std::span<uint8_t> data);
// Firmware download request.
[[nodiscard]] ResultCode DownloadFirmwareOp4C(uint16_t controller, uint32_t parameter, std::span<uint8_t> data);
// Read enclosure data.
[[nodiscard]] ResultCode ReadEnclosureOp50(uint16_t controller, std::span<uint8_t> data);
// Write enclosure data.
[[nodiscard]] ResultCode WriteEnclosureOp51(uint16_t controller, std::span<uint8_t> data);
// Add drives to the pool hot fix list.
[[nodiscard]] ResultCode AddPoolHotFix(uint16_t controller, std::span<uint8_t> data);
// Remove drives from the pool hot fix list.
[[nodiscard]] ResultCode RemovePoolHotFix(uint16_t controller, std::span<uint8_t> data);
// Read statistics.
[[nodiscard]] ResultCode ReadStatisticsOp30(uint16_t controller, uint32_t parameter, uint32_t address,
                                            std::span<uint8_t> data);
// Read statistics.
[[nodiscard]] ResultCode ReadStatisticsOp3E(uint16_t controller, std::span<uint8_t> data);
// Read statistics.
[[nodiscard]] ResultCode ReadStatisticsOp3F(uint16_t controller, std::span<uint8_t> data);
// Read statistics.
[[nodiscard]] ResultCode ReadStatisticsOp3D(uint16_t controller, std::span<uint8_t> data);
// Read device statistics at a channel address.
[[nodiscard]] ResultCode ReadDeviceStatistics(uint16_t controller, uint32_t address, std::span<uint8_t> data);
// Hot fix pool access of an array drive on.
[[nodiscard]] ResultCode EnableArrayHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address);
// Hot fix pool access of an array drive off.
[[nodiscard]] ResultCode DisableArrayHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address);
// Read the hot fix pool access of an array drive.
[[nodiscard]] ResultCode ReadArrayHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Hot fix pool access of a RAID-1 drive on.
[[nodiscard]] ResultCode EnableMirrorHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address);
// Hot fix pool access of a RAID-1 drive off.
[[nodiscard]] ResultCode DisableMirrorHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address);
// Read the hot fix pool access of a RAID-1 drive.
[[nodiscard]] ResultCode ReadMirrorHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address,
                                                std::span<uint8_t> data);
// Read an array drive progress value.
[[nodiscard]] ResultCode ReadArrayProgressOp1A(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Read an array drive progress value (flag 0x20).
[[nodiscard]] ResultCode ReadArrayProgressOp33(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Read an array drive progress value (state 10).
[[nodiscard]] ResultCode ReadArrayProgressOp09(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// Read an array drive progress value.
[[nodiscard]] ResultCode ReadArrayProgressOp1B(uint16_t controller, uint32_t parameter, uint32_t address,
                                               std::span<uint8_t> data);
// RAID-1 drive command without data.
[[nodiscard]] ResultCode RunDriveOp09(uint16_t controller, uint32_t parameter, uint32_t address);
// Read the controller parameter record (firmware version first).
[[nodiscard]] ResultCode ReadControllerParameterBlock(uint16_t controller, uint32_t parameter, uint32_t address,
                                                      std::span<uint8_t> data);
// Write controller parameters.
[[nodiscard]] ResultCode WriteControllerParameterBlock(uint16_t controller, uint32_t parameter, uint32_t address,
                                                       std::span<uint8_t> data);
// Read the list of drive numbers.
[[nodiscard]] ResultCode ReadDriveNumberList(uint16_t controller, uint32_t parameter, uint32_t address,
                                             std::span<uint8_t> data);
// Read a logical drive's record.
[[nodiscard]] ResultCode ReadLogicalDriveInfo(uint16_t controller, uint32_t parameter, uint32_t address,
                                              std::span<uint8_t> data);
// Request at a resolved device address (Replace Drive).
[[nodiscard]] ResultCode WriteDeviceOp27ByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                                  std::span<uint8_t> data);
// Start a disk's surface check.
[[nodiscard]] ResultCode StartSurfaceCheckByAddress(uint16_t controller, uint32_t parameter, uint32_t address);
// Read caller-sized data at the channel named by data byte 24.
[[nodiscard]] ResultCode ReadDeviceOp54(uint16_t controller, std::span<uint8_t> data);

}  // namespace ctrlaccess
