// The consoles' settings record to and from the controller's settings block, and the cluster
// channel and fault bus bytes of the block.
#include <algorithm>
#include <array>

#include "model/controller/controller_settings.h"

namespace model {

namespace {

// Values up to 3 pass through; RecordToSettings writes 1 for anything larger, not 3.
constexpr uint8_t kMaxMemoryTest = 3;

// Bounds the channel loops. A negative count gives 0 here, where a bare cast to size_t would turn
// -1 into a huge number.
size_t Channels(int32_t channelCount) {
    return static_cast<size_t>(std::clamp<int32_t>(channelCount, 0, static_cast<int32_t>(CONTROLLER_CHANNELS)));
}

uint8_t Count(uint8_t n) { return std::min<uint8_t>(n, SettingsRecord::kMaxOptions); }

}  // namespace

// The record is cleared first, so that channels from channelCount on keep nothing of its earlier
// content.
void SettingsToRecord(const SettingsBlock& block, int32_t channelCount, SettingsRecord& record) {
    record.Clear();
    for (size_t ch = 0; ch < Channels(channelCount); ++ch) {
        const uint8_t valid = block.channelTerminationValid(ch);
        record.setOwnId(ch, block.ownId(ch));
        record.setTerminationValid(ch, valid);
        // The valid byte decides before the on bit: with valid 0 the bit is ignored. Own-id byte
        // 0x87 with valid 1 gives id 7 and TERMINATION_ON.
        record.setTermination(
            ch, valid == 0 ? TERMINATION_UNKNOWN : (block.terminationOn(ch) ? TERMINATION_ON : TERMINATION_OFF));
    }
    record.setBiosMode(block.biosMode());
    record.setBiosWarningLevel(block.biosWarningLevel());
    record.setBiosDrives(block.biosDrives());
    record.setMemoryTest(block.memoryTest());
    record.setOptionCount(Count(block.optionCount()));
    // All 15 slots are copied, even those past the count.
    for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) record.setOption(i, block.options(i));
    record.setOption2Count(Count(block.option2Count()));
    for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) record.setOption2(i, block.options2(i));
}

void AdvancedRecordToSettings(const SettingsRecord& record, SettingsBlock& block) {
    block.setOptionCount(Count(record.optionCount()));
    for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) block.setOption(i, record.options(i));
}

// The block must already hold the controller's settings, because this merges into it: bytes not
// set here go back as they came, and the old termination bit is read below.
void RecordToSettings(const SettingsRecord& record, int32_t channelCount, uint32_t firmwareBuild,
                      SettingsBlock& block) {
    block.setSettingsLength(SettingsBlock::kLength);
    for (size_t at = SettingsBlock::kClearedFromAt; at <= SettingsBlock::kClearedToAt; ++at) block.SetU8(at, 0);
    for (size_t ch = 0; ch < Channels(channelCount); ++ch) {
        const uint8_t id = record.ownId(ch) & SETTINGS_OWN_ID_MASK;
        const uint8_t old = block.channelOwnId(ch);
        if (record.termination(ch) == TERMINATION_UNKNOWN) {
            // Nothing known to write: the controller's termination stays as it is.
            block.setChannelOwnId(ch, static_cast<uint8_t>(id | (old & SETTINGS_TERMINATION_BIT)));
            // Leaves the valid byte alone too. Id 5 over an old byte of 0x87 has just given 0x85.
            continue;
        }
        block.setChannelOwnId(ch,
                              static_cast<uint8_t>(id | (record.termination(ch) != 0 ? SETTINGS_TERMINATION_BIT : 0)));
        block.setChannelTerminationValid(ch, record.terminationValid(ch));
    }
    block.setBiosMode(record.biosMode());
    block.setBiosWarningLevel(record.biosWarningLevel() != 0 ? 1 : 0);
    block.setBiosDrives(record.biosDrives());
    block.setMemoryTest(record.memoryTest() > kMaxMemoryTest ? 1 : record.memoryTest());
    AdvancedRecordToSettings(record, block);
    // Only the low three bytes are compared: build 0x021E0105 counts as 0x1E0105.
    if ((firmwareBuild & 0xFFFFFF) >= FIRMWARE_BUILD_SECOND_OPTIONS) {
        block.setOption2Count(Count(record.option2Count()));
        for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) block.setOption2(i, record.options2(i));
    } else {
        // Only the count is zeroed; the slots keep the bytes they had.
        block.setOption2Count(0);
    }
}

void ApplyClusterChannels(const std::array<bool, CONTROLLER_CHANNELS>& clustered, SettingsBlock& block) {
    static constexpr std::array<uint8_t, 9> kClusterRecord = {1, 1, 1, 1, 1, 0, 2, 0, 0};
    block.setSettingsLength(SettingsBlock::kLength);
    uint8_t mask = 0;
    for (size_t ch = 0; ch < CONTROLLER_CHANNELS; ++ch) {
        const size_t at = SETTINGS_CLUSTER_RECORD_AT + SETTINGS_CLUSTER_RECORD_SIZE * ch;
        // Clearing comes before the test below, so a channel taken out of the cluster loses its
        // old record, and a clustered one has zeros after its first nine bytes.
        for (size_t i = 0; i < SETTINGS_CLUSTER_RECORD_SIZE; ++i) block.SetU8(at + i, 0);
        if (!clustered[ch]) continue;
        // Channels 0 and 2 together give 0x05.
        mask = static_cast<uint8_t>(mask | (1u << ch));
        for (size_t i = 0; i < kClusterRecord.size(); ++i) block.SetU8(at + i, kClusterRecord[i]);
    }
    block.SetU8(SETTINGS_CLUSTER_MASK_AT, mask);
    block.SetU8(SETTINGS_CLUSTER_TAIL_AT, 10);
    block.SetU8(SETTINGS_CLUSTER_TAIL_AT + 1, 0);
    block.SetU8(SETTINGS_CLUSTER_TAIL_AT + 2, 0);
    // Zeroes the words at 348, 352, 356 and 360. The last ends at byte 363, just before the second
    // option count at 364, which must survive.
    for (size_t at = SETTINGS_CLUSTER_WORDS_AT; at <= SETTINGS_CLUSTER_WORDS_LAST; at += 4) block.SetU32(at, 0);
}

void ApplyFaultBusSettings(const FaultBusOptions& options, const std::array<uint16_t, 7>& patterns,
                           SettingsBlock& block) {
    block.setSettingsLength(SettingsBlock::kLength);
    block.SetU8(SETTINGS_FAULT_BUS_WRITTEN_AT, 1);
    // Options 0, 1 and 2 go to bytes 78, 76 and 77: the caller's order is not the block's.
    block.SetU8(SETTINGS_AUTO_HOT_PLUG_AT, options.options[0]);
    block.SetU8(SETTINGS_SHELF_MONITORING_AT, options.options[1]);
    block.SetU8(SETTINGS_SHELF_ALARM_AT, options.options[2]);
    block.SetU16(SETTINGS_FAULT_BUS_RATE_AT, FAULT_BUS_RATE);
    // Seven 16-bit patterns fill bytes 86 to 99 and end just before the memory test byte at 100.
    for (size_t i = 0; i < patterns.size(); ++i) block.SetU16(SETTINGS_FAULT_BUS_PATTERNS_AT + 2 * i, patterns[i]);
    for (size_t ch = 0; ch < CONTROLLER_CHANNELS; ++ch) {
        block.SetU8(SETTINGS_FAULT_BUS_CHANNEL_AT + ch, options.channels[ch] ? 1 : 0);
        block.SetU8(SETTINGS_FAULT_BUS_CLEAR_AT + ch, 0);
    }
}

uint16_t FaultBusState(uint16_t word) {
    switch (word) {
        case FAULT_BUS_PATTERN_ON: return 1;
        case FAULT_BUS_PATTERN_SLOW: return 2;
        case FAULT_BUS_PATTERN_FAST: return 3;
        case 0: return 0;
        default: return word;
    }
}

}  // namespace model
