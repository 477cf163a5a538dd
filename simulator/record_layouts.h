#pragma once
// Where the simulated firmware puts the fields of the controller records it answers with:
// the information record, the board record, the settings block, the cache parameter set,
// the small controller records (capabilities, alarm, parameters, options, selectors), the
// flash transfer block and the report data. The simulator keeps its own copy of these
// layouts: it answers as the controller would, whatever the suite under test reads. The
// other records have a home each beside this one (record_layouts_*.h, event_ring.h).

#include <cstddef>
#include <cstdint>

namespace sim {

// Controller information record (84 bytes).
namespace info_record {
inline constexpr size_t SerialNumberAt = 0;
inline constexpr size_t ProcessorCodeAt = 8;
inline constexpr size_t MemoryBytesAt = 12;
inline constexpr size_t MemoryBanksAt = 16;
inline constexpr size_t ChannelCountAt = 18;
inline constexpr size_t InfoFlagAt = 19;
inline constexpr size_t ModulesAt = 20;  // bit 3: XOR engine
inline constexpr uint8_t ModuleXorEngine = 0x08;
inline constexpr size_t FirmwareBuildAt = 24;
inline constexpr size_t FirmwareSuffixAt = 28;
inline constexpr size_t NameAt = 32;
inline constexpr size_t NameBytes = 16;
inline constexpr size_t FaultBusAt = 80;
inline constexpr size_t HardwareLevelValidAt = 81;  // set: the next byte holds the level
inline constexpr size_t HardwareLevelAt = 82;
}  // namespace info_record

// Controller board record (237 bytes).
namespace board_record {
inline constexpr size_t EnclosuresAt = 4;
inline constexpr size_t FaultBusAt = 12;  // + channel
inline constexpr size_t FeaturesAt = 20;
inline constexpr size_t MemoryTypeAt = 24;
inline constexpr size_t MemoryCheckAt = 25;
inline constexpr size_t MemorySpeedAt = 26;
inline constexpr size_t BoardId1At = 28;
inline constexpr size_t BoardId2At = 32;
inline constexpr size_t ClockRateAt = 36;
inline constexpr size_t TextAt = 40;
inline constexpr size_t TextBytes = 32;
inline constexpr size_t BaseFlashKbAt = 104;
inline constexpr size_t ExtensionFlashKbAt = 108;
inline constexpr size_t SdramParametersAt = 116;
inline constexpr size_t BusWidthsAt = 180;  // memory bus, primary PCI, secondary PCI: 1 for 64 bit
inline constexpr size_t AcpiAt = 183;
inline constexpr size_t PciSpeedsAt = 188;  // primary, secondary: 0 33 MHz, 1 66 MHz, 2 other
inline constexpr size_t BatteryPresentAt = 190;
inline constexpr size_t BatteryStateAt = 191;
inline constexpr size_t BatteryDimmAt = 192;
inline constexpr size_t StemAt = 220;
inline constexpr size_t StemBytes = 16;
inline constexpr size_t BoardByteAt = 236;
inline constexpr uint8_t MemoryTypeSdram = 5;
}  // namespace board_record

// Controller settings block (380 bytes).
namespace settings_block {
inline constexpr size_t Size = 380;
inline constexpr size_t LengthAt = 0;
inline constexpr size_t VersionAt = 4;
inline constexpr size_t BiosModeAt = 12;  // 0 removed, 1 enabled, 2 disabled
inline constexpr uint8_t BiosEnabled = 1;
inline constexpr size_t OwnIdAt = 16;  // + channel: bits 0-6 the own id, bit 7 termination on
inline constexpr uint8_t OwnIdMask = 0x7F;
inline constexpr uint8_t TerminationOn = 0x80;
inline constexpr size_t TerminationValidAt = 36;  // + channel
inline constexpr size_t ClusterMaskAt = 344;      // bit per channel: the channels a cluster shares
inline constexpr size_t ClusterByteAt = 345;      // what the samples set beside the mask (10)
}  // namespace settings_block

// Cache parameter set (72 bytes).
namespace cache_record {
inline constexpr size_t Size = 72;
inline constexpr size_t LengthAt = 0;
inline constexpr size_t SetAt = 4;
inline constexpr size_t SwitchesAt = 8;  // event hits, read ahead, added flush processes, XOR engine
inline constexpr size_t UseXorEngineAt = 11;
inline constexpr size_t TunablesAt = 12;    // u32 each, to 68
inline constexpr uint8_t RaidSetBase = 50;  // sets of a controller with a RAID capability byte
}  // namespace cache_record

// Flash transfer block: u32 0 total length = data length + 44 | u32 4 = 1 | u32 12 = 43 (data
// offset) | u32 16 section id | u32 24 area or flash handle | u32 28 flash offset | u32 32
// data length | u32 36 byte sum of the data | byte 40 = 1 | data from byte 43. The 44-byte
// records of program, close and area opening are such blocks without data. The flash state
// answers the handle as one u32.
namespace flash_block {
inline constexpr size_t TotalLengthAt = 0, OneAt = 4, DataOffsetAt = 12, SectionAt = 16, SelectorAt = 24;
inline constexpr size_t OffsetAt = 28, LengthAt = 32, SumAt = 36, FlagAt = 40;
inline constexpr size_t DataAt = 43;
inline constexpr uint32_t RecordBytes = 44;
inline constexpr size_t StateHandleAt = 0;
}  // namespace flash_block

// Capability record (4 bytes): chaining, RAID-0, RAID-1 and the RAID capability byte.
namespace capabilities {
inline constexpr size_t ChainingAt = 0, Raid0At = 1, Raid1At = 2, RaidFlagsAt = 3;
}  // namespace capabilities

// Alarm state: one byte.
namespace alarm_state {
inline constexpr size_t StateAt = 0;
}  // namespace alarm_state

// Parameter block: a read (36 bytes) carries the firmware version word, cache on and delayed
// write; a write (12 bytes) the parameter word in the version word's place.
namespace parameter_block {
inline constexpr size_t VersionAt = 0, ParameterWordAt = 0, CacheOnAt = 4, DelayedWriteAt = 8;
}  // namespace parameter_block

// Option record (10 bytes): u32 the option word (out), byte 8 0 reads, 1 sets the option
// value in byte 9; the answer carries the option flags in byte 9.
namespace option_record {
inline constexpr size_t WordAt = 0, ModeAt = 8, ValueAt = 9, FlagsAt = 9;
}  // namespace option_record

// Selector record (16 bytes): u32 selector (kept); selector 1 the main flash area's size and
// base and the second store word, selector 2 the serial number and the second area's base.
namespace selector_record {
inline constexpr size_t SelectorAt = 0;
inline constexpr size_t MainSizeAt = 4, MainBaseAt = 8, SecondStoreAt = 12;
inline constexpr size_t SerialNumberAt = 4, SecondBaseAt = 8;
}  // namespace selector_record

// Enclosure count: u32 selector 0x30000 (in), u32 enclosures without processor, u32 the slots
// of each.
namespace enclosure_count {
inline constexpr size_t SelectorAt = 0, CountAt = 4, SlotsAt = 8;
}  // namespace enclosure_count

// Settings store requests: one u32 0; the preparation (44 bytes) u32 44, u32 1, u32 the
// driver word, u32 the flash handle.
namespace settings_store {
inline constexpr size_t ZeroWordAt = 0;
inline constexpr size_t PrepareLengthAt = 0, PrepareOneAt = 4;
inline constexpr uint32_t PrepareLength = 44;
}  // namespace settings_store

// Report data (the message log), head of 36 bytes: u32 0x10000, u32 36 (where entries
// start), u32 room for entries, u32 start (0: from the first entry), byte 16 255; the answer
// sets byte 19 when entries remain and the entry count at byte 32. Each entry: u32 length
// (a multiple of 4), u32 kind, 4 zero bytes, the source text from byte 12 and the message
// text from byte 40 (44 for kind 3), zero-terminated.
namespace report_data {
inline constexpr size_t kLogHead = 36;
inline constexpr size_t EntriesAtAt = 4, RoomAt = 8, StartAt = 12, MoreAt = 19, CountAt = 32;
inline constexpr size_t EntryLengthAt = 0, EntryKindAt = 4, kSourceAt = 12;
inline constexpr size_t MessageAt = 40, Kind3MessageAt = 44;
}  // namespace report_data

}  // namespace sim
