/*
 * Derives the 16-bit seed and key for login scrambling and XORs password bytes with the generator
 * stream that the key selects, so applying the same kind and key twice restores the bytes.
 */
#include "access/login_scramble.h"

#include "access/ranmar.h"
#include "access/remote_packet.h"

namespace ctrlaccess {

uint16_t ScrambleSeedFromTime(uint64_t secondsSince1970) {
    return static_cast<uint16_t>(secondsSince1970 % (RANMAR_MAX_KL + 1));
}

uint16_t ScrambleKeyOfSeed(uint16_t seed) { return static_cast<uint16_t>(seed ^ SCRAMBLE_KEY_CONSTANT); }

bool ApplyScramble(uint8_t kind, uint16_t key, std::span<uint8_t> bytes) {
    // XOR with the same constant undoes ScrambleKeyOfSeed and gives the seed back.
    const uint16_t seed = static_cast<uint16_t>(key ^ SCRAMBLE_KEY_CONSTANT);
    switch (kind) {
        case SCRAMBLE_PLAIN: return true;
        case SCRAMBLE_LCG: {
            LinearCongruential lcg(seed);
            for (uint8_t& b : bytes) b ^= static_cast<uint8_t>(lcg.Next());
            return true;
        }
        case SCRAMBLE_RANMAR: {
            // The seed is checked before the empty case, so a bad seed fails even without bytes.
            if (!RanmarSeedsValid(0, seed)) return false;
            if (bytes.empty()) return true;
            RanmarState state;
            rmarin(state, 0, seed);
            std::vector<double> stream(bytes.size());
            ranmar(state, stream);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] ^= static_cast<uint8_t>(static_cast<int>(stream[i] * 32767.0));
            return true;
        }
        default: return false;
    }
}

}  // namespace ctrlaccess
