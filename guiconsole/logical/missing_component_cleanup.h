#pragma once
// A RAID-1 drive with missing members takes no other change: the commands that add, remove or
// replace its members first clean it of them, with the user's consent.

#include <cstdint>

#include "model/controller/controller.h"
#include "model/drives/mirror_drive.h"

namespace guiconsole {

enum class CleanupResult {
    NothingMissing,  // nothing asked, nothing changed
    Declined,        // the user said No
    Failed,          // a step failed and was reported
    Cleaned,         // the missing members are gone and the controller was rescanned
};

// Whether the calling command goes on after the clean-up.
constexpr bool Proceeds(CleanupResult r) { return r == CleanupResult::NothingMissing || r == CleanupResult::Cleaned; }

// When `mirror` (a RAID-1 drive of `c`, the selected controller) has missing members: asks
// M3031, then removes them inside a configuration change and maintenance mode for
// `maintenanceDrive` (-1: the whole configuration), reporting the first failure with the
// failing object's status. Once the removal was tried, maintenance mode is left, the change
// ended and the controller rescanned (the open configuration documents rebuilt), also after a
// failure: `mirror` then no longer refers into the controller's arrays and must be looked up
// again by number.
CleanupResult RemoveMissingComponents(model::CController& c, model::CMirrorDrive& mirror, int32_t maintenanceDrive);

}  // namespace guiconsole
