/*
 * Brackets a drive change with a configuration change notice and maintenance mode, then rescans
 * and rebuilds the open documents. RunDriveChange is the full bracket and uses RunInMaintenance
 * for the inner part, whose result tells it whether a rescan is due.
 */
#include "guiconsole/logical/log_drive_change.h"

#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/maintenance_refusal.h"
#include "guiconsole/shared/message_table.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {

bool AskQuestion(const char* key) { return AfxMessageBox(GetMessageText(key), MB_YESNO | MB_ICONQUESTION) == IDYES; }

MaintenanceRun RunInMaintenance(model::CController& c, int32_t drive, const std::function<bool()>& change) {
    if (!c.EnterMaintenanceMode(drive)) {
        ReportMaintenanceRefusal(c);
        return MaintenanceRun::NotEntered;
    }
    bool ok = change();
    // Leaving comes first in the condition, so it is attempted even after a failed change; testing
    // ok first would skip it.
    if (!c.LeaveMaintenanceMode(drive) && ok) {
        ReportLibraryError(c.status);
        ok = false;
    }
    return ok ? MaintenanceRun::Done : MaintenanceRun::Failed;
}

bool RunDriveChange(model::CController& c, DriveChangeOptions options, const std::function<bool()>& change) {
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    CWaitCursor wait;
    const MaintenanceRun run = RunInMaintenance(c, options.maintenanceDrive, change);
    if (run == MaintenanceRun::NotEntered) {
        static_cast<void>(c.EndConfigChange());
        return false;
    }
    const bool ok = run == MaintenanceRun::Done;
    // The rescan also follows a failed change, which may have altered part of the configuration.
    const bool rescanned = c.Rescan();
    if (!rescanned && ok && options.reportRescan) ReportLibraryError(c.status);
    static_cast<void>(c.EndConfigChange());
    RebuildConfigurationDocuments();
    // True means the change was run, not that it succeeded.
    return true;
}

}  // namespace guiconsole
