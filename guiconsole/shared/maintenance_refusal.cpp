/*
 * Explains a refusal in up to two message boxes, shown one after the other.
 */
#include "guiconsole/shared/maintenance_refusal.h"

#include <string>

#include "guiconsole/shared/library_error.h"
#include "model/controller/controller.h"
#include "model/controller/maintenance_hold.h"
#include "platform/gui/message_box.h"

namespace guiconsole {

void ReportMaintenanceRefusal(const model::CController& c) {
    ReportLibraryError(c.status);
    // An empty notice means no second box, whatever the status reported above.
    if (const std::string notice = model::MaintenanceHoldNotice(c); !notice.empty())
        AfxMessageBox(notice, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace guiconsole
