#include "guiconsole/log_drive_change.h"

#include "guiconsole/config_rescan.h"
#include "guiconsole/library_error.h"
#include "guiconsole/message_table.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {

bool AskQuestion(const char* key) { return AfxMessageBox(GetMessageText(key), MB_YESNO | MB_ICONQUESTION) == IDYES; }

bool RunDriveChange(model::CController& c, DriveChangeOptions options, const std::function<bool()>& change) {
    (void)c.BeginConfigChange();  // not every firmware takes the notice
    CWaitCursor wait;
    if (!c.EnterMaintenanceMode(options.maintenanceDrive)) {
        ReportLibraryError(c.status);
        (void)c.EndConfigChange();
        return false;
    }
    bool ok = change();
    // Maintenance mode is left whatever happened; its failure is news only after a success.
    if (!c.LeaveMaintenanceMode(options.maintenanceDrive) && ok) {
        ReportLibraryError(c.status);
        ok = false;
    }
    const bool rescanned = c.Rescan();
    if (!rescanned && ok && options.reportRescan) ReportLibraryError(c.status);
    (void)c.EndConfigChange();
    RebuildConfigurationDocuments();
    return true;
}

}  // namespace guiconsole
