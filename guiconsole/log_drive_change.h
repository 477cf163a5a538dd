#pragma once
// The bracket of the logical window's drive changes: a configuration change and, inside it,
// maintenance mode for one drive number; afterwards maintenance mode is left, the selected
// controller rescanned, the change ended and the open configuration documents rebuilt.

#include <cstdint>
#include <functional>

#include "model/controller.h"

namespace guiconsole {

// Yes/No question of the catalogue with the question icon; true for Yes.
bool AskQuestion(const char* key);

struct DriveChangeOptions {
    int32_t maintenanceDrive = -1;
    bool reportRescan = false;  // a failed rescan is reported (when nothing else was)
};

// Runs `change` (false once it has reported a failure) inside the bracket. False, with the
// controller's failure reported, when maintenance mode could not be entered: then nothing ran,
// nothing is rescanned and the change is ended at once.
bool RunDriveChange(model::CController& c, DriveChangeOptions options, const std::function<bool()>& change);

}  // namespace guiconsole
