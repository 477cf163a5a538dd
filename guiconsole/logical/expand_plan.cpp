/*
 * Works out from plain values, without access to a controller, which levels an expansion may offer
 * and which passes lead to the chosen one.
 */
#include "guiconsole/logical/expand_plan.h"

#include <algorithm>

namespace guiconsole {

uint32_t ComponentCapacity(int32_t level, uint32_t dataCount, uint32_t capacity) {
    // With 4 data components and a capacity of 3000, RAID-5 gives 3000 / 3 = 1000 and RAID-4 gives
    // 3000 / 4 = 750.
    const uint32_t parts = level == 5 && dataCount > 0 ? dataCount - 1 : dataCount;
    return capacity / std::max<uint32_t>(parts, 1);
}

LevelOffer OfferedLevels(uint8_t raidFlags, int32_t arrayLevel, bool mirroredComponents, size_t selectedDisks) {
    const bool r0 = (raidFlags & RAID_FLAG_RAID0) != 0;
    const bool r4 = (raidFlags & RAID_FLAG_RAID4) != 0;
    const bool r5 = (raidFlags & RAID_FLAG_RAID5) != 0;
    const bool r10 = (raidFlags & RAID_FLAG_RAID10) != 0;
    const bool none = selectedDisks == 0;
    LevelOffer offer;
    // With no disk selected only a change to another level is offered; with disks, the array may
    // also keep its RAID-4 or RAID-5 level. An unlisted array level is offered nothing.
    switch (arrayLevel) {
        case 4: offer = none ? LevelOffer{r0, false, r5, false} : LevelOffer{false, r4, r5, false}; break;
        case 5: offer = none ? LevelOffer{r0, r4, false, false} : LevelOffer{false, r4, r5, false}; break;
        case 10: offer = none ? LevelOffer{r0, false, false, false} : LevelOffer{}; break;
        case 0:
            if (!none) offer = LevelOffer{false, r4, r5, false};
            else if (mirroredComponents) offer = LevelOffer{false, false, false, r10};
            break;
        default: break;
    }
    return offer;
}

int32_t FirstOfferedLevel(const LevelOffer& offer) {
    if (offer.raid5) return 5;
    if (offer.raid4) return 4;
    if (offer.raid0) return 0;
    if (offer.raid10) return 10;
    return -1;
}

std::vector<ExpandPass> PlanExpandPasses(int32_t currentLevel, int32_t requestedLevel, size_t disks) {
    // Three disks for RAID-4 make two passes, the second without the first disk. A single disk
    // falls through to the one plain pass at the end.
    if (currentLevel == 0 && requestedLevel == 4 && disks > 1) return {{4, false}, {4, true}};
    if (currentLevel == 0 && requestedLevel == 5) return {{4, false}, {5, true}};
    if (currentLevel == 5 && requestedLevel == 0) return {{4, false}, {0, false}};
    return {{requestedLevel, false}};
}

}  // namespace guiconsole
