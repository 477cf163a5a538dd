#pragma once
// Marsaglia and Zaman's universal random number generator (RANMAR) in its published form:
// `rmarin` seeds, `ranmar` draws uniform doubles in [0, 1). Each login owns its own
// generator, so concurrent logins never share or interleave a stream.

#include <array>
#include <cstdint>
#include <span>

namespace ctrlaccess {

inline constexpr int RANMAR_MAX_IJ = 31328;
inline constexpr int RANMAR_MAX_KL = 30081;

struct RanmarState {
    std::array<double, 98> u{};  // the lag table, entries 1 to 97
    double c = 0;
    double cd = 0;
    double cm = 0;
    int i97 = 0;
    int j97 = 0;
    bool initialised = false;
};

// Out-of-range seeds write the published messages to standard error and end the process
// with exit code 1; callers check the range first (RanmarSeedsValid).
void rmarin(RanmarState& state, int ij, int kl);
// Before any rmarin: the published message and exit code 2.
void ranmar(RanmarState& state, std::span<double> out);

constexpr bool RanmarSeedsValid(int ij, int kl) {
    return ij >= 0 && ij <= RANMAR_MAX_IJ && kl >= 0 && kl <= RANMAR_MAX_KL;
}

}  // namespace ctrlaccess
