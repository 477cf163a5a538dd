// Array Drive > Expand Array: free space the array already has becomes a new host drive, or
// new disks join the array, in one or two passes that may change its RAID level.

#include <string>
#include <utility>
#include <vector>

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/expand_drive_dlg.h"
#include "guiconsole/logical/expand_plan.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_drive_change.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/new_disk_preparation.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/maintenance_refusal.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/progress_dlg.h"
#include "model/abs_codes.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

enum class Start { NotEntered, Failed, Started };

// One start of the expansion (level `level`) under maintenance mode for the array; a failure
// is reported with the controller's or the array's status.
Start StartExpansion(model::CController& c, uint16_t number, int32_t level, uint32_t capacity = 0) {
    if (!c.EnterMaintenanceMode(number)) {
        ReportMaintenanceRefusal(c);
        return Start::NotEntered;
    }
    model::CArrayDrive* a = ArrayDriveNumbered(c, number);
    model::ProgressRecord start{model::PROGRESS_START, level, 0, int32_t(capacity)};
    const bool ok = a && a->Expand(start);
    const bool left = c.LeaveMaintenanceMode(number);
    if (!ok) {
        // The start's failure is the one shown.
        ReportLibraryError(a ? a->status : model::AbsResult(model::ABS_INVALID_PARAMETER));
        return Start::Failed;
    }
    // The expansion runs all the same: the refused leave is news of its own.
    if (!left) ReportLibraryError(c.status);
    return Start::Started;
}

// Capacity the array has and no host drive uses becomes a new host drive.
// The library grows the array to the capacity asked for: all it can reach.
void ConvertFreeSpace(model::CController& c, uint16_t number, int32_t level) {
    CWaitCursor wait;
    model::CLogicalDrive* master = LogicalDriveNumbered(c, number);
    uint32_t reachable = 0, current = 0;
    if (!master || !master->GetArrayCapacity(reachable, current))
        return ReportLibraryError(master ? master->status : model::AbsResult(model::ABS_INVALID_PARAMETER));
    // The driver's notice: the change itself is made and shown.
    if (StartExpansion(c, number, level, reachable) != Start::NotEntered)
        static_cast<void>(c.NotifyConfigChange(-1, false));
}

// The new drives join the array's selection, found by number.
void SelectNewDrives(model::CController& c, model::CArrayDrive& a, const std::vector<uint16_t>& numbers) {
    a.selected.clear();
    for (const uint16_t n : numbers) a.SelectDrive(c.FindLogicalDrive(n));
}

enum class PassEnd { Whole, Failed, Lost };

// Failed when the pass left the array in a failed state (the dialog has said so): no further
// pass can start, and the level asked for is not reached. Lost when the controller stopped
// answering (said once): the pass goes on on the controller. The dialog may open access anew
// while it watches: the controller is SelectedController afterwards.
PassEnd WatchPass(uint16_t number, size_t pass, size_t passes) {
    CProgressDlg progress;
    progress.m_mode = 3;
    progress.WatchArrayDrive(number);
    CString title;
    title.Format("Array Expand - Pass %d/%d ", int(pass), int(passes));
    progress.m_operationName = title;
    progress.m_arrayOperation = pass < passes ? PROGRESS_DISABLE_CLOSE : 0;
    progress.DoModal();
    if (progress.m_accessLost || !SelectedController) return PassEnd::Lost;
    model::CArrayDrive* a = ArrayDriveNumbered(*SelectedController, number);
    return a && a->Refresh() && a->record.InAFailedState() ? PassEnd::Failed : PassEnd::Whole;
}

// A later pass refused: the array keeps what the passes before made of it, which the user
// must know, as the level asked for was not reached.
void SayWhereTheArrayStays(model::CController& c, uint16_t number, size_t pass, size_t passes) {
    model::CArrayDrive* a = ArrayDriveNumbered(c, number);
    if (a) static_cast<void>(a->Refresh());  // the text below uses what the read left
    CString text;
    if (a)
        text.Format(
            "Pass %d of %d of the level change did not start.\nArray Drive %d stays %s, as the first pass "
            "left it.",
            int(pass), int(passes), int(number), a->levelText.data());
    else text.Format("Pass %d of %d of the level change did not start.", int(pass), int(passes));
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The controller stays away after a pass it was running: what the user does once it answers.
void SayHowToGoOn(uint16_t number, size_t pass, size_t passes, int32_t level) {
    CString text;
    text.Format(
        "Pass %d of %d of the level change did not start.\nOnce the controller answers again, Expand Array on "
        "Array Drive %d goes on to RAID-%d.",
        int(pass), int(passes), int(number), int(level));
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Watches pass `pass` to its end; a controller lost meanwhile that is back once the loss was
// said is opened anew and the pass watched on.
PassEnd WatchPassToItsEnd(uint16_t number, size_t pass, size_t passes) {
    constexpr int kReturns = 8;  // a controller that comes and goes without end cannot hold the command
    PassEnd end = PassEnd::Lost;
    for (int watch = 0; watch < kReturns && end == PassEnd::Lost; ++watch) {
        end = WatchPass(number, pass, passes);
        if (end == PassEnd::Lost && (!RescanSelectedController(false) || !SelectedController)) break;
    }
    return end;
}

// Runs the passes over the joining drives (by number: a controller opened anew has other
// objects); true when every pass started and none left the array failed.
bool RunPasses(model::CController* c, uint16_t number, std::vector<uint16_t> joining,
               const std::vector<ExpandPass>& plan) {
    for (size_t i = 0; i < plan.size(); ++i) {
        // The first selected drive became a component in the pass before.
        if (plan[i].dropFirstDisk && !joining.empty()) joining.erase(joining.begin());
        model::CArrayDrive* a = ArrayDriveNumbered(*c, number);
        if (!a) return false;
        SelectNewDrives(*c, *a, joining);
        if (StartExpansion(*c, number, plan[i].level) != Start::Started) {
            if (i > 0) SayWhereTheArrayStays(*c, number, i + 1, plan.size());
            return false;
        }
        const PassEnd end = WatchPassToItsEnd(number, i + 1, plan.size());
        c = SelectedController;
        if (c) c->flags |= model::CONTROLLER_CONFIG_CHANGED;
        if (end == PassEnd::Lost && i + 1 < plan.size()) SayHowToGoOn(number, i + 2, plan.size(), plan.back().level);
        if (end != PassEnd::Whole) return false;
    }
    return true;
}

// An array named after its level is named after the new one.
void RenameAfterLevel(model::CController& c, uint16_t number, int32_t level) {
    model::CArrayDrive* a = ArrayDriveNumbered(c, number);
    if (!a || a->record.name().substr(0, 4) != "RAID") return;
    CString name;
    name.Format("RAID%d", int(level));
    static_cast<void>(a->SetName(std::string(name)));  // the name is a courtesy: the level changed either way
}

}  // namespace

void CLogDoc::OnUpdateExpandArray(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    model::CArrayDrive* a = node ? ArrayDriveOf(*node) : nullptr;
    bool enable = a && a->IsConfigAllowed() && a->record.state() == model::ARRAY_STATE_READY &&
                  (a->record.arrayFlags() & model::ARRAY_FLAG_EXPANDING) == 0;
    if (enable) {
        model::ProgressRecord poll{model::PROGRESS_POLL, 0, 0, 0};
        enable = !a->ParityVerify(poll);
    }
    ui->Enable(enable);
}

void CLogDoc::OnExpandArray() {
    model::CController* c = SelectedController;
    const LogItem* node = SelectedNode();
    if (!c || !node || !CheckNode(*node)) return;
    model::CArrayDrive* a = ArrayDriveOf(*node);
    if (!a) return;
    BusyFlagScope busy(m_busy);
    const uint16_t number = a->number;
    const int32_t level = a->record.level();
    const uint8_t format = WantedDiskFormat(*c, a->HasOldDiskFormat());
    model::ProgressRecord check{model::PROGRESS_START | model::PROGRESS_CHECK_ONLY, level, 0, 0};
    if (a->Expand(check) && AskQuestion("M3016")) {
        ConvertFreeSpace(*c, number, level);
        BuildTree();
        return;
    }
    CExpandDriveDlg dialog;
    dialog.m_array = a;
    dialog.m_minCapacity = ComponentCapacity(level, a->record.dataCount(), a->record.capacity());
    if (dialog.DoModal() != IDOK || dialog.m_level < 0) return;
    if (!AskQuestion("M3028")) return;
    // More disks than drive builders are refused before anything changes.
    if (const ctrlaccess::ResultCode refused = CheckDriveBuilders(*c, dialog.m_devices.size()))
        return ReportLibraryError(refused);
    CWaitCursor wait;
    if (!c->EnterMaintenanceMode(number)) return ReportMaintenanceRefusal(*c);
    const NewDiskPreparation prepared = PrepareNewDisks(*c, dialog.m_devices, format, true);
    const bool left = c->LeaveMaintenanceMode(number);
    if (prepared.failure != NewDiskPreparation::Failure::None) {
        // The preparation's failure is the one shown of the two.
        ReportLibraryError(prepared.status);
        if (prepared.failure == NewDiskPreparation::Failure::Builder && !c->Rescan()) ReportLibraryError(c->status);
        BuildTree();
        return;
    }
    if (!left) ReportLibraryError(c->status);
    // A new drive's own host drive is known only after a scan, and the expansion takes it off
    // before the drive joins.
    if (!RescanSelectedController(true) || !SelectedController) return;
    // Left-over drives the user took join first, then the drives just made.
    std::vector<uint16_t> joining = dialog.m_leftOver;
    joining.insert(joining.end(), prepared.driveNumbers.begin(), prepared.driveNumbers.end());
    const std::vector<ExpandPass> plan = PlanExpandPasses(level, dialog.m_level, joining.size());
    const bool done = RunPasses(SelectedController, number, std::move(joining), plan);
    // Only an array that reached the level may carry its name.
    if (done && SelectedController) RenameAfterLevel(*SelectedController, number, dialog.m_level);
    RescanSelectedController(true);
}

void CLogDoc::MapExpandCommands() {
    MapCommand(ID_ARRAY_EXPAND, [this] { OnExpandArray(); });
    MapUpdate(ID_ARRAY_EXPAND, [this](CCmdUI* ui) { OnUpdateExpandArray(ui); });
}

}  // namespace guiconsole
