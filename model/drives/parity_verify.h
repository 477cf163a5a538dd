#pragma once
// The parity verify request's commands and the verify states the array record reports.

#include <cstdint>

namespace model::parity_verify {

// Commands of the verify request.
constexpr uint32_t kStart = 0;
constexpr uint32_t kAbort = 2;
constexpr uint32_t kPoll = 3;

// Verify states of the array record.
constexpr uint8_t kRunning1 = 1;
constexpr uint8_t kRunning2 = 2;
constexpr uint8_t kFinished = 3;
constexpr uint8_t kStale = 5;

// The progress of a verify that has ended.
constexpr int32_t kPercentDone = 100;

inline bool Runs(uint8_t state) { return state == kRunning1 || state == kRunning2; }

}  // namespace model::parity_verify
