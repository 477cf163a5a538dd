#pragma once
// Whether a logical drive is still a failed component of an array drive, from the objects of
// the last scan. The consoles ask it right after they have read the configuration again,
// just before a replace: the firmware may have changed the array while their questions were
// open (a hot fix drive taking the failed component's place).

#include <cstdint>

namespace model {

class CController;

// True when logical drive `number` is a component of array drive `arrayNumber` whose entry is
// marked failed; `logicalIndex` is then the drive's index in the controller's logical drives.
bool IsFailedComponent(const CController& c, uint16_t arrayNumber, uint16_t number, int32_t& logicalIndex);

}  // namespace model
