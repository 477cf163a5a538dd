#include "guiconsole/logical/missing_component_cleanup.h"

#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/maintenance_refusal.h"
#include "guiconsole/shared/message_table.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

// Reports the first failure of a sequence of steps only.
class FirstFailure {
public:
    void Step(bool ok, ctrlaccess::ResultCode status) {
        if (ok || failed_) return;
        failed_ = true;
        ReportLibraryError(status);
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

}  // namespace

CleanupResult RemoveMissingComponents(model::CController& c, model::CMirrorDrive& mirror, int32_t maintenanceDrive) {
    if (mirror.missingCount == 0) return CleanupResult::NothingMissing;
    if (AfxMessageBox(GetMessageText("M3031"), MB_YESNO | MB_ICONQUESTION) != IDYES) return CleanupResult::Declined;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    if (!c.EnterMaintenanceMode(maintenanceDrive)) {
        ReportMaintenanceRefusal(c);
        static_cast<void>(c.EndConfigChange());
        return CleanupResult::Failed;
    }
    FirstFailure steps;
    {
        CWaitCursor wait;
        // Each status is read once its step has run.
        const bool removed = mirror.RemoveFailedComponents(false);
        steps.Step(removed, mirror.status);
        const bool left = c.LeaveMaintenanceMode(maintenanceDrive);
        steps.Step(left, c.status);
        static_cast<void>(c.EndConfigChange());
        // Members may be gone even when a step failed: the arrays are read again either way.
        const bool rescanned = c.Rescan();
        RebuildConfigurationDocuments();
        steps.Step(rescanned, c.status);
    }
    return steps.Failed() ? CleanupResult::Failed : CleanupResult::Cleaned;
}

}  // namespace guiconsole
