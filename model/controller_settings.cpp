// The controller settings and the advanced cache parameter sets. Every write of the
// settings block is followed by the same store, commit and refresh.
#include "model/controller_settings.h"

#include <algorithm>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/config_change.h"
#include "model/controller.h"
#include "model/firmware_update.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// One block byte per channel packs two values: the top bit is termination and the low seven bits
// are the own id, so 0x87 is id 7 with termination on.
constexpr uint8_t kTerminationBit = 0x80;
constexpr uint8_t kIdMask = 0x7F;
constexpr uint8_t kMaxMemoryTest = 3;
constexpr size_t kClearedFrom = 9;  // bytes 9 to 11 are cleared on every write
constexpr size_t kClearedTo = 11;

// Bounds the channel loops of the two record conversions: a count of -1 gives no pass, and one
// above CONTROLLER_CHANNELS is cut to it.
size_t Channels(int32_t channelCount) {
    return static_cast<size_t>(std::clamp<int32_t>(channelCount, 0, static_cast<int32_t>(CONTROLLER_CHANNELS)));
}

// The option lists hold kMaxOptions entries, so a larger count is cut rather than passed on.
uint8_t Count(uint8_t n) { return std::min<uint8_t>(n, SettingsRecord::kMaxOptions); }

// Write, store, commit, then read the description again; the first failure ends it.
bool WriteSettingsBlock(CController& c, SettingsBlock& block) {
    // SetAdvancedSettings fills in no length of its own and relies on this line.
    block.setSettingsLength(SettingsBlock::kLength);
    c.status = ctrlaccess::WriteControllerSettings(static_cast<uint16_t>(c.number), 0, block.Span());
    if (c.status != RESULT_OK) return false;
    // Both calls set status themselves, so the caller finds the code of the step that failed. The
    // block has already been written by then, so false here does not mean that nothing was sent.
    if (!c.StoreSettings() || !c.CommitSettings()) return false;
    // The callers edit a copy and never assign it to the settings member; they count on this read
    // to bring the new values in.
    return c.Refresh();
}

// With raidFlags nonzero the set numbers move up by CACHE_SET_RAID_OFFSET. Callers pass the plain
// number, and ValidCacheSet keeps it below the offset so that the two ranges cannot overlap.
uint8_t CacheSet(const CController& c, int32_t set) {
    return static_cast<uint8_t>(set + (c.raidFlags != 0 ? CACHE_SET_RAID_OFFSET : 0));
}

bool ValidCacheSet(int32_t set) { return set >= 0 && set < CACHE_SET_RAID_OFFSET; }

}  // namespace

void SettingsToRecord(const SettingsBlock& block, int32_t channelCount, SettingsRecord& record) {
    // The loop below stops at the channel count, so the channels past it keep what Clear leaves in
    // them.
    record.Clear();
    for (size_t ch = 0; ch < Channels(channelCount); ++ch) {
        const uint8_t own = block.channelOwnId(ch);
        const uint8_t valid = block.channelTerminationValid(ch);
        record.setOwnId(ch, own & kIdMask);
        record.setTerminationValid(ch, valid);
        // The termination bit counts only when the valid byte is nonzero: 0x87 with valid 1 gives
        // TERMINATION_ON, 0x07 with valid 1 gives TERMINATION_OFF, and 0x87 with valid 0 gives
        // TERMINATION_UNKNOWN.
        record.setTermination(ch, valid == 0 ? TERMINATION_UNKNOWN
                                             : ((own & kTerminationBit) != 0 ? TERMINATION_ON : TERMINATION_OFF));
    }
    record.setBiosMode(block.biosMode());
    record.setBiosWarningLevel(block.biosWarningLevel());
    record.setBiosDrives(block.biosDrives());
    record.setMemoryTest(block.memoryTest());
    record.setOptionCount(Count(block.optionCount()));
    // Entries past the count are copied too, so they survive a read followed by a write.
    for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) record.setOption(i, block.options(i));
    record.setOption2Count(Count(block.option2Count()));
    for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) record.setOption2(i, block.options2(i));
}

// Touches the first option list and its count and nothing else, so SetAdvancedSettings sends the
// rest of the block back as it was read. The full conversion below shares it.
void AdvancedRecordToSettings(const SettingsRecord& record, SettingsBlock& block) {
    block.SetU8(101, Count(record.optionCount()));
    for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) block.SetU8(102 + i, record.options(i));
}

// Lays the record over a block that must already hold the current settings, because bytes not set
// here go back to the controller as they came in.
void RecordToSettings(const SettingsRecord& record, int32_t channelCount, uint32_t firmwareBuild,
                      SettingsBlock& block) {
    block.setSettingsLength(SettingsBlock::kLength);
    for (size_t at = kClearedFrom; at <= kClearedTo; ++at) block.SetU8(at, 0);
    for (size_t ch = 0; ch < Channels(channelCount); ++ch) {
        const uint8_t id = record.ownId(ch) & kIdMask;
        // Taken before the byte is overwritten, since the unknown case needs its top bit: old 0x87
        // with new id 5 gives 0x85.
        const uint8_t old = block.channelOwnId(ch);
        if (record.termination(ch) == TERMINATION_UNKNOWN) {
            // Nothing known to write: the controller's termination stays as it is.
            block.SetU8(16 + ch, static_cast<uint8_t>(id | (old & kTerminationBit)));
            // This also skips the valid byte at 36 + ch, so writing back an unknown termination
            // does not mark it as valid.
            continue;
        }
        block.SetU8(16 + ch, static_cast<uint8_t>(id | (record.termination(ch) != 0 ? kTerminationBit : 0)));
        block.SetU8(36 + ch, record.terminationValid(ch));
    }
    block.SetU8(12, record.biosMode());
    block.SetU8(14, record.biosWarningLevel() != 0 ? 1 : 0);
    block.SetU8(15, record.biosDrives());
    // A value out of range falls back to 1, not to the nearest limit: 3 stays 3, but 4 becomes 1.
    block.SetU8(100, record.memoryTest() > kMaxMemoryTest ? 1 : record.memoryTest());
    AdvancedRecordToSettings(record, block);
    // The top byte of the build word is masked off before the comparison. Earlier builds get a
    // second count of 0, and their bytes from 365 on are left alone.
    if ((firmwareBuild & 0xFFFFFF) >= FIRMWARE_BUILD_SECOND_OPTIONS) {
        block.setOption2Count(Count(record.option2Count()));
        for (size_t i = 0; i < SettingsRecord::kMaxOptions; ++i) block.SetU8(365 + i, record.options2(i));
    } else {
        block.setOption2Count(0);
    }
}

// Works through every channel slot, not just the channels the controller reports, so the mask and
// the records describe the same set.
void ApplyClusterChannels(const std::array<bool, CONTROLLER_CHANNELS>& clustered, SettingsBlock& block) {
    static constexpr std::array<uint8_t, 9> kClusterRecord = {1, 1, 1, 1, 1, 0, 2, 0, 0};
    block.setSettingsLength(SettingsBlock::kLength);
    uint8_t mask = 0;
    for (size_t ch = 0; ch < CONTROLLER_CHANNELS; ++ch) {
        const size_t at = SETTINGS_CLUSTER_RECORD_AT + SETTINGS_CLUSTER_RECORD_SIZE * ch;
        // Wiped before the test below, so a channel that leaves the cluster keeps no old record.
        for (size_t i = 0; i < SETTINGS_CLUSTER_RECORD_SIZE; ++i) block.SetU8(at + i, 0);
        if (!clustered[ch]) continue;
        // The bit number is the channel number: channels 0 and 2 give a mask of 5.
        mask = static_cast<uint8_t>(mask | (1u << ch));
        for (size_t i = 0; i < kClusterRecord.size(); ++i) block.SetU8(at + i, kClusterRecord[i]);
    }
    block.SetU8(SETTINGS_CLUSTER_MASK_AT, mask);
    block.SetU8(345, 10);
    block.SetU8(346, 0);
    block.SetU8(347, 0);
    for (size_t at = 348; at <= 360; at += 4) block.SetU32(at, 0);
}

void ApplyFaultBusSettings(const FaultBusOptions& options, const std::array<uint16_t, 7>& patterns,
                           SettingsBlock& block) {
    block.setSettingsLength(SettingsBlock::kLength);
    block.SetU8(SETTINGS_FAULT_BUS_WRITTEN_AT, 1);
    // The options do not lie in the block in their own order: 0 goes to byte 78, 1 to 76 and 2 to
    // 77.
    block.SetU8(78, options.options[0]);
    block.SetU8(76, options.options[1]);
    block.SetU8(77, options.options[2]);
    block.SetU16(SETTINGS_FAULT_BUS_RATE_AT, FAULT_BUS_RATE);
    for (size_t i = 0; i < patterns.size(); ++i) block.SetU16(SETTINGS_FAULT_BUS_PATTERNS_AT + 2 * i, patterns[i]);
    for (size_t ch = 0; ch < CONTROLLER_CHANNELS; ++ch) {
        block.SetU8(SETTINGS_FAULT_BUS_CHANNEL_AT + ch, options.channels[ch] ? 1 : 0);
        block.SetU8(SETTINGS_FAULT_BUS_CLEAR_AT + ch, 0);
    }
}

// A word that matches no known pattern comes back unchanged, so the result is not confined to 0 to
// 3 and must not be used as an index unchecked.
uint16_t FaultBusState(uint16_t word) {
    switch (word) {
        case FAULT_BUS_PATTERN_ON: return 1;
        case FAULT_BUS_PATTERN_SLOW: return 2;
        case FAULT_BUS_PATTERN_FAST: return 3;
        case 0: return 0;
        default: return word;
    }
}

bool CController::GetSettings(SettingsRecord& record) {
    // Converts the settings already held in memory: no request is sent and status is not touched.
    SettingsToRecord(settings, channelCount, record);
    return true;
}

bool CController::SetSettings(const SettingsRecord& record) {
    // Editing a copy keeps unsent values out of the member if the write fails.
    SettingsBlock block = settings;
    RecordToSettings(record, channelCount, info.firmwareBuild(), block);
    return WriteSettingsBlock(*this, block);
}

bool CController::SetAdvancedSettings(const SettingsRecord& record) {
    SettingsBlock block = settings;
    AdvancedRecordToSettings(record, block);
    return WriteSettingsBlock(*this, block);
}

// A controller that keeps its settings in flash may ask for the flash area to be prepared
// first; then the store is tried once more.
bool CController::StoreSettings() {
    const auto controller = static_cast<uint16_t>(number);
    std::array<uint8_t, 4> word{};
    ResultCode rc = ctrlaccess::WriteControllerOp2C(controller, 0, word);
    if (rc == ctrlaccess::ControllerResult(SETTINGS_STATUS_PREPARE_FLASH)) {
        int32_t handle = 0;
        if (!OpenFlashAccess(handle)) return false;
        FlashRecord prepare = MakeFlashRecord(driverWord, handle);
        const ResultCode prepared = ctrlaccess::WriteControllerOp2E(controller, 0, prepare);
        // Programming is tried only after a successful prepare request, as the && stops at the
        // first failure.
        const bool programmed = prepared == RESULT_OK && ProgramFlash(handle, nullptr);
        // Saved before the close, which could replace status. The close comes ahead of both
        // failure checks so that neither return leaves the handle open.
        const ResultCode programResult = status;
        CloseFlashAccess(handle);
        if (prepared != RESULT_OK) {
            status = prepared;
            return false;
        }
        if (!programmed) {
            status = programResult;
            return false;
        }
        // The first try was handed this buffer, so it is zeroed again to make the second request
        // start the same. There is no further retry: a second demand for preparation ends up in
        // status as a failure.
        word.fill(0);
        rc = ctrlaccess::WriteControllerOp2C(controller, 0, word);
    }
    status = rc;
    return rc == RESULT_OK;
}

// WriteSettingsBlock calls this only once StoreSettings has succeeded.
bool CController::CommitSettings() {
    std::array<uint8_t, 4> word{};
    status = ctrlaccess::WriteControllerOp2D(static_cast<uint16_t>(number), 0, word);
    return status == RESULT_OK;
}

bool CController::SetClusterChannels(const std::array<bool, CONTROLLER_CHANNELS>& clustered) {
    SettingsBlock block = settings;
    ApplyClusterChannels(clustered, block);
    return WriteSettingsBlock(*this, block);
}

bool CController::SetFaultBusSettings(const FaultBusOptions& options) {
    SettingsBlock block = settings;
    ApplyFaultBusSettings(options, faultBusPatterns, block);
    return WriteSettingsBlock(*this, block);
}

bool CController::ReadFaultBusStates(FaultBusStates& states) {
    std::array<uint8_t, FAULT_BUS_STATES_SIZE> data{};
    // One buffer serves both directions: byte 0 carries the channel out, and the reply is then
    // decoded from the same bytes. On failure only status changes, and the caller's states stay as
    // they were.
    data[0] = states.channel;
    status = ctrlaccess::ReadEnclosureOp50(static_cast<uint16_t>(number), data);
    if (status != RESULT_OK) return false;
    for (size_t i = 0; i < states.words.size(); ++i) states.words[i] = ctrlaccess::GetU32(data, 4 * i);
    for (size_t i = 0; i < states.states.size(); ++i)
        states.states[i] = FaultBusState(ctrlaccess::GetU16(data, 14 + 2 * i));
    return true;
}

// Mode 0 stops a test; modes 1 to 3 blink every light of the first channel that has a
// fault bus and has it switched on, steadily, slowly or fast.
bool CController::TestFaultBus(int32_t mode) {
    std::array<uint8_t, FAULT_BUS_TEST_SIZE> data{};
    if (mode < 0 || mode > 3) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // Mode 0 skips this block, so the stop request is a buffer of zeros and needs no channel.
    if (mode != 0) {
        size_t ch = 0;
        // The channel must pass both tests: the board data reports a fault bus, and the saved
        // settings, not the current ones, have it switched on.
        while (ch < CONTROLLER_CHANNELS && (board.U8(BOARD_FAULT_BUS_AT + ch) == 0 ||
                                            savedSettings.U8(SETTINGS_FAULT_BUS_CHANNEL_AT + ch) == 0))
            ++ch;
        if (ch == CONTROLLER_CHANNELS) {
            status = AbsResult(ABS_NOT_SUPPORTED);
            return false;
        }
        // The slow test has a pattern constant of its own, distinct from the
        // FAULT_BUS_PATTERN_SLOW that FaultBusState recognises.
        const uint16_t pattern = mode == 1   ? FAULT_BUS_PATTERN_ON
                                 : mode == 2 ? FAULT_BUS_PATTERN_TEST_SLOW
                                             : FAULT_BUS_PATTERN_FAST;
        data[0] = 1;
        data[1] = static_cast<uint8_t>(ch);
        data[2] = 16;
        data[3] = 10;
        ctrlaccess::PutU16(data, 4, FAULT_BUS_RATE);
        // The 16-bit pattern fills both halves of each of eight words, so 0x1234 would be sent as
        // 0x12341234. The words take bytes 6 to 37.
        for (size_t i = 0; i < 8; ++i) ctrlaccess::PutU32(data, 6 + 4 * i, (uint32_t{pattern} << 16) | pattern);
    }
    status = ctrlaccess::WriteEnclosureOp51(static_cast<uint16_t>(number), data);
    return status == RESULT_OK;
}

bool CController::ReadCacheSettings(int32_t set, CacheSettingsRecord& record) {
    if (!ValidCacheSet(set)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // The request reads the set number from the record itself, so it must be in place before the
    // call.
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, set));
    status = ctrlaccess::ReadCacheSettings(static_cast<uint16_t>(number), record.Span());
    return status == RESULT_OK;
}

// The controller bounds the number of cache blocks by its memory: a larger value is
// lowered to its limit (a limit of 0 means it gives none).
bool CController::WriteCacheSettings(int32_t set, CacheSettingsRecord& record) {
    if (!ValidCacheSet(set)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const auto controller = static_cast<uint16_t>(number);
    std::array<uint8_t, CACHE_LIMITS_SIZE> limits{};
    // The limits request starts out with the leading bytes of the caller's record; the first word
    // of the reply is then the block limit.
    std::copy_n(record.bytes.begin(), limits.size(), limits.begin());
    status = ctrlaccess::ReadCacheOp34(controller, limits);
    if (status != RESULT_OK) return false;
    const uint32_t limit = ctrlaccess::GetU32(limits, 0);
    // The caller's record is changed, so it shows the value really sent: 5000 blocks against a
    // limit of 4000 becomes 4000.
    if (limit != 0 && record.U32(CACHE_MAX_BLOCKS_AT) > limit) record.SetU32(CACHE_MAX_BLOCKS_AT, limit);
    // These two switches come from the controller object, and whatever the caller put in the
    // record for them is overwritten.
    record.SetU8(CACHE_ON_AT, cacheOn != 0 ? 1 : 0);
    record.SetU8(CACHE_DELAYED_WRITE_AT, delayedWrite != 0 ? 1 : 0);
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, set));
    status = ctrlaccess::WriteCacheSettings(controller, record.Span());
    return status == RESULT_OK;
}

// Reads the chosen set and writes it back addressed to set 0, with byte 0 naming the set it came
// from. ReadCacheSettings does the range check. The write bypasses WriteCacheSettings, so neither
// the block limit nor the two switches are applied here.
bool CController::ApplyCacheSettings(int32_t set) {
    CacheSettingsRecord record;
    if (!ReadCacheSettings(set, record)) return false;
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, 0));
    record.SetU8(0, CacheSet(*this, set));
    status = ctrlaccess::WriteCacheSettings(static_cast<uint16_t>(number), record.Span());
    if (status != RESULT_OK) return false;
    return Refresh();
}

bool CController::ResetCacheSettings(int32_t set) {
    if (!ValidCacheSet(set)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CacheSettingsRecord record;
    // Only the set number is filled in; no current values are read first, and Refresh picks up the
    // outcome.
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, set));
    status = ctrlaccess::WriteCacheOp33(static_cast<uint16_t>(number), record.Span());
    if (status != RESULT_OK) return false;
    return Refresh();
}

}  // namespace model
