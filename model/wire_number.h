#pragma once
// The wire form of a controller, drive or device number: the 16-bit field of a request.

#include <cstdint>

namespace model {

inline uint16_t WireNumber(int32_t value) { return static_cast<uint16_t>(value); }

}  // namespace model
