// Maintenance mode around a change of one logical, RAID-1 or array drive.

#include <string>

#include "model/controller/maintenance_hold.h"
#include "textconsole/library_error.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {

void ShowMaintenanceRefusal(const model::CController& c) {
    // A session that may only read is told so, as for every other change it asks for.
    if (IsReadOnlyRefusal(c.status)) {
        ShowLibraryError(c.status);
        return;
    }
    ShowMessage(GetMessageText("M5042"), true);
    if (const std::string notice = model::MaintenanceHoldNotice(c); !notice.empty()) ShowMessage(notice, true);
}

namespace {

bool Enter(model::CController& c, int drive) {
    if (c.EnterMaintenanceMode(drive)) return true;
    ShowMaintenanceRefusal(c);
    return false;
}

int MirrorDriveNumber(const model::CController& c, const model::CMirrorDrive& m, bool whole) {
    if (whole) return -1;
    return FirstHostNumber(c, m.hostDrives);
}

int ArrayDriveNumber(const model::CController& c, const model::CArrayDrive& a, bool whole) {
    return whole ? -1 : FirstHostNumber(c, a.hostDrives);
}

}  // namespace

bool EnterLogicalDriveMaintenance(model::CController& c, int number, bool whole) {
    return Enter(c, whole ? -1 : number);
}
bool LeaveLogicalDriveMaintenance(model::CController& c, int number, bool whole) {
    return c.LeaveMaintenanceMode(whole ? -1 : number);
}

bool EnterMirrorDriveMaintenance(model::CController& c, const model::CMirrorDrive& m, bool whole) {
    return Enter(c, MirrorDriveNumber(c, m, whole));
}
bool LeaveMirrorDriveMaintenance(model::CController& c, const model::CMirrorDrive& m, bool whole) {
    return c.LeaveMaintenanceMode(MirrorDriveNumber(c, m, whole));
}

bool EnterArrayDriveMaintenance(model::CController& c, const model::CArrayDrive& a, bool whole) {
    const int drive = ArrayDriveNumber(c, a, whole);
    // An array without host drives holds nothing the driver could be using.
    if (!whole && drive < 0) return true;
    if (c.EnterMaintenanceMode(drive)) return true;
    static_cast<void>(c.LeaveMaintenanceMode(-1));  // the lock is released whatever the leave answers
    if (c.EnterMaintenanceMode(drive)) return true;
    ShowMaintenanceRefusal(c);
    return false;
}
bool LeaveArrayDriveMaintenance(model::CController& c, const model::CArrayDrive& a, bool whole) {
    const int drive = ArrayDriveNumber(c, a, whole);
    if (!whole && drive < 0) return true;
    return c.LeaveMaintenanceMode(drive);
}

}  // namespace textconsole::screens
