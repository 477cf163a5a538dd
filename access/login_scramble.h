#pragma once
// Login password scrambling of the remote protocol: the password bytes are XORed with a
// stream both ends reproduce from a 16-bit key (the seed XOR SCRAMBLE_KEY_CONSTANT).
// Kind 0 sends the password plain, kind 1 uses the run-time library's linear congruential
// generator, kind 2 RANMAR.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ctrlaccess {

// The run-time library's rand(): state = state * 214013 + 2531011, value bits 16 to 30.
class LinearCongruential {
public:
    explicit LinearCongruential(uint32_t seed) : state_(seed) {}
    uint16_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<uint16_t>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// The seed a client draws from the time: seconds since 1970 modulo 30082.
uint16_t ScrambleSeedFromTime(uint64_t secondsSince1970);
uint16_t ScrambleKeyOfSeed(uint16_t seed);

// XORs `bytes` in place with the stream of `kind` for `key`; scrambling and unscrambling
// are the same operation. False (bytes unchanged) for an unknown kind or, for RANMAR, a
// seed outside 0..30081.
bool ApplyScramble(uint8_t kind, uint16_t key, std::span<uint8_t> bytes);

}  // namespace ctrlaccess
