#pragma once
// The request functions that are not firmware requests of service 5: driver version,
// machine records, controller identity, suspend, driver statistics, configuration change
// notice, lock, and the host drive block reads and writes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/result_code.h"
#include "access/system_records.h"

namespace ctrlaccess {

// Writes the low 16 bits of the driver's version (major in the high byte) to `version`;
// 0 when the request fails.
[[nodiscard]] ResultCode ReadDriverVersion(uint16_t controller, uint16_t& version);

// Operating-system record of the open system (asked of controller 0).
[[nodiscard]] ResultCode ReadOsInfo(OsInfo& info);

// Memory and processors of the open system (asked of controller 0). On entry the low
// byte of `info.processorCount` says how many processor entries to ask for (0 counts as
// 1); on success `info` holds what came back.
[[nodiscard]] ResultCode ReadSystemInfo(SystemInfo& info);

// No transport answers these two; kept for the callers that still ask. The flag is bit 1
// of the one byte of its answer.
inline constexpr unsigned DRIVER_FLAG_SHIFT = 1;
inline constexpr size_t DRIVER_VERSION_TEXT_SIZE = 24;
[[nodiscard]] ResultCode ReadDriverFlag(uint8_t& flag);
[[nodiscard]] ResultCode ReadDriverVersionText(std::span<uint8_t> text);  // DRIVER_VERSION_TEXT_SIZE bytes

// The caller's 17-byte identity record: its first u16 names the controller; on success
// the identity's fields are laid back into record bytes 2-6 and 11-16.
inline constexpr size_t IDENTITY_RECORD_SIZE = 17;
inline constexpr size_t IDENTITY_RECORD_CONTROLLER_AT = 0;    // u16, in
inline constexpr size_t IDENTITY_RECORD_TYPE_CODE_AT = 2;     // identity byte 2
inline constexpr size_t IDENTITY_RECORD_SUBTYPE_AT = 3;       // u16, identity bytes 4-5
inline constexpr size_t IDENTITY_RECORD_PCI_LOCATION_AT = 5;  // u16, identity bytes 0-1
inline constexpr size_t IDENTITY_RECORD_WORDS_AT = 11;        // three u16, identity bytes 10-15
inline constexpr size_t IDENTITY_RECORD_WORD_COUNT = 3;
[[nodiscard]] ResultCode ReadControllerIdentity(std::span<uint8_t> record);

// Suspend (1) or resume (0) host drives; no drives sends nothing. The drives travel as a
// list of u16 drive numbers.
inline constexpr size_t SUSPEND_DRIVE_ENTRY_SIZE = 2;
[[nodiscard]] ResultCode SuspendDriverDrives(uint16_t controller, uint8_t suspend, std::span<const uint16_t> drives);
[[nodiscard]] ResultCode SuspendDriverChannel(uint16_t controller, uint8_t suspend, uint16_t channel);

// The caller's record: byte 0 the selector, selector 1 takes the u16 at byte 4, selector 2
// the three bytes 1-3; the 16 bytes of the answer land from byte 6 (22 bytes in all).
inline constexpr size_t DRIVER_STATISTICS_RECORD_SIZE = 22;
inline constexpr size_t DRIVER_STATISTICS_SELECTOR_AT = 0;
inline constexpr size_t DRIVER_STATISTICS_BYTES_AT = 1;  // selector 2: high, middle, low byte
inline constexpr size_t DRIVER_STATISTICS_WORD_AT = 4;   // selector 1: u16
inline constexpr size_t DRIVER_STATISTICS_ANSWER_AT = 6;
inline constexpr size_t DRIVER_STATISTICS_ANSWER_SIZE = 16;
inline constexpr uint8_t DRIVER_STATISTICS_BY_WORD = 1;
inline constexpr uint8_t DRIVER_STATISTICS_BY_BYTES = 2;
[[nodiscard]] ResultCode ReadDriverStatistics(uint16_t controller, std::span<uint8_t> record);

[[nodiscard]] ResultCode NotifyDriverConfigChange(uint16_t controller, uint16_t a, uint8_t b);

// Lock kind in bits 0-6 of `kind`, bit 7 set to release; the two values travel as
// (b << 16) | a.
[[nodiscard]] ResultCode SetControllerLock(uint16_t controller, uint8_t kind, uint16_t a, uint16_t b);

// The caller's record: u16 controller, u16 host drive, u32 first block, u32 block count,
// then the 512-byte blocks.
inline constexpr size_t BLOCK_RECORD_HEAD_SIZE = 12;
inline constexpr size_t BLOCK_RECORD_CONTROLLER_AT = 0;
inline constexpr size_t BLOCK_RECORD_HOST_DRIVE_AT = 2;
inline constexpr size_t BLOCK_RECORD_FIRST_BLOCK_AT = 4;
inline constexpr size_t BLOCK_RECORD_COUNT_AT = 8;
[[nodiscard]] ResultCode ReadHostDriveBlocks(std::span<uint8_t> record);
[[nodiscard]] ResultCode WriteHostDriveBlocks(std::span<uint8_t> record);

}  // namespace ctrlaccess
