/*
 * Pairs drives greedily from one queue of logical indices per channel. PairForMirrors fills the
 * queues, draws pairs until Fullest finds them empty, and then brings the pair holding the
 * requested drive to the front.
 */
#include "model/drives/mirror_pairing.h"

#include <algorithm>
#include <array>
#include <deque>

#include "model/abs_codes.h"

namespace model {

namespace {

using Buckets = std::array<std::deque<int32_t>, PAIRING_MAX_CHANNEL + 1>;

// The fullest bucket other than `except` (-1: any); the lowest channel among equals; -1
// when all are empty.
int32_t Fullest(const Buckets& buckets, int32_t except) {
    int32_t best = -1;
    for (int32_t c = 0; c <= PAIRING_MAX_CHANNEL; ++c) {
        if (c == except || buckets[static_cast<size_t>(c)].empty()) continue;
        if (best < 0 || buckets[static_cast<size_t>(c)].size() > buckets[static_cast<size_t>(best)].size()) best = c;
    }
    return best;
}

int32_t Take(Buckets& buckets, int32_t channel) {
    auto& bucket = buckets[static_cast<size_t>(channel)];
    // The bucket must not be empty; callers pass a channel from Fullest or test the bucket first.
    const int32_t index = bucket.front();
    bucket.pop_front();
    return index;
}

}  // namespace

Pairing PairForMirrors(std::span<const PairingDrive> drives, int32_t first) {
    Pairing result;
    Buckets buckets;
    for (const PairingDrive& d : drives) {
        if (d.channel < 0 || d.channel > PAIRING_MAX_CHANNEL) {
            result.status = AbsResult(ABS_INVALID_PARAMETER);
            return result;
        }
        buckets[static_cast<size_t>(d.channel)].push_back(d.index);
    }
    for (int32_t channel = Fullest(buckets, -1); channel >= 0; channel = Fullest(buckets, -1)) {
        const int32_t a = Take(buckets, channel);
        // Asked after the first drive was taken. With three drives on channel 0 and one on channel
        // 1, the first pair spans both channels and the second has to use channel 0 twice, which
        // clears `channelRedundant`.
        int32_t partner = Fullest(buckets, channel);
        if (partner < 0) {
            // Only this channel has drives left: the pair cannot span two.
            if (buckets[static_cast<size_t>(channel)].empty()) {
                result.status = AbsResult(ABS_INVALID_PARAMETER);
                result.pairs.clear();
                return result;
            }
            partner = channel;
            result.channelRedundant = false;
        }
        result.pairs.emplace_back(a, Take(buckets, partner));
    }
    const auto holding = std::find_if(result.pairs.begin(), result.pairs.end(),
                                      [&](const auto& p) { return p.first == first || p.second == first; });
    // Moves that pair to the front and shifts the earlier ones back by one, keeping their order:
    // A, B, C with C holding `first` becomes C, A, B.
    if (holding != result.pairs.end()) std::rotate(result.pairs.begin(), holding, holding + 1);
    return result;
}

}  // namespace model
