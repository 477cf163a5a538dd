// The controller settings, the advanced cache parameter sets, the cache mode and non-build
// mode. Every write of the settings block is followed by the same store, commit and refresh.
#include "model/controller/controller_settings.h"

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/firmware/firmware_update.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// Write, store, commit, then read the description again; the first failure ends it.
bool WriteSettingsBlock(CController& c, SettingsBlock& block) {
    // The block is the caller's edited copy, so a write that fails leaves the controller object's
    // own settings as they were.
    block.setSettingsLength(SettingsBlock::kLength);
    c.status = ctrlaccess::WriteControllerSettings(static_cast<uint16_t>(c.number), 0, block.Span());
    if (c.status != RESULT_OK) return false;
    // StoreSettings and CommitSettings set the status themselves, and the short circuit keeps a
    // commit from following a failed store, so the status still names the step that failed.
    if (!c.StoreSettings() || !c.CommitSettings()) return false;
    return c.Refresh();
}

// A controller with any RAID flag uses a second range of set numbers, shifted by
// CACHE_SET_RAID_OFFSET. The narrowing cast relies on `set` having passed ValidCacheSet.
uint8_t CacheSet(const CController& c, int32_t set) {
    return static_cast<uint8_t>(set + (c.raidFlags != 0 ? CACHE_SET_RAID_OFFSET : 0));
}

// The offset is also the upper bound, because a plain set number at or above it would run into the
// shifted range.
bool ValidCacheSet(int32_t set) { return set >= 0 && set < CACHE_SET_RAID_OFFSET; }

}  // namespace

// The agent's SET path runs this while the controller's monitor may be swapping the
// description in: the parameter word is read, and the status written, under the lock.
bool CController::SetCacheMode(bool cacheOnValue, bool delayedWriteValue) {
    // Only three words are filled in below; the rest of the record goes out as zero.
    std::array<uint8_t, ctrlaccess::CONTROLLER_PARAMETERS_WRITE_SIZE> record{};
    using Parameters = ControllerParametersRecord;
    ctrlaccess::PutU32(record, Parameters::kVersionWordAt,
                       DescriptionUnderLock(*this, [](const ControllerDescription& d) { return d.parameterWord; }));
    ctrlaccess::PutU32(record, Parameters::kCacheOnAt, cacheOnValue ? 1 : 0);
    ctrlaccess::PutU32(record, Parameters::kDelayedWriteAt, delayedWriteValue ? 1 : 0);
    // The result stays in a local while the request runs, and the lock is taken only to publish a
    // failure. On success Refresh decides the outcome.
    const ResultCode rc = ctrlaccess::SetControllerParameters(static_cast<uint16_t>(number), record);
    if (rc != RESULT_OK) {
        auto lock = WriteLock();
        status = rc;
        return false;
    }
    return Refresh();
}

bool CController::SetNonBuildMode(bool on) {
    std::array<uint8_t, OPTION_RECORD_SIZE> record{};
    ctrlaccess::PutU32(record, OPTION_WORD_AT, OPTION_NON_BUILD_MODE);
    // This byte turns the request into a set: although it goes through a read call, 1 here makes
    // the controller take the value byte, while 0 would only read the option.
    record[OPTION_MODE_AT] = 1;
    record[OPTION_VALUE_AT] = on ? 1 : 0;
    status = ctrlaccess::ReadControllerOp6E(static_cast<uint16_t>(number), record);
    if (status != RESULT_OK) return false;
    return Refresh();
}

// Answers from the settings already held, without a request to the controller, so it cannot fail
// and leaves the status alone.
bool CController::GetSettings(SettingsRecord& record) {
    SettingsToRecord(settings, channelCount, record);
    return true;
}

bool CController::SetSettings(const SettingsRecord& record) {
    // The edit starts from the present block, so what the record does not carry keeps its value,
    // such as the termination of a channel that reads as unknown.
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
    // Only this status leads to a second try; any other failure goes straight to the end and is
    // returned.
    if (rc == ctrlaccess::ControllerResult(SETTINGS_STATUS_PREPARE_FLASH)) {
        int32_t handle = 0;
        if (!OpenFlashAccess(handle)) return false;
        FlashRecord prepare = MakeFlashRecord(driverWord, handle);
        const ResultCode prepared = ctrlaccess::WriteControllerOp2E(controller, 0, prepare);
        // The flash is programmed only if the prepare request was accepted, but the handle is
        // closed below in either case.
        const bool programmed = prepared == RESULT_OK && ProgramFlash(handle, nullptr);
        // Saved before the close, so that nothing the close leaves in the status can hide why
        // programming failed.
        const ResultCode programResult = status;
        static_cast<void>(CloseFlashAccess(handle));  // the store tried again below is the answer
        if (prepared != RESULT_OK) {
            status = prepared;
            return false;
        }
        if (!programmed) {
            status = programResult;
            return false;
        }
        // The first request had the buffer to write to, so it is cleared to make the second
        // request the same as the first. A second prepare status is not retried but returned as a
        // failure.
        word.fill(0);
        rc = ctrlaccess::WriteControllerOp2C(controller, 0, word);
    }
    status = rc;
    return rc == RESULT_OK;
}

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
    // The same buffer carries the question and the answer: the channel at byte 0 is overwritten by
    // the first word that comes back. On failure `states` keeps its old contents.
    data[FAULT_BUS_STATES_CHANNEL_AT] = states.channel;
    status = ctrlaccess::ReadEnclosureOp50(static_cast<uint16_t>(number), data);
    if (status != RESULT_OK) return false;
    for (size_t i = 0; i < states.words.size(); ++i)
        states.words[i] = ctrlaccess::GetU32(data, FAULT_BUS_STATES_WORDS_AT + sizeof(uint32_t) * i);
    for (size_t i = 0; i < states.states.size(); ++i)
        states.states[i] = FaultBusState(ctrlaccess::GetU16(data, FAULT_BUS_STATES_LIGHTS_AT + sizeof(uint16_t) * i));
    return true;
}

// Mode 0 stops a test; modes 1 to 3 blink every light of the first channel that has a
// fault bus and has it switched on, steadily, slowly or fast.
bool CController::TestFaultBus(int32_t mode) {
    // For mode 0 this zeroed record is sent as it is, since a run byte of 0 means stop; no channel
    // is looked for.
    std::array<uint8_t, FAULT_BUS_TEST_SIZE> data{};
    if (mode < 0 || mode > 3) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    if (mode != 0) {
        size_t ch = 0;
        // The bound is tested first, so neither lookup sees an index past the last channel. The
        // switch is taken from savedSettings, not from the block in `settings`.
        while (ch < CONTROLLER_CHANNELS &&
               (!board.channelFaultBus(ch) || savedSettings.U8(SETTINGS_FAULT_BUS_CHANNEL_AT + ch) == 0))
            ++ch;
        if (ch == CONTROLLER_CHANNELS) {
            status = AbsResult(ABS_NOT_SUPPORTED);
            return false;
        }
        // Mode 2 has its own slow pattern, 0x0111, not the 0x0041 of FAULT_BUS_PATTERN_SLOW.
        const uint16_t pattern = mode == 1   ? FAULT_BUS_PATTERN_ON
                                 : mode == 2 ? FAULT_BUS_PATTERN_TEST_SLOW
                                             : FAULT_BUS_PATTERN_FAST;
        data[FAULT_BUS_TEST_RUN_AT] = 1;
        data[FAULT_BUS_TEST_CHANNEL_AT] = static_cast<uint8_t>(ch);
        std::copy(FAULT_BUS_TEST_FIXED.begin(), FAULT_BUS_TEST_FIXED.end(), data.begin() + FAULT_BUS_TEST_FIXED_AT);
        ctrlaccess::PutU16(data, FAULT_BUS_TEST_RATE_AT, FAULT_BUS_RATE);
        // Each u32 holds the pattern twice: mode 3 gives 0x05550555. Eight of them from byte 6 end
        // exactly at the record's 38 bytes.
        for (size_t i = 0; i < FAULT_BUS_TEST_PATTERN_COUNT; ++i)
            ctrlaccess::PutU32(data, FAULT_BUS_TEST_PATTERNS_AT + sizeof(uint32_t) * i,
                               (uint32_t{pattern} << 16) | pattern);
    }
    status = ctrlaccess::WriteEnclosureOp51(static_cast<uint16_t>(number), data);
    return status == RESULT_OK;
}

bool CController::ReadCacheSettings(int32_t set, CacheSettingsRecord& record) {
    if (!ValidCacheSet(set)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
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
    // The limits are asked for with the first 16 bytes of the caller's record, in a copy, so the
    // answer does not overwrite the record.
    std::copy_n(record.bytes.begin(), limits.size(), limits.begin());
    status = ctrlaccess::ReadCacheOp34(controller, limits);
    if (status != RESULT_OK) return false;
    const uint32_t limit = ctrlaccess::GetU32(limits, CACHE_LIMITS_BLOCKS_AT);
    // With a limit of 512, a wish for 1000 blocks becomes 512 and one for 400 stays.
    if (limit != 0 && record.U32(CacheSettingsRecord::kMaxNumBlocksAt) > limit)
        record.SetU32(CacheSettingsRecord::kMaxNumBlocksAt, limit);
    // Both switches come from the controller's present cache mode, whatever the caller put there;
    // SetCacheMode is the way to change them. The caller's record is left holding what was sent.
    record.SetU8(CacheSettingsRecord::kCacheOnAt, cacheOn != 0 ? 1 : 0);
    record.SetU8(CacheSettingsRecord::kDelayedWriteAt, delayedWrite != 0 ? 1 : 0);
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, set));
    // No refresh follows here, unlike after applying or resetting a set.
    status = ctrlaccess::WriteCacheSettings(controller, record.Span());
    return status == RESULT_OK;
}

bool CController::ApplyCacheSettings(int32_t set) {
    CacheSettingsRecord record;
    if (!ReadCacheSettings(set, record)) return false;
    // The parameters just read from `set` are written to set 0, and the applied-set byte keeps
    // where they came from. For set 2 on a RAID controller both numbers carry the offset. An
    // invalid `set` has already failed in ReadCacheSettings.
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, 0));
    record.SetU8(CacheSettingsRecord::kAppliedSetAt, CacheSet(*this, set));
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
    // Only the set number is filled in; the request names the set to reset and brings no
    // parameters.
    record.SetU8(CacheSettingsRecord::kSetAt, CacheSet(*this, set));
    status = ctrlaccess::WriteCacheOp33(static_cast<uint16_t>(number), record.Span());
    if (status != RESULT_OK) return false;
    return Refresh();
}

}  // namespace model
