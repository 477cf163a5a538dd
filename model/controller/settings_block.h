#pragma once
// SettingsBlock: the controller settings in the controller's own 380-byte format. The
// library names the bytes below; all others are kept and written back unchanged.

#include <cstddef>
#include <cstdint>

#include "model/byte_record.h"

namespace model {

// A channel's own-id byte: bits 0-6 the controller's own id, bit 7 termination on.
inline constexpr uint8_t SETTINGS_OWN_ID_MASK = 0x7F;
inline constexpr uint8_t SETTINGS_TERMINATION_BIT = 0x80;

// Settings block places written by the cluster and fault bus settings.
inline constexpr size_t SETTINGS_FAULT_BUS_CHANNEL_AT = 60;  // + channel
inline constexpr size_t SETTINGS_FAULT_BUS_CLEAR_AT = 68;    // + channel
inline constexpr size_t SETTINGS_SHELF_MONITORING_AT = 76;
inline constexpr size_t SETTINGS_SHELF_ALARM_AT = 77;
inline constexpr size_t SETTINGS_AUTO_HOT_PLUG_AT = 78;
inline constexpr size_t SETTINGS_FAULT_BUS_WRITTEN_AT = 81;
inline constexpr size_t SETTINGS_FAULT_BUS_RATE_AT = 84;
inline constexpr size_t SETTINGS_FAULT_BUS_PATTERNS_AT = 86;
inline constexpr size_t SETTINGS_CLUSTER_RECORD_AT = 120;  // + 28 x channel
inline constexpr size_t SETTINGS_CLUSTER_RECORD_SIZE = 28;
inline constexpr size_t SETTINGS_CLUSTER_MASK_AT = 344;
// After the cluster mask: a byte written as 10, two as 0, then four words written as 0.
inline constexpr size_t SETTINGS_CLUSTER_TAIL_AT = 345;
inline constexpr size_t SETTINGS_CLUSTER_WORDS_AT = 348;
inline constexpr size_t SETTINGS_CLUSTER_WORDS_LAST = 360;

struct SettingsBlock : ByteRecord<380> {
    static constexpr uint32_t kLength = 380;
    static constexpr size_t kMaxOptions = 15;
    static constexpr size_t kChannels = 6;

    static constexpr size_t kLengthAt = 0;
    static constexpr size_t kVersionAt = 4;
    static constexpr size_t kClearedFromAt = 9;  // bytes 9 to 11 are cleared on every write
    static constexpr size_t kClearedToAt = 11;
    static constexpr size_t kBiosModeAt = 12;
    static constexpr size_t kBiosWarningLevelAt = 14;
    static constexpr size_t kBiosDrivesAt = 15;
    static constexpr size_t kOwnIdAt = 16;             // + channel
    static constexpr size_t kTerminationValidAt = 36;  // + channel
    static constexpr size_t kMemoryTestAt = 100;
    static constexpr size_t kOptionCountAt = 101;
    static constexpr size_t kOptionsAt = 102;
    static constexpr size_t kClusterChannelsAt = 344;
    static constexpr size_t kOption2CountAt = 364;
    static constexpr size_t kOptions2At = 365;

    uint32_t settingsLength() const { return U32(kLengthAt); }
    void setSettingsLength(uint32_t v) { SetU32(kLengthAt, v); }
    // -1 before a read; the controller's version word after it.
    uint32_t settingsVersion() const { return U32(kVersionAt); }
    // The settings versions from which the block holds more.
    static constexpr uint32_t kVersionDisabledBios = 0x50001;  // the BIOS may be disabled
    static constexpr uint32_t kVersionBiosDrives = 0x50002;    // the seven BIOS drives
    static constexpr uint32_t kVersionAdvanced = 0x50003;      // the advanced settings
    static constexpr uint32_t kVersionCluster = 0x60000;       // the cluster settings
    void setSettingsVersion(uint32_t v) { SetU32(kVersionAt, v); }

    uint8_t biosMode() const { return U8(kBiosModeAt); }                  // 0 removed, 1 enabled, else disabled
    uint8_t biosWarningLevel() const { return U8(kBiosWarningLevelAt); }  // 0 all messages, 1 fatal errors only
    uint8_t biosDrives() const { return U8(kBiosDrivesAt); }
    void setBiosMode(uint8_t v) { SetU8(kBiosModeAt, v); }
    void setBiosWarningLevel(uint8_t v) { SetU8(kBiosWarningLevelAt, v); }
    void setBiosDrives(uint8_t v) { SetU8(kBiosDrivesAt, v); }
    // SETTINGS_OWN_ID_MASK the controller's own id, SETTINGS_TERMINATION_BIT termination on.
    uint8_t channelOwnId(size_t channel) const { return channel < kChannels ? U8(kOwnIdAt + channel) : 0; }
    uint8_t ownId(size_t channel) const { return channelOwnId(channel) & SETTINGS_OWN_ID_MASK; }
    bool terminationOn(size_t channel) const { return (channelOwnId(channel) & SETTINGS_TERMINATION_BIT) != 0; }
    void setChannelOwnId(size_t channel, uint8_t v) {
        if (channel < kChannels) SetU8(kOwnIdAt + channel, v);
    }
    uint8_t channelTerminationValid(size_t channel) const {
        return channel < kChannels ? U8(kTerminationValidAt + channel) : 0;
    }
    void setChannelTerminationValid(size_t channel, uint8_t v) {
        if (channel < kChannels) SetU8(kTerminationValidAt + channel, v);
    }
    uint8_t memoryTest() const { return U8(kMemoryTestAt); }
    void setMemoryTest(uint8_t v) { SetU8(kMemoryTestAt, v); }
    uint8_t optionCount() const { return U8(kOptionCountAt); }
    void setOptionCount(uint8_t v) { SetU8(kOptionCountAt, v); }
    uint8_t options(size_t i) const { return i < kMaxOptions ? U8(kOptionsAt + i) : 0; }
    void setOption(size_t i, uint8_t v) {
        if (i < kMaxOptions) SetU8(kOptionsAt + i, v);
    }
    uint32_t clusterChannels() const { return U32(kClusterChannelsAt); }
    // Sent only to firmware builds from 0x1C0000.
    uint8_t option2Count() const { return U8(kOption2CountAt); }
    void setOption2Count(uint8_t v) { SetU8(kOption2CountAt, v); }
    uint8_t options2(size_t i) const { return i < kMaxOptions ? U8(kOptions2At + i) : 0; }
    void setOption2(size_t i, uint8_t v) {
        if (i < kMaxOptions) SetU8(kOptions2At + i, v);
    }
};

}  // namespace model
