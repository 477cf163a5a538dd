#pragma once
// The classification of a controller's redundant drives for the repair: what is building,
// failed, rebuilding, in error, and which private hot fix drives are missing.

#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

struct RepairEntry {
    enum class Kind { Array = 0, Mirror = 1, MissingHotFix = 2 };
    Kind kind = Kind::Array;
    int number = -1;         // the array's or the RAID-1 drive's number
    int logicalNumber = -1;  // the missing hot fix drive's number
};

struct RepairLists {
    std::vector<RepairEntry> build, fail, rebuild, error, missingHotFix;
    void Clear() { build.clear(), fail.clear(), rebuild.clear(), error.clear(), missingHotFix.clear(); }
};

// Empties `lists` and fills them from the controller's drives. Every array state the lists
// know no other name for counts as an error, so that no broken array passes as sound.
bool ClassifyArrays(const model::CController& c, RepairLists& lists);

// A member of the RAID-1 drive is missing or failed.
bool HasFailedMember(const model::CController& c, const model::CMirrorDrive& m);

}  // namespace textconsole::screens
