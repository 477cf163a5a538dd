#pragma once
// The parity verify request's commands and the verify states the array record reports.

#include <cstddef>
#include <cstdint>

namespace model::parity_verify {

// Commands of the verify request.
constexpr uint32_t kStart = 0;
constexpr uint32_t kAbort = 2;
constexpr uint32_t kPoll = 3;
// The request's 4 bytes: the command as a u32 at 0 goes in; byte 2 of the answer is the percent.
constexpr size_t kRequestSize = 4;
constexpr size_t kCommandAt = 0;
constexpr size_t kPercentAt = 2;

// Verify states of the array record.
constexpr uint8_t kRunning1 = 1;
constexpr uint8_t kRunning2 = 2;
constexpr uint8_t kFinished = 3;
constexpr uint8_t kStale = 5;

// The progress of a verify that has ended.
constexpr int32_t kPercentDone = 100;

inline bool Runs(uint8_t state) { return state == kRunning1 || state == kRunning2; }

}  // namespace model::parity_verify
