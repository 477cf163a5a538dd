#pragma once
// The pairing of single drives into RAID-1 drives for a RAID-10 array: drives are sorted
// into buckets by the channel of their first disk, and each pair takes its first drive from
// the fullest bucket and its partner from the fullest other one, so that as many pairs as
// possible span two channels.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "access/result_code.h"

namespace model {

inline constexpr int32_t PAIRING_MAX_CHANNEL = 20;

struct PairingDrive {
    int32_t index = 0;    // logical index
    int32_t channel = 0;  // channel of its first disk
};

struct Pairing {
    ctrlaccess::ResultCode status = 0;
    std::vector<std::pair<int32_t, int32_t>> pairs;  // logical indices, in pair order
    bool channelRedundant = true;                    // every pair spans two channels
};

// Pairs `drives`; the pair holding `first` (a logical index, -1 none) comes first. An odd
// number of drives or a channel above PAIRING_MAX_CHANNEL gives ABS_INVALID_PARAMETER.
Pairing PairForMirrors(std::span<const PairingDrive> drives, int32_t first);

}  // namespace model
