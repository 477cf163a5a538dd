// The Disk commands of the physical window: transfer parameters and initialisation, format,
// surface check and its progress, deinitialisation, lock and unlock. A command that changed a
// disk refreshes its CDevice so the update rules follow at once; the layout waits for the
// view's next refresh.

#include <array>

#include "guiconsole/physical/phys_commands.h"
#include "guiconsole/physical/phys_disk_rules.h"
#include "guiconsole/physical/phys_doc.h"
#include "guiconsole/physical/phys_drive_dlgs.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/progress_dlg.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

// Closing the box in any way other than with Yes counts as No.
bool Ask(const char* key) { return AfxMessageBox(GetMessageText(key), MB_YESNO | MB_ICONQUESTION) == IDYES; }

void Report(const model::CDevice& d) { ReportLibraryError(d.status); }

}  // namespace

// Gives null when nothing is selected or the selected item is not a disk, so each handler tests
// the result before it does anything else.
model::CDevice* CPhysDoc::SelectedDevice() {
    const PhysItem* item = SelectedItem();
    if (!item || item->kind != ITEM_DEVICE) return nullptr;
    return DeviceOf(*item);
}

void CPhysDoc::OnScsiParameters() {
    model::CDevice* d = SelectedDevice();
    if (!d || !SelectedController) return;
    BusyScope busy(*this);
    // The item can be used without a test because SelectedDevice has just found a disk through it.
    CPhysDriveSettingsDlg dialog(SelectedItem()->index);
    if (dialog.DoModal() != IDOK) return;
    // The extra question is put only for a disk whose initialized byte is 0; for others the first
    // test already ends the condition.
    if (devfield::Byte(*d, devfield::kInitializedAt) == 0 && !Ask("M3002")) return;
    DriveSettingsChoice choice;
    choice.rateIndex = dialog.m_rateIndex;
    choice.disconnect = dialog.m_disconnect != 0;
    choice.syncTransfer = dialog.m_syncTransfer != 0;
    choice.readCache = dialog.m_readCache != 0;
    choice.writeCache = dialog.m_writeCache != 0;
    choice.taggedQueues = dialog.m_taggedQueues != 0;
    choice.domainValidation = dialog.m_domainValidation != 0;
    CWaitCursor wait;
    // The input is built from the controller, the disk and the choices together, which is why the
    // handler also needs SelectedController.
    if (!d->SetParameters(ParameterInputOf(*SelectedController, *d, choice))) Report(*d);
}

void CPhysDoc::OnFormatDisk() {
    model::CDevice* d = SelectedDevice();
    if (!d) return;
    BusyScope busy(*this);
    // No does not cancel here; it only formats with the flag at 0. The next question is the one
    // that can stop the command.
    const uint8_t deleteDefects = Ask("M3003") ? 1 : 0;
    if (!Ask("M3004")) return;
    AfxMessageBox(GetMessageText("M2003"), MB_OK | MB_ICONINFORMATION);
    CWaitCursor wait;
    // Returning on failure keeps Refresh for the case where the disk was really formatted.
    if (!d->FormatDisk(deleteDefects)) return Report(*d);
    static_cast<void>(d->Refresh());  // the view shows what the read left; a failure stays in `status`
}

void CPhysDoc::OnCheckSurface() {
    model::CDevice* d = SelectedDevice();
    if (!d) return;
    {
        // Held for the question and the start only. The block ends before OnDiskProgress, so the
        // progress dialog runs without it.
        BusyScope busy(*this);
        if (!Ask("M3004")) return;
        model::SurfaceCheckProgress start;
        start.mode = model::SURFACE_START;
        // Without a started check there is nothing to follow, so a failure returns before the
        // progress dialog opens.
        if (!d->CheckSurface(start)) return Report(*d);
    }
    OnDiskProgress();
}

// Also a menu command of its own, so progress can be shown again without starting another check.
void CPhysDoc::OnDiskProgress() {
    model::CDevice* d = SelectedDevice();
    if (!d) return;
    CProgressDlg dialog;
    dialog.m_mode = 0;
    // The dialog is given the disk's address and not the CDevice pointer.
    dialog.WatchDevice(d->channel, d->targetId, d->lun);
    dialog.DoModal();
    // Zero is reported as success. A failed abort, a cancel and a closed dialog end without a
    // message here, and every other result is reported as a failure.
    switch (dialog.m_result) {
        case 0: AfxMessageBox(GetMessageText("M5004"), MB_OK | MB_ICONINFORMATION); break;
        case PROGRESS_RESULT_ABORT_FAILED:
        case PROGRESS_RESULT_CANCELLED:
        case PROGRESS_RESULT_CLOSED: break;
        default: AfxMessageBox(GetMessageText("M5005"), MB_OK | MB_ICONEXCLAMATION); break;
    }
}

void CPhysDoc::OnDeinitializeDisk() {
    model::CDevice* d = SelectedDevice();
    if (!d) return;
    BusyScope busy(*this);
    // Asked before anything is sent, so No leaves the disk untouched.
    if (!Ask("M3005")) return;
    CWaitCursor wait;
    if (!d->Deinitialize()) Report(*d);
}

void CPhysDoc::OnLockDisk() {
    model::CDevice* d = SelectedDevice();
    if (!d) return;
    BusyScope busy(*this);
    CWaitCursor wait;
    // The order matters: Refresh runs only after a successful lock, and the status reported after
    // a failure is the one Lock left.
    if (!d->Lock()) return Report(*d);
    static_cast<void>(d->Refresh());  // the view shows what the read left; a failure stays in `status`
}

void CPhysDoc::OnUnlockDisk() {
    model::CDevice* d = SelectedDevice();
    if (!d) return;
    BusyScope busy(*this);
    CWaitCursor wait;
    // As with Lock, a failure is reported from the status before any Refresh can change it.
    if (!d->Unlock()) return Report(*d);
    static_cast<void>(d->Refresh());  // the view shows what the read left; a failure stays in `status`
}

void CPhysDoc::MapDiskCommands() {
    // Keeping the handler and the rule in one row means a new disk command cannot be added to the
    // table without deciding when it is enabled.
    struct Entry {
        UINT id;
        void (CPhysDoc::*handler)();
        DiskCommand rule;
    };
    static constexpr Entry kEntries[] = {
        {ID_PHYS_SCSI_PARAMETERS, &CPhysDoc::OnScsiParameters, DiskCommand::ScsiParameters},
        {ID_PHYS_FORMAT_DISK, &CPhysDoc::OnFormatDisk, DiskCommand::Format},
        {ID_PHYS_CHECK_SURFACE, &CPhysDoc::OnCheckSurface, DiskCommand::CheckSurface},
        {ID_PHYS_DEINITIALIZE_DISK, &CPhysDoc::OnDeinitializeDisk, DiskCommand::Deinitialize},
        {ID_PHYS_DISK_PROGRESS, &CPhysDoc::OnDiskProgress, DiskCommand::Progress},
        {ID_PHYS_LOCK_DISK, &CPhysDoc::OnLockDisk, DiskCommand::Lock},
        {ID_PHYS_UNLOCK_DISK, &CPhysDoc::OnUnlockDisk, DiskCommand::Unlock},
    };
    for (const Entry& e : kEntries) {
        // The member pointer is copied into the lambda, which is called long after the loop has
        // ended.
        MapCommand(e.id, [this, h = e.handler] { (this->*h)(); });
        MapUpdate(e.id, [this, rule = e.rule](CCmdUI* ui) {
            // The selection is looked up at each update and not when the rule is registered, so
            // the menu follows the disk selected at that moment.
            model::CDevice* d = SelectedDevice();
            ui->Enable(d && SelectedController && DiskCommandEnabled(rule, *SelectedController, *d));
        });
    }
    MapUpdate(ID_PHYS_HOT_PLUG_REMOVE_DISK, [](CCmdUI* ui) { ui->Enable(false); });
}

}  // namespace guiconsole
