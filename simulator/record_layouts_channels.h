#pragma once
// Where the simulated firmware puts the fields of the channel and device records: the channel
// description, channel head, device list, channel and Fibre Channel information, the loop
// link record, the device parameter record and the presence record.

#include <cstddef>
#include <cstdint>

namespace sim {

// Channel description: head u32 -1, u8 entries wanted, u8 first, u8 last, u8 channel count
// (out), u32 12; then 8 bytes a channel: u32 address, u8 kind, u8 firmware channel number,
// u16 port word.
namespace channel_description {
inline constexpr size_t MarkAt = 0;
inline constexpr uint32_t Mark = 0xFFFFFFFF;
inline constexpr size_t WantedAt = 4;
inline constexpr size_t FirstAt = 5;
inline constexpr size_t LastAt = 6;
inline constexpr size_t CountAt = 7;
inline constexpr size_t HeadBytes = 12;
inline constexpr size_t EntryBytes = 8;
inline constexpr size_t EntryAddressAt = 0;
inline constexpr size_t EntryKindAt = 4;
inline constexpr size_t EntryFirmwareNumberAt = 5;
inline constexpr size_t EntryPortWordAt = 6;
}  // namespace channel_description

// Channel head (10 bytes): u32 firmware channel number (in), u32 device positions, u16 own
// id and flag.
namespace channel_head {
inline constexpr size_t FirmwareNumberAt = 0;
inline constexpr size_t PositionsAt = 4;
inline constexpr size_t OwnIdAt = 8;
}  // namespace channel_head

// Device list: u32 firmware channel number, (not on the oldest firmware) u32 count, then one
// u32 entry a position.
namespace device_list {
inline constexpr size_t FirmwareNumberAt = 0;
inline constexpr size_t CountAt = 4;
inline constexpr size_t OldestHeadBytes = 4;
inline constexpr size_t HeadBytes = 8;
inline constexpr size_t EntryBytes = 4;
}  // namespace device_list

// The channel information record, 20 bytes: 0 the firmware channel number (in, kept), 1 I/O
// chip code, 2 chip revision, 3 bus type (0 single-ended, 1 LVDS), 4-7 connectors (internal
// 68 pin, internal 50 pin, external 68 pin, external 50 pin: 1 connected, 0 not), 8-11
// reserved, 12 narrow and 13 wide termination (1 active, 0 inactive), 14-19 reserved. 255:
// not reported. The controller object keeps the record from its byte 1, so these are its
// bytes 2, 3, 4, 5-8, 13 and 14.
namespace channel_info {
inline constexpr size_t FirmwareNumberAt = 0;
inline constexpr size_t ChipAt = 1, ChipRevisionAt = 2, BusTypeAt = 3, ConnectorsAt = 4, TerminationAt = 12;
}  // namespace channel_info

// The Fibre Channel information record (138 bytes) of a loop channel, its link record
// (40 bytes), and the port data of a device on a loop in the device parameter record.
namespace fc {
inline constexpr size_t kSpeedsAt = 4;    // u16 MBaud each, up to 8, ended by 0
inline constexpr size_t kMediaAt = 20;    // two u16 media codes
inline constexpr size_t kGlmNameAt = 36;  // 32 characters
inline constexpr size_t kGlmRevisionAt = 68;
inline constexpr size_t kIopNameAt = 70;  // 32 characters
inline constexpr size_t kIopRevisionAt = 102;
inline constexpr size_t kWwnAt = 104;  // two u32, high word first
inline constexpr size_t kAnsiHighestAt = 112;
inline constexpr size_t kAnsiLowestAt = 113;
inline constexpr size_t kTopologiesAt = 114;  // up to 4 bytes
inline constexpr size_t kProtocolsAt = 118;   // up to 8 bytes
inline constexpr size_t kFrameSizesAt = 126;  // u16 smallest, u16 largest
inline constexpr size_t kClassesAt = 130;     // up to 8 bytes
inline constexpr size_t kNameWidth = 32;

inline constexpr uint16_t kSpeed1Gbit = 1062;
inline constexpr uint16_t kMediumOptical = 100;
inline constexpr uint16_t kMediumCopper = 1;
inline constexpr uint8_t kTopologyLoop = 3;
inline constexpr uint8_t kProtocolScsiFcp = 8;
inline constexpr uint16_t kSmallestFrame = 256;
inline constexpr uint16_t kLargestFrame = 2048;

// Link record: u32 link up, topology, loop address, speed, state (0 ready).
inline constexpr size_t kLinkUpAt = 0;
inline constexpr size_t kLinkTopologyAt = 4;
inline constexpr size_t kLinkAddressAt = 8;
inline constexpr size_t kLinkSpeedAt = 12;
inline constexpr size_t kLinkStateAt = 16;

// Port data of a device on a loop, in parameter record bytes the SCSI layout leaves to the
// firmware: port information valid, port A and port B states (1 available), the partner
// port (added to the first loop channel), WWN information valid, u16 frame size, the
// 4-character revision, the two WWN words.
inline constexpr size_t kPortValidAt = 81;
inline constexpr size_t kPortAAt = 82;
inline constexpr size_t kPortBAt = 83;
inline constexpr size_t kPartnerPortAt = 84;
inline constexpr size_t kWwnValidAt = 85;
inline constexpr size_t kPortFrameSizeAt = 86;
inline constexpr size_t kPortRevisionAt = 88;
inline constexpr size_t kPortWwnAt = 92;
}  // namespace fc

// Byte places of the device parameter record. A read carries the transfer settings as
// level 52, sync 53, disconnect 54, tagged queues 55, cache flags 56 (from x.19 bit 5 read
// and bit 3 write cache, below bit 0 both); a write carries them in the order the settings
// are entered: level 52, disconnect 53, sync 54, caches 55 (from x.19 16 read and 4 write
// cache, below 1 both), tagged queues 56, and at 80 the disk format an initialisation uses.
// Both carry the rate at 28 and the transfer flags at 76; a read also carries at 32 the rate
// the device is set to, which a write of unchanged settings hands back at 28. The middle
// layout ends its 52 bytes as the newest does, then the last status and the surface check;
// the newest puts them after the transfer settings.
namespace params {
inline constexpr size_t kVendor = 0, kVendorBytes = 8;
inline constexpr size_t kProduct = 8, kProductBytes = 16;
inline constexpr size_t kRevision = 24, kRevisionBytes = 4;
inline constexpr size_t kRate = 28, kSetRate = 32, kFlags = 76;
inline constexpr size_t kUser = 36;  // the logical drive that uses the device, 0xFFFF none
inline constexpr size_t kCapacity = 40;
inline constexpr size_t kBlockSize = 44;
inline constexpr size_t kValid = 46;  // 0: a pulled disk, its data is not valid
inline constexpr size_t kInitialized = 47;
inline constexpr size_t kType = 48;
inline constexpr size_t kRemovable = 49;  // bit 0 removable, bit 2 medium open
inline constexpr size_t kWriteProtected = 50;
inline constexpr size_t kCacheAble = 51;  // the device can cache (and queue) its data
inline constexpr size_t kOldestBytes = 51;
inline constexpr size_t kMiddleHeadBytes = 52;
inline constexpr size_t kTargetId = 57;
inline constexpr size_t kLun = 58;
inline constexpr size_t kOldFormat = 103;  // initialised in the old disk format
inline constexpr size_t kReadLevel = 52, kReadSync = 53, kReadDisconnect = 54, kReadTagged = 55, kReadCache = 56;
inline constexpr size_t kTransferBytes = 5;
inline constexpr size_t kWriteFormat = 80;
inline constexpr size_t kWriteLevel = 52, kWriteDisconnect = 53, kWriteSync = 54, kWriteCaches = 55, kWriteTagged = 56;
inline constexpr uint8_t kSplitCachesFrom = 19;
inline constexpr uint8_t kWriteReadCache = 16, kWriteWriteCache = 4, kWriteBothCaches = 1;
inline constexpr uint8_t kReadReadCache = 0x20, kReadWriteCache = 0x08, kReadBothCaches = 0x01;
// The last status, and the surface check: u32 completion (u8 on the newest), u32 blocks
// checked (newest only), percent, running.
inline constexpr size_t kMiddleLastStatus = 52;
inline constexpr size_t kMiddleSurfaceCompletion = 56, kMiddleSurfacePercent = 60, kMiddleSurfaceRunning = 61;
inline constexpr size_t kLastStatus = 60;
inline constexpr size_t kSurfaceCompletion = 64, kSurfaceWord = 68, kSurfacePercent = 72, kSurfaceRunning = 73;
}  // namespace params

// The presence record and the id rescans: u8 channel index, u8 target id (255: every id in
// a rescan of the channel), u8 lun, and out u8 the answer: 1 when a device answers there, or
// the devices found.
namespace id_request {
inline constexpr size_t ChannelIndexAt = 0, IdAt = 1, LunAt = 2, AnswerAt = 3;
}  // namespace id_request

// The free id map (20 bytes): u8 channel index (in), u8 ids on the bus, from byte 4 a bitmap
// of 128 ids, a set bit for a free id.
namespace id_map {
inline constexpr size_t ChannelIndexAt = 0, IdsAt = 1, MapAt = 4;
}  // namespace id_map

// A defect list count: u32 the number of defects, u32 the list format (8 grown, 16 primary).
namespace defect_count {
inline constexpr size_t CountAt = 0, FormatAt = 4;
}  // namespace defect_count

// Identification: bytes 0, 2, 3 = 1, u32 count at 8, u32 10 at 12, then 8 bytes a device
// from byte 24 (channel index, id, lun).
namespace identify_request {
inline constexpr size_t CountAt = 8;
inline constexpr size_t EntriesAt = 24, EntryBytes = 8;
inline constexpr size_t EntryChannelAt = 0, EntryIdAt = 1, EntryLunAt = 2;
}  // namespace identify_request

// Fault bus states (46 bytes): u8 channel index (in), u8 the bus runs, u8 the shelf reports
// OK, u32 at 4 the swap count, from byte 14 one u16 pattern word an id.
namespace fault_bus {
inline constexpr size_t ChannelIndexAt = 0, RunsAt = 1, ShelfOkAt = 2, SwapsAt = 4, PatternsAt = 14;
inline constexpr size_t PatternBytes = 2;
}  // namespace fault_bus

// Fault bus test (38 bytes): byte 0 1 starts a test (0 stops every one), byte 1 the channel,
// bytes 2 and 3 the step and the count, u16 at 4 the period, eight u32 patterns from 6.
namespace fault_bus_test {
inline constexpr size_t ModeAt = 0, ChannelIndexAt = 1, PatternsAt = 6;
}  // namespace fault_bus_test

// Device state patch (529 bytes, at a disk's address): u32 the driver word, u32 0, u32 1 (one
// patch), byte 12 the configuration format, bytes 13 and 14 zero.
namespace device_state_patch {
inline constexpr size_t ZeroAt = 4, PatchesAt = 8, FormatAt = 12, ReservedAt = 13;
}  // namespace device_state_patch

// Usage record (16 bytes): u32 the device address (in), u16 the logical drive that uses it
// (0xFFFF none), u16 1 when another controller on the bus holds the disk, u32 the number of
// host drives on that drive, u32 the kind of use here.
namespace usage_record {
inline constexpr size_t AddressAt = 0, LogicalAt = 4, ElsewhereAt = 6, HostsAt = 8, KindAt = 12;
}  // namespace usage_record

// Low-level format: one data byte, bit 0 drops the grown defect list too.
namespace format_request {
inline constexpr size_t FlagsAt = 0;
inline constexpr uint8_t DropGrownDefects = 0x01;
}  // namespace format_request

}  // namespace sim
