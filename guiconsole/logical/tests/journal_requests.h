#pragma once
// Sub-opcodes of the firmware requests that several command tests look for in the simulator's
// journal, and the refusal status they inject.

#include <cstdint>

namespace guiconsole::testing {

inline constexpr uint32_t kBuildDrive = 0x0E;
inline constexpr uint32_t kWriteParameters = 0x20000002;
inline constexpr uint32_t kWriteHostList = 0x10010003;
inline constexpr uint32_t kBeginChange = 0x20026, kEndChange = 0x20027, kEnterMaintenance = 0x72,
                          kLeaveMaintenance = 0x73, kRemoveFailedMembers = 0x9;
// The drive count: the configuration scan's first read, which no command sends.
inline constexpr uint32_t kReadDriveCount = 0x01;
// The device state a failed initialisation leaves.
inline constexpr uint16_t kFailed = 0x0F;
// Another refusal, told apart from kFailed by its text.
inline constexpr uint16_t kReadRefused = 0x0E;

}  // namespace guiconsole::testing
