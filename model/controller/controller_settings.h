#pragma once
// The controller settings: the consoles' settings record to and from the controller's
// settings block, cluster channels, the fault bus, the advanced cache parameter sets, the
// cache mode and non-build mode. The conversions are free functions so that the byte rules
// can be checked on their own (settings_conversion.cpp); the operations are members of
// CController (controller_settings.cpp).

#include <array>
#include <cstdint>

#include "access/firmware_requests.h"
#include "model/controller/channel_record.h"
#include "model/controller/controller_records.h"
#include "model/controller/firmware_builds.h"
#include "model/controller/settings_block.h"
#include "model/controller/settings_record.h"

namespace model {

// The firmware status of a store that needs the flash area prepared first.
inline constexpr uint16_t SETTINGS_STATUS_PREPARE_FLASH = 0xFFF4;

inline constexpr uint16_t FAULT_BUS_RATE = 250;

// Fault bus state words and what they are called.
inline constexpr uint16_t FAULT_BUS_PATTERN_ON = 0x0FFF;
inline constexpr uint16_t FAULT_BUS_PATTERN_SLOW = 0x0041;
inline constexpr uint16_t FAULT_BUS_PATTERN_FAST = 0x0555;
inline constexpr uint16_t FAULT_BUS_PATTERN_TEST_SLOW = 0x0111;
inline constexpr size_t FAULT_BUS_STATES_SIZE = 46;
inline constexpr size_t FAULT_BUS_TEST_SIZE = 38;
// Fault bus states record: the channel goes in at byte 0; four words come back from byte 0,
// and a u16 state a light from byte 14.
inline constexpr size_t FAULT_BUS_STATES_CHANNEL_AT = 0;
inline constexpr size_t FAULT_BUS_STATES_WORDS_AT = 0;
inline constexpr size_t FAULT_BUS_STATES_LIGHTS_AT = 14;
// Fault bus test request: byte 0 1 runs a test and 0 stops it, then the channel, two fixed
// bytes (16 and 10), the u16 rate and eight u32 of the pattern.
inline constexpr size_t FAULT_BUS_TEST_RUN_AT = 0;
inline constexpr size_t FAULT_BUS_TEST_CHANNEL_AT = 1;
inline constexpr size_t FAULT_BUS_TEST_FIXED_AT = 2;
inline constexpr std::array<uint8_t, 2> FAULT_BUS_TEST_FIXED = {16, 10};
inline constexpr size_t FAULT_BUS_TEST_RATE_AT = 4;
inline constexpr size_t FAULT_BUS_TEST_PATTERNS_AT = 6;
inline constexpr size_t FAULT_BUS_TEST_PATTERN_COUNT = 8;
// The first word of the cache limits record: the most cache blocks the memory takes, 0 none.
inline constexpr size_t CACHE_LIMITS_BLOCKS_AT = 0;

inline constexpr size_t CACHE_LIMITS_SIZE = 16;

// The option record of the non-build mode.
inline constexpr size_t OPTION_RECORD_SIZE = ctrlaccess::CONTROLLER_OPTION_RECORD_SIZE;
inline constexpr size_t OPTION_WORD_AT = ctrlaccess::CONTROLLER_OPTION_WORD_AT;  // u32
inline constexpr uint32_t OPTION_NON_BUILD_MODE = 1;                             // the option word naming it
inline constexpr size_t OPTION_MODE_AT = ctrlaccess::CONTROLLER_OPTION_MODE_AT;  // 0 read, 1 set
inline constexpr size_t OPTION_VALUE_AT = ctrlaccess::CONTROLLER_OPTION_VALUE_AT;

// The record the consoles see of `block`. A channel's termination reads as unknown when the
// controller marks it as not valid; the valid byte is the controller's.
void SettingsToRecord(const SettingsBlock& block, int32_t channelCount, SettingsRecord& record);
// `record` written into `block` as SetSettings writes it. A channel whose termination
// reads as unknown keeps the block's termination and valid byte.
void RecordToSettings(const SettingsRecord& record, int32_t channelCount, uint32_t firmwareBuild, SettingsBlock& block);
// Only the option count and option bytes.
void AdvancedRecordToSettings(const SettingsRecord& record, SettingsBlock& block);
void ApplyClusterChannels(const std::array<bool, CONTROLLER_CHANNELS>& clustered, SettingsBlock& block);
void ApplyFaultBusSettings(const FaultBusOptions& options, const std::array<uint16_t, 7>& patterns,
                           SettingsBlock& block);
// 1, 2, 3 or 0 for the known patterns; any other word as it is.
uint16_t FaultBusState(uint16_t word);

}  // namespace model
