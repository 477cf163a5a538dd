#pragma once
// Whether a logical drive is still a failed component of an array drive, from the objects of
// the last scan. The consoles ask it right after they have read the configuration again,
// just before a replace: the firmware may have changed the array while their questions were
// open (a hot fix drive taking the failed component's place).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace model {

class CController;

// True when logical drive `number` is a component of array drive `arrayNumber` whose entry is
// marked failed; `logicalIndex` is then the drive's index in the controller's logical drives.
bool IsFailedComponent(const CController& c, uint16_t arrayNumber, uint16_t number, int32_t& logicalIndex);

// The numbers of the pool hot fix drives of the last scan; kept before a scan, so that
// HotFixTookAPlace can tell afterwards what the firmware did.
std::vector<uint16_t> PoolHotFixNumbers(const CController& c);

// True when one of `hotFixes` (pool hot fix drives of an earlier scan) is now a component of
// an array drive: the firmware let it take a failed component's place.
bool HotFixTookAPlace(const CController& c, std::span<const uint16_t> hotFixes);

// Whether a hot fix drive's takeover of the failed component of parity array `arrayNumber` is
// due: the firmware lets one take a failed component's place a while after the failure, holding
// the rebuild onto it meanwhile (its rebuild progress answers a percent while the array is still
// failed), and until it has, it refuses every other change of the array. nullopt when none is
// due; else the index in the controller's logical drives of the hot fix drive that fits (a
// working private hot fix drive of the array, else, with the array's pool access on, a working
// pool hot fix drive as large as its smallest working component), -1 when none can be told.
std::optional<int32_t> DueHotFixTakeover(const CController& c, uint16_t arrayNumber);

}  // namespace model
