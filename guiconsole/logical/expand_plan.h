#pragma once
// What an array expansion may do and how it runs: the RAID levels offered for an array and
// the number of disks chosen, and the passes the firmware runs to reach the level asked for.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/controller/controller_description.h"

namespace guiconsole {

using model::RAID_FLAG_RAID0;
using model::RAID_FLAG_RAID10;
using model::RAID_FLAG_RAID4;
using model::RAID_FLAG_RAID5;

struct LevelOffer {
    bool raid0 = false;
    bool raid4 = false;
    bool raid5 = false;
    bool raid10 = false;
    bool operator==(const LevelOffer&) const = default;
};

// `mirroredComponents`: every component of the array is a RAID-1 drive (also when it has none).
LevelOffer OfferedLevels(uint8_t raidFlags, int32_t arrayLevel, bool mirroredComponents, size_t selectedDisks);
// The level checked first: RAID-5, RAID-4, RAID-0, RAID-10 in that order; -1 when none is offered.
int32_t FirstOfferedLevel(const LevelOffer& offer);

// The capacity of one component of an array: what its data components share (a RAID-5
// array's data count includes the parity share). A record without data components counts
// one, so nothing divides by zero.
uint32_t ComponentCapacity(int32_t level, uint32_t dataCount, uint32_t capacity);

struct ExpandPass {
    int32_t level = 0;
    bool dropFirstDisk = false;  // the first selected drive joined in the pass before
};

// From RAID-0 the firmware reaches RAID-4 with one new disk (the parity drive) at a time and
// RAID-5 only through RAID-4; RAID-5 reaches RAID-0 through RAID-4.
std::vector<ExpandPass> PlanExpandPasses(int32_t currentLevel, int32_t requestedLevel, size_t disks);

}  // namespace guiconsole
