#pragma once
// The bracket of the logical window's drive changes: a configuration change and, inside it,
// maintenance mode for one drive number; afterwards maintenance mode is left, the selected
// controller rescanned, the change ended and the open configuration documents rebuilt.

#include <cstdint>
#include <functional>

#include "model/controller/controller.h"

namespace guiconsole {

// Yes/No question of the catalogue with the question icon; true for Yes.
bool AskQuestion(const char* key);

struct DriveChangeOptions {
    int32_t maintenanceDrive = -1;
    bool reportRescan = false;  // a failed rescan is reported (when nothing else was)
};

enum class MaintenanceRun { NotEntered, Failed, Done };

// Runs `change` (false once it has reported a failure) inside maintenance mode for `drive`
// (-1: the whole controller). A failure to enter it is reported and nothing runs; maintenance
// mode is left whatever happened, and a failure to leave it is news only after a success.
MaintenanceRun RunInMaintenance(model::CController& c, int32_t drive, const std::function<bool()>& change);

// Runs `change` (false once it has reported a failure) inside the bracket. False, with the
// controller's failure reported, when maintenance mode could not be entered: then nothing ran,
// nothing is rescanned and the change is ended at once.
bool RunDriveChange(model::CController& c, DriveChangeOptions options, const std::function<bool()>& change);

}  // namespace guiconsole
