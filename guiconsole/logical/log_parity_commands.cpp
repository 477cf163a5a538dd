// Parity verify, parity recalculation and the progress of the operation running on an
// array or RAID-1 drive. The document stays busy while the progress dialog is open: a
// refresh meanwhile would rescan and replace the drive objects under the command.

#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/progress_dlg.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

// Compared with the operation the progress dialog reports, to tell a verify from the other array
// operations.
constexpr int32_t kParityVerifyOperation = 0;
// These two share the dialog's result value with PROGRESS_RESULT_CANCELLED.
constexpr int32_t kVerifyParityOk = 3;
constexpr int32_t kVerifyParityError = 4;

// Fields other than the mode keep their defaults. Callers build a new record for each request,
// since the calls take it by non-const reference.
model::ProgressRecord Record(int32_t mode) {
    model::ProgressRecord record;
    record.mode = mode;
    return record;
}

bool VerifyRuns(model::CArrayDrive& a) {
    // Poll mode only asks about a verify; starting one takes PROGRESS_START, as in OnParityVerify.
    model::ProgressRecord poll = Record(model::PROGRESS_POLL);
    return a.ParityVerify(poll);
}

// Whether any background operation runs on the array, in the order the dialog looks.
bool ArrayOperationRuns(model::CArrayDrive& a) {
    // The four methods share one signature, so a table of member pointers can drive the loop. The
    // first that answers true ends it, and the later ones are not polled.
    bool (model::CArrayDrive::*const polls[])(model::ProgressRecord&) = {
        &model::CArrayDrive::ParityVerify, &model::CArrayDrive::Expand, &model::CArrayDrive::BuildProgress,
        &model::CArrayDrive::RebuildProgress};
    for (auto poll : polls) {
        model::ProgressRecord record = Record(model::PROGRESS_POLL);
        if ((a.*poll)(record)) return true;
    }
    return false;
}

bool MirrorBuilds(model::CMirrorDrive& m) {
    // BuildProgress needs somewhere to put its figures, but only its return value matters here.
    int32_t percent = 0, state = 0, reserved = 0;
    return m.BuildProgress(model::PROGRESS_POLL, percent, state, reserved);
}

void ShowVerifyResult(int32_t result) {
    switch (result) {
        case kVerifyParityOk: AfxMessageBox(GetMessageText("M5009"), MB_OK | MB_ICONINFORMATION); break;
        case kVerifyParityError: AfxMessageBox(GetMessageText("M5010"), MB_OK | MB_ICONEXCLAMATION); break;
        case PROGRESS_RESULT_CANCELLED: AfxMessageBox(GetMessageText("M5011"), MB_OK | MB_ICONEXCLAMATION); break;
        // Any other result closes without a message.
        default: break;
    }
}

}  // namespace

// Shows the progress dialog for the selected array or RAID-1 drive and, after a parity verify, its
// outcome. Callers hold the busy flag for the whole call.
void CLogDoc::RunArrayProgress() {
    const LogItem* node = SelectedNode();
    if (!node) return;
    CProgressDlg dialog;
    uint16_t arrayNumber = 0;
    if (const model::CArrayDrive* a = ArrayDriveOf(*node)) {
        dialog.m_mode = 2;
        // The number is copied because `a` may no longer be valid once the dialog has run; the
        // array is found again by it afterwards.
        arrayNumber = a->number;
        dialog.WatchArrayDrive(arrayNumber);
    } else if (const model::CMirrorDrive* m = MirrorDriveOf(*node)) {
        dialog.m_mode = 1;
        dialog.WatchMirrorDrive(m->number);
    } else {
        return;
    }
    dialog.DoModal();
    // RAID-1 builds and the array's other operations end here without a result message.
    if (dialog.m_mode != 2 || dialog.m_arrayOperation != kParityVerifyOperation) return;
    int32_t result = dialog.m_result;
    // The firmware may end a verify that found parity errors as finished, with the error
    // flag of the array record set: that is no parity that is ok.
    // The dialog may have opened access anew, or found the controller away.
    const int32_t i = SelectedController ? SelectedController->FindArrayDrive(arrayNumber) : -1;
    // Only an "ok" result is corrected: 3 with the flag set becomes 4 and shows M5010 instead of
    // M5009. If the array can't be found again, the dialog's result stands.
    if (result == kVerifyParityOk && i >= 0 &&
        (SelectedController->arrayDrives[size_t(i)].record.arrayFlags() & model::ARRAY_FLAG_PARITY_ERROR) != 0)
        result = kVerifyParityError;
    ShowVerifyResult(result);
}

void CLogDoc::OnParityVerify() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    model::CArrayDrive* a = ArrayDriveOf(*node);
    if (!a) return;
    // Set before the start request and released on every return path, so it also covers the dialog
    // inside RunArrayProgress.
    BusyFlagScope busy(m_busy);
    model::ProgressRecord start = Record(model::PROGRESS_START);
    // A refused start shows the array's status and opens no dialog.
    if (!a->ParityVerify(start)) return ReportLibraryError(a->status);
    RunArrayProgress();
}

void CLogDoc::OnRecalculateParity() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node) || !ArrayDriveOf(*node)) return;
    BusyFlagScope busy(m_busy);
    if (AfxMessageBox(GetMessageText("M3009"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // The array is looked up again after the answer, so no drive pointer is held while the
        // question is open.
        if (model::CArrayDrive* a = ArrayDriveOf(*node)) {
            model::ProgressRecord start = Record(model::PROGRESS_START);
            if (a->RecalculateParity(start)) RunArrayProgress();
            else ReportLibraryError(a->status);
        }
    }
    // The tree is rebuilt whatever happened: after a "no", a refused start or a closed progress
    // dialog. It comes last because `node` is not needed any more.
    BuildTree();
}

void CLogDoc::OnArrayProgress() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    // Nothing is started here; a node that is neither an array nor a RAID-1 drive simply returns
    // from the call.
    RunArrayProgress();
}

void CLogDoc::OnUpdateParityVerify(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    model::CArrayDrive* a = node ? ArrayDriveOf(*node) : nullptr;
    // Levels 0 and 10 hold no parity to verify. VerifyRuns stands last so that short-circuiting
    // skips its poll whenever a plain field test has already ruled the command out.
    const bool on = a && a->IsConfigAllowed() && a->record.level() != 0 && a->record.level() != 10 &&
                    a->record.state() == model::ARRAY_STATE_READY &&
                    (a->record.arrayFlags() & model::ARRAY_FLAG_EXPANDING) == 0 && !VerifyRuns(*a);
    ui->Enable(on);
}

void CLogDoc::OnUpdateArrayProgress(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    model::CArrayDrive* a = node ? ArrayDriveOf(*node) : nullptr;
    model::CMirrorDrive* m = node ? MirrorDriveOf(*node) : nullptr;
    // The permission check precedes each poll, and a running array operation spares the mirror
    // poll.
    ui->Enable((a && a->IsConfigAllowed() && ArrayOperationRuns(*a)) ||
               (m && m->IsConfigAllowed() && MirrorBuilds(*m)));
}

void CLogDoc::MapParityCommands() {
    MapCommand(ID_ARRAY_PARITY_VERIFY, [this] { OnParityVerify(); });
    MapCommand(ID_ARRAY_RECALCULATE_PARITY, [this] { OnRecalculateParity(); });
    MapCommand(ID_ARRAY_PROGRESS, [this] { OnArrayProgress(); });
    MapUpdate(ID_ARRAY_PARITY_VERIFY, [this](CCmdUI* ui) { OnUpdateParityVerify(ui); });
    // Recalculation shares the verify's update handler, so both commands are enabled under the
    // same conditions, including that no verify is running.
    MapUpdate(ID_ARRAY_RECALCULATE_PARITY, [this](CCmdUI* ui) { OnUpdateParityVerify(ui); });
    MapUpdate(ID_ARRAY_PROGRESS, [this](CCmdUI* ui) { OnUpdateArrayProgress(ui); });
}

}  // namespace guiconsole
