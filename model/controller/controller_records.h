#pragma once
// The controller records the description read keeps whole: the information record, the
// board record, the cache settings, the two selector records and the hot plug work area.
// Every field a reader of the suite looks at is named here, and nowhere else.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "access/direct_requests.h"
#include "model/byte_record.h"

namespace model {

// Controller information record (84 bytes).
struct ControllerInfoRecord : ByteRecord<84> {
    static constexpr size_t kSerialNumberAt = 0;
    static constexpr size_t kProcessorCodeAt = 8;
    static constexpr size_t kMemoryBytesAt = 12;
    static constexpr size_t kMemoryBanksAt = 16;
    static constexpr size_t kChannelCountAt = 18;
    static constexpr size_t kInfoFlagAt = 19;
    // Installed modules: bit 0 duplexing, 1 the third channel, 2 cache RAM expansion, 3 XOR
    // engine, 4 ECC/parity.
    static constexpr size_t kModulesAt = 20;
    static constexpr size_t kFirmwareBuildAt = 24;
    static constexpr size_t kFirmwareSuffixAt = 28;
    static constexpr size_t kNameAt = 32;
    static constexpr size_t kFaultBusAt = 80;
    static constexpr size_t kHardwareLevelValidAt = 81;  // set: the next byte holds the level
    static constexpr size_t kHardwareLevelAt = 82;

    uint32_t serialNumber() const { return U32(kSerialNumberAt); }
    uint32_t processorCode() const { return U32(kProcessorCodeAt); }
    uint32_t memoryBytes() const { return U32(kMemoryBytesAt); }
    uint8_t memoryBanks() const { return U8(kMemoryBanksAt); }
    uint8_t channelCount() const { return U8(kChannelCountAt); }
    uint8_t infoFlag() const { return U8(kInfoFlagAt); }
    uint8_t modules() const { return U8(kModulesAt); }
    // Compared by its low 24 bits with the build thresholds of the library.
    uint32_t firmwareBuild() const { return U32(kFirmwareBuildAt); }
    uint32_t firmwareSuffix() const { return U32(kFirmwareSuffixAt); }
    std::string_view nameText() const { return Text(kNameAt, kSize - kNameAt); }
    bool hasFaultBus() const { return U8(kFaultBusAt) != 0; }
    // 0 when the controller does not report its level.
    uint8_t hardwareLevel() const { return U8(kHardwareLevelValidAt) == 0 ? 0 : U8(kHardwareLevelAt); }
    // The firmware's name text, which the firmware update's question shows.
    static constexpr size_t kFirmwareNameAt = 48;
    std::string_view firmwareNameText() const { return Text(kFirmwareNameAt, kSize - kFirmwareNameAt); }
};

// Cache memory types (board record byte 24) and the memory check (byte 25).
inline constexpr uint8_t MEMORY_TYPE_SDRAM = 5;
inline constexpr uint8_t MEMORY_CHECK_PARITY = 1;
inline constexpr uint8_t MEMORY_CHECK_ECC = 2;

// Controller board record (237 bytes). Its last byte is preset to 255 before the read and
// stays so when the controller does not fill it.
struct BoardRecord : ByteRecord<237> {
    static constexpr size_t kEnclosuresAt = 4;  // bit 0: the controller has enclosures
    static constexpr uint8_t kEnclosuresBit = 0x01;
    static constexpr size_t kFaultBusAt = 12;  // one byte a channel: the channel has a fault bus
    static constexpr size_t kFeaturesAt = 20;
    static constexpr uint32_t kClusterFeatures = 0x0D;
    static constexpr size_t kMemoryTypeAt = 24;
    static constexpr size_t kMemoryCheckAt = 25;  // 0 none, MEMORY_CHECK_PARITY or MEMORY_CHECK_ECC
    static constexpr size_t kMemorySpeedAt = 26;  // ns, 0 unknown
    static constexpr size_t kBoardId1At = 28;
    static constexpr size_t kBoardId2At = 32;
    static constexpr size_t kClockRateAt = 36;
    static constexpr size_t kTextAt = 40;
    static constexpr size_t kBaseFlashKbAt = 104;
    static constexpr size_t kExtensionFlashKbAt = 108;  // 0: no extension
    static constexpr size_t kMemorySpeed2At = 112;      // ns, 0 when the memory has one speed
    static constexpr size_t kSdramParametersAt = 116;
    static constexpr size_t kSdramParameterCount = 64;
    static constexpr size_t kBusWidthsAt = 180;  // memory bus, primary PCI, secondary PCI: nonzero 64 bit
    static constexpr size_t kAcpiAt = 183;
    static constexpr size_t kPciSpeedsAt = 188;  // primary, secondary: 0 33 MHz, 1 66 MHz
    static constexpr size_t kBatteryPresentAt = 190;
    static constexpr size_t kBatteryStateAt = 191;
    static constexpr uint8_t kBatteryStateValid = 0x80;
    static constexpr size_t kBatteryDimmAt = 192;
    static constexpr size_t kBatteryDimmEnd = 216;
    static constexpr size_t kHostDriveReserveAt = 212;  // bytes a host drive leaves at its start
    static constexpr size_t kStemAt = 220;
    static constexpr size_t kBoardByteAt = 236;
    static constexpr uint8_t kBoardBytePreset = 255;

    enum BusWidth : size_t { kMemoryBus = 0, kPrimaryPci = 1, kSecondaryPci = 2 };
    enum PciBus : size_t { kPrimaryPciSpeed = 0, kSecondaryPciSpeed = 1 };

    bool hasEnclosures() const { return (U8(kEnclosuresAt) & kEnclosuresBit) != 0; }
    bool channelFaultBus(size_t channel) const { return U8(kFaultBusAt + channel) != 0; }
    uint32_t features() const { return U32(kFeaturesAt); }
    // Features bits 0, 2 and 3 together: the controller can serve a cluster.
    bool clusterFeatures() const { return (features() & kClusterFeatures) == kClusterFeatures; }
    uint8_t memoryType() const { return U8(kMemoryTypeAt); }
    uint8_t memoryCheck() const { return U8(kMemoryCheckAt); }
    uint8_t memorySpeed() const { return U8(kMemorySpeedAt); }
    uint8_t memorySpeed2() const { return U8(kMemorySpeed2At); }
    uint32_t boardId1() const { return U32(kBoardId1At); }
    uint32_t boardId2() const { return U32(kBoardId2At); }
    uint32_t clockRate() const { return U32(kClockRateAt); }  // time base of the statistics
    uint32_t baseFlashKb() const { return U32(kBaseFlashKbAt); }
    uint32_t extensionFlashKb() const { return U32(kExtensionFlashKbAt); }
    uint8_t sdramParameter(size_t i) const { return i < kSdramParameterCount ? U8(kSdramParametersAt + i) : 0; }
    uint8_t busWidth(BusWidth bus) const { return U8(kBusWidthsAt + bus); }
    uint8_t acpi() const { return U8(kAcpiAt); }
    uint8_t pciSpeed(PciBus bus) const { return U8(kPciSpeedsAt + bus); }
    uint8_t batteryPresent() const { return U8(kBatteryPresentAt); }
    uint8_t batteryState() const { return U8(kBatteryStateAt); }
    uint32_t hostDriveReserve() const { return U32(kHostDriveReserveAt); }
    std::string_view firmwareStem() const { return Text(kStemAt, kBoardByteAt - kStemAt); }
    uint8_t boardByte() const { return U8(kBoardByteAt); }
};

// Cache parameter sets of RAID controllers are numbered from 50.
inline constexpr uint8_t CACHE_SET_RAID_OFFSET = 50;

// Cache settings record (72 bytes); byte 4 names the parameter set. Bytes 8 to 11 are
// flags, the words from byte 12 the parameters of the set.
struct CacheSettingsRecord : ByteRecord<72> {
    static constexpr size_t kAppliedSetAt = 0;  // the set a write makes active
    static constexpr size_t kSetAt = 4;
    static constexpr size_t kCacheOnAt = 6;
    static constexpr size_t kDelayedWriteAt = 7;
    static constexpr size_t kEventHitAt = 8;
    static constexpr size_t kReadAheadAt = 9;
    static constexpr size_t kAddFlushProcsAt = 10;
    static constexpr size_t kUseXorEngineAt = 11;
    static constexpr size_t kNumSetsAt = 12;
    static constexpr size_t kBlockSizeAt = 16;
    static constexpr size_t kParityFractionAt = 20;
    static constexpr size_t kMaxReadAheadProcsAt = 24;
    static constexpr size_t kMinReadAheadDepthAt = 28;
    static constexpr size_t kMaxReadAheadDepthAt = 32;
    static constexpr size_t kReadAheadFactorAt = 36;
    static constexpr size_t kMaxNumBlocksAt = 40;  // the word the controller's limit bounds
    static constexpr size_t kFlushStartRateAt = 44;
    static constexpr size_t kMaxTimeFlushStoppedAt = 48;  // microseconds
    static constexpr size_t kMaxAgeDirtyBufferAt = 52;    // microseconds
    static constexpr size_t kFlushStrategy1ThresholdAt = 56;
    static constexpr size_t kFlushStrategy2LengthAt = 60;
    static constexpr size_t kFlushStrategy2CountAt = 64;
    static constexpr size_t kMinPercentDirtyAt = 68;

    uint8_t parameterSet() const { return U8(kSetAt); }
};

using SelectorRecord = ByteRecord<16>;

// The enclosure table of ReadEnclosure and WriteEnclosure: a head, then kEntrySize-byte
// entries from kEntriesAt, one for each disk linked to a slot.
struct EnclosureTableLayout {
    static constexpr size_t kSelectorAt = 0;  // kSelectorBase plus the enclosure's index
    static constexpr uint32_t kSelectorBase = 0x30000;
    static constexpr size_t kVendorAt = 4;  // kTextSize characters; 0 in an unused table
    static constexpr size_t kNameAt = 16;   // kTextSize characters
    static constexpr size_t kTextSize = 12;
    static constexpr size_t kEntryCountAt = 28;
    static constexpr size_t kEntriesAt = 32;
    static constexpr size_t kHeadSize = 40;  // the size of a table without entries
    static constexpr size_t kEntrySize = 8;
    // Within an entry.
    static constexpr size_t kEntryEnclosureAt = 0;  // u32
    static constexpr size_t kEntryKindAt = 4;
    static constexpr uint8_t kEntryKindDisk = 3;
    static constexpr size_t kEntryChannelAt = 5;
    static constexpr size_t kEntryTargetAt = 6;
    static constexpr size_t kEntrySlotAt = 7;
};

// The records the description read takes apart; only the fields named here are kept.

// The controller's 4 bytes of RAID capabilities, read after the identity.
struct ControllerCapabilitiesRecord {
    static constexpr size_t kSize = 4;
    static constexpr size_t kChainingAt = 0;
    static constexpr size_t kRaid0At = 1;
    static constexpr size_t kRaid1At = 2;
    static constexpr size_t kRaidFlagsAt = 3;
};

// Controller parameter record: the firmware version word (its low byte the minor version),
// then the cache switches; a write carries the same three words.
struct ControllerParametersRecord {
    static constexpr size_t kVersionWordAt = 0;
    static constexpr size_t kCacheOnAt = 4;
    static constexpr size_t kDelayedWriteAt = 8;
};

// The driver's version text record: the text, then the date word.
struct DriverTextRecord {
    static constexpr size_t kSize = ctrlaccess::DRIVER_VERSION_TEXT_SIZE;
    static constexpr size_t kTextLength = 18;
    static constexpr size_t kDateAt = 20;
};

// Enclosure count record (12 bytes): the selector goes in, the count and a word come back.
struct EnclosureCountRecord {
    static constexpr size_t kSize = 12;
    static constexpr size_t kSelectorAt = 0;
    static constexpr size_t kCountAt = 4;
    static constexpr size_t kWordAt = 8;
};

// The driver word exchanged with the controller (one u32, at 0).
struct DriverWordRecord {
    static constexpr size_t kSize = 4;
    static constexpr size_t kWordAt = 0;
};

}  // namespace model
