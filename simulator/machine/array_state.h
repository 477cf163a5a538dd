#pragma once
// What an array drive's firmware keeps beside its configuration: the parity verify state,
// the flags of its record (patched, parity error), the parity errors its disks hold and the
// share of its components' room it uses. The work itself runs as background jobs
// (array_background.h); this is only the state that outlives them.

#include <cstdint>

namespace sim {

// Verify state byte of the array record.
inline constexpr uint8_t VerifyNone = 0;
inline constexpr uint8_t VerifyRunning = 2;
inline constexpr uint8_t VerifyFinished = 3;

// Flag bits of the array record the state keeps (expanding and the second build progress
// form follow from the running jobs; expanding is kept, with no phase, for an expansion a
// failure stopped).
inline constexpr uint8_t ArrayFlagPatched = 0x01;
inline constexpr uint8_t ArrayFlagParityError = 0x08;
inline constexpr uint8_t ArrayFlagExpanding = 0x10;
inline constexpr uint8_t ArrayFlagSecondProgress = 0x20;

struct ArrayState {
    uint8_t verifyState = VerifyNone;
    uint8_t flags = 0;              // ArrayFlagPatched, ArrayFlagParityError, ArrayFlagExpanding (stopped)
    uint32_t parityFaults = 0;      // parity errors on the disks: the next verify finds them
    uint32_t parityErrors = 0;      // what the last verify found
    uint32_t sizeLimit = 0;         // sectors the array uses; 0: all its components give
    uint8_t newHostDrive = 0xFF;    // host drive an expansion creates over the added room; 0xFF none
    bool buildAfterExpand = false;  // the running expansion gave the array parity: a build follows

    bool operator==(const ArrayState&) const = default;
};

}  // namespace sim
