// Replace Drive of the logical window and the array state patch (also Ctrl+F2): a failed or
// any component of a ready RAID-4/5 array is replaced by a new single-disk drive, or the
// array state is patched when the failed component came back.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_drive_change.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/missing_component_cleanup.h"
#include "guiconsole/logical/new_disk_preparation.h"
#include "guiconsole/logical/raid1_dialogs.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/drives/failed_component.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

// The component entry of a drive number; -1 when the array names it nowhere.
int32_t EntryOf(const model::CArrayDrive& a, uint16_t number) {
    for (size_t i = 0; i < a.record.Components(); ++i)
        if (a.record.ComponentNumber(i) == number) return int32_t(i);
    return -1;
}

int32_t FirstFailedEntry(const model::CArrayDrive& a) {
    for (size_t i = 0; i < a.record.Components(); ++i)
        if (a.record.ComponentState(i) != 0) return int32_t(i);
    return -1;
}

model::CArrayDrive* ArrayAt(model::CController& c, int32_t index) { return model::ChildAt(c.arrayDrives, index); }

// The array a replaceable node belongs to and the drive number its component entry carries.
struct ReplaceTarget {
    model::CArrayDrive* array = nullptr;
    uint16_t number = 0;
};

struct PatchOffer {
    int32_t state;
    const char* name;  // filled into M3015; null: M3025
};
constexpr std::array<PatchOffer, 4> kPatchOffers{{{4, "READY"}, {0, "IDLE/BUILD"}, {6, "FAIL"}, {8, nullptr}}};

constexpr int32_t kPatchCheck = model::PROGRESS_START | model::PROGRESS_CHECK_ONLY;

// Why a drive that was the array's failed component is no longer one after a read of the
// configuration: the firmware let a pool hot fix drive take its place (one of `hotFixes`, the
// pool hot fix drives before the read), or another program changed the array.
void SayNoLongerFailed(const model::CController& c, const std::vector<uint16_t>& hotFixes) {
    AfxMessageBox(model::HotFixTookAPlace(c, hotFixes)
                      ? "The failed drive was already replaced by a hot fix drive!"
                      : "The array drive was changed meanwhile:\nthe drive is no longer its failed component!",
                  MB_OK | MB_ICONEXCLAMATION);
}

// A hot fix drive's takeover of the failed component is due: the firmware refuses any other
// change of the array until it has taken the place. Says so; true when it is due.
bool SayHotFixTakingOver(const model::CController& c, uint16_t arrayNumber) {
    const std::optional<int32_t> hotFix = model::DueHotFixTakeover(c, arrayNumber);
    if (!hotFix) return false;
    CString text;
    if (*hotFix >= 0)
        text.Format("Hot fix drive %u is taking the failed drive's place!\nThe array will be rebuilt on it.",
                    unsigned(c.logicalDrives[size_t(*hotFix)].number));
    else text = "A hot fix drive is taking the failed drive's place!\nThe array will be rebuilt on it.";
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// Replaces component `ownNumber` of the array with drive `replacement`, the caller holding
// maintenance mode, when `stillFailed` still holds; a refusal is shown.
bool ReplaceHeld(model::CController& c, uint16_t arrayNumber, uint16_t ownNumber, uint16_t replacement,
                 const std::function<bool()>& stillFailed) {
    if (!stillFailed()) return false;
    model::CArrayDrive* array = ArrayDriveNumbered(c, arrayNumber);
    if (!array) return false;
    const int32_t entry = EntryOf(*array, ownNumber);
    if (entry < 0) {
        ReportLibraryError(model::AbsResult(model::ABS_INVALID_PARAMETER));
        return false;
    }
    if (array->ReplaceComponent(entry, c.FindLogicalDrive(replacement), false)) return true;
    ReportLibraryError(array->status);
    return false;
}

// The drive made from the chosen disk for a replacement that did not happen is removed again,
// so that the disk is free as before; a refused removal is shown.
void RemoveMadeDrive(model::CController& c, uint16_t number) {
    model::CLogicalDrive* made = LogicalDriveNumbered(c, number);
    if (!made) return;
    if (!made->Remove(false)) ReportLibraryError(made->status);
}

// Offers the first state the controller would patch the array to; the caller holds
// maintenance mode. True when the state was patched.
bool OfferPatchHeld(model::CArrayDrive& array) {
    const PatchOffer* offer = nullptr;
    for (const PatchOffer& o : kPatchOffers)
        if (array.PatchState({kPatchCheck, o.state})) {
            offer = &o;
            break;
        }
    if (!offer) return false;
    CString question;
    if (offer->name) question.Format(GetMessageText("M3015"), offer->name);
    else question = GetMessageText("M3025");
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    CWaitCursor wait;
    if (array.PatchState({model::PROGRESS_START, offer->state})) return true;
    ReportLibraryError(array.status);
    return false;
}

// The patch offered in maintenance mode for the array, whose refusal has been shown (nullopt);
// else whether the state was patched, a refused leave after a patch shown as well.
std::optional<bool> OfferStatePatch(model::CController& c, model::CArrayDrive& array) {
    bool patched = false;
    const MaintenanceRun run = RunInMaintenance(c, array.number, [&] {
        patched = OfferPatchHeld(array);
        return patched;
    });
    if (run == MaintenanceRun::NotEntered) return std::nullopt;
    return patched;
}

// A replacement of component `ownNumber` of array `arrayNumber`: what the questions decided
// and what the change needs to know again once they are answered.
struct ReplaceJob {
    uint16_t arrayNumber = 0;
    uint16_t ownNumber = 0;
    std::vector<uint16_t> hotFixes;  // the pool hot fix drives before any read
    uint8_t format = 0;
    bool failedExists = false;
};

// How a fresh read of a failed component's array came out.
enum class FailedReread { StillFailed, Stop, Rebuild };

// The tree was built from an earlier read: the firmware may have let a hot fix drive take the
// failed component's place since. Reads it again before anything is asked; when it still is
// the failed component, `l` and `a` name it and its array in the new read.
FailedReread RereadFailedComponent(model::CController& c, const ReplaceJob& job, model::CLogicalDrive*& l,
                                   model::CArrayDrive*& a) {
    int32_t index = -1;
    if (!c.ScanConfiguration()) {
        ReportLibraryError(c.status);
        return FailedReread::Stop;
    }
    if (!model::IsFailedComponent(c, job.arrayNumber, job.ownNumber, index)) {
        SayNoLongerFailed(c, job.hotFixes);
        return FailedReread::Rebuild;
    }
    if (SayHotFixTakingOver(c, job.arrayNumber)) return FailedReread::Rebuild;
    l = &c.logicalDrives[size_t(index)];
    a = ArrayDriveNumbered(c, job.arrayNumber);
    return a ? FailedReread::StillFailed : FailedReread::Stop;
}

// Whether the drive still is the array's failed component after the questions (always, when
// it was none); when not, says why.
bool StillFailed(const model::CController& c, const ReplaceJob& job) {
    int32_t index = -1;
    if (!job.failedExists) return true;
    if (!model::IsFailedComponent(c, job.arrayNumber, job.ownNumber, index)) {
        SayNoLongerFailed(c, job.hotFixes);
        return false;
    }
    return !SayHotFixTakingOver(c, job.arrayNumber);
}

// The drive that replaces the component: only the first chosen is used, a left-over drive,
// listed first, else a disk made a drive (`made`). Nullopt after a shown refusal.
std::optional<uint16_t> ChosenReplacement(model::CController& c, const CReplaceDriveDlg& dialog, uint8_t format,
                                          bool& made) {
    if (!dialog.m_leftOver.empty()) return dialog.m_leftOver.front();
    const int32_t disk = dialog.m_devices.front();
    const NewDiskPreparation prepared = PrepareNewDisks(c, std::span(&disk, 1), format, false);
    if (prepared.failure != NewDiskPreparation::Failure::None) {
        ReportLibraryError(prepared.status);
        return std::nullopt;
    }
    made = true;
    // The new drive comes with a host drive that only a scan links to it, and the replacement
    // takes it off only when it knows of it.
    if (!c.Rescan()) {
        ReportLibraryError(c.status);
        return std::nullopt;
    }
    return prepared.driveNumbers.front();
}

// The change itself, the caller holding maintenance mode. The firmware may have changed the
// array while the questions were open (a hot fix drive taking the failed component's place):
// it is read again and only a drive that is still its failed component is replaced; otherwise
// nothing is changed and the rescan shows why.
bool ReplaceWithChosen(model::CController& c, const ReplaceJob& job, const CReplaceDriveDlg& dialog) {
    if (job.failedExists && !c.ScanConfiguration()) {
        ReportLibraryError(c.status);
        return false;
    }
    if (!StillFailed(c, job)) return false;
    bool made = false;
    const std::optional<uint16_t> replacement = ChosenReplacement(c, dialog, job.format, made);
    if (!replacement) return false;
    const bool replaced =
        ReplaceHeld(c, job.arrayNumber, job.ownNumber, *replacement, [&] { return StillFailed(c, job); });
    if (!replaced && made) RemoveMadeDrive(c, *replacement);
    return replaced;
}

}  // namespace

void CLogDoc::CanReplaceDrive(CCmdUI* ui, bool hotPlug) {
    const LogItem* node = SelectedNode();
    ReplaceTarget t;
    if (node && SelectedController) {
        model::CController& c = *SelectedController;
        if (const model::CLogicalDrive* l = LogicalDriveOf(*node)) {
            const bool hotFix = l->IsAnyHotFix();
            const bool missingHotFix = hotPlug && l->kind == model::LOGICAL_KIND_MISSING;
            if (l->mirrorIndex == -1 && (!hotFix || missingHotFix)) t = {ArrayAt(c, l->arrayIndex), l->number};
        } else if (const model::CMirrorDrive* m = MirrorDriveOf(*node)) {
            if (m->IsConfigAllowed()) t = {ArrayAt(c, m->arrayIndex), m->number};
        }
    }
    bool enable = false;
    if (const model::CArrayDrive* a = t.array) {
        const uint8_t level = a->record.level(), state = a->record.state();
        const bool expanding = (a->record.arrayFlags() & model::ARRAY_FLAG_EXPANDING) != 0;
        const int32_t entry = EntryOf(*a, t.number);
        const bool ownFailed = entry >= 0 && a->record.ComponentState(size_t(entry)) != 0;
        enable = (level == 4 || level == 5) && !expanding && (!hotPlug || state != model::ARRAY_STATE_IDLE) &&
                 (state == model::ARRAY_STATE_READY || ownFailed);
    }
    ui->Enable(enable);
}

void CLogDoc::OnPatchArrayState() {
    const LogItem* node = SelectedNode();
    model::CArrayDrive* a = node && SelectedController ? ArrayDriveOf(*node) : nullptr;
    if (!a) return;
    BusyFlagScope busy(m_busy);
    model::CController& c = *SelectedController;
    bool patched = false;
    {
        CWaitCursor wait;
        patched = OfferStatePatch(c, *a).value_or(false);
    }
    if (patched) BuildTree();
}

void CLogDoc::OnReplaceDrive() {
    const LogItem* node = SelectedNode();
    if (!node || !SelectedController || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    model::CController& c = *SelectedController;
    model::CLogicalDrive* l = LogicalDriveOf(*node);
    model::CArrayDrive* a = l ? ArrayAt(c, l->arrayIndex) : nullptr;
    if (model::CMirrorDrive* m = MirrorDriveOf(*node)) {
        const uint16_t number = m->number;
        if (!Proceeds(RemoveMissingComponents(c, *m, -1))) return;
        m = MirrorDriveNumbered(c, number);
        if (!m || m->logicalIndices.empty()) return;
        l = &c.logicalDrives[size_t(m->logicalIndices.front())];
        a = ArrayAt(c, m->arrayIndex);
    }
    if (!l || !a) return;
    ReplaceJob job;
    job.arrayNumber = a->number;
    job.ownNumber = l->number;
    job.hotFixes = model::PoolHotFixNumbers(c);
    if (FirstFailedEntry(*a) >= 0 && FirstFailedEntry(*a) == EntryOf(*a, job.ownNumber)) {
        const FailedReread reread = RereadFailedComponent(c, job, l, a);
        if (reread == FailedReread::Rebuild) BuildTree();
        if (reread != FailedReread::StillFailed) return;
    }
    const uint32_t minCapacity = l->record.capacity();
    job.format = WantedDiskFormat(c, a->HasOldDiskFormat());
    const int32_t failed = FirstFailedEntry(*a), own = EntryOf(*a, job.ownNumber);
    // The replacement names the component by its entry: without one nothing is changed.
    if (own < 0) return ReportLibraryError(model::AbsResult(model::ABS_INVALID_PARAMETER));
    if (failed >= 0) {
        if (own != failed) {
            AfxMessageBox(GetMessageText("M5017"), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        const std::optional<bool> patched = OfferStatePatch(c, *a);
        if (!patched) return;
        if (*patched) {
            c.flags |= model::CONTROLLER_CONFIG_CHANGED;
            BuildTree();
            return;
        }
    }
    CReplaceDriveDlg dialog;
    dialog.m_kind = int32_t(node->kind);
    dialog.m_minCapacity = minCapacity;
    if (dialog.DoModal() != IDOK || (dialog.m_devices.empty() && dialog.m_leftOver.empty())) return;
    if (!AskQuestion("M3008")) return;
    job.failedExists = failed >= 0;
    RunDriveChange(c, {job.arrayNumber, false}, [&] { return ReplaceWithChosen(c, job, dialog); });
}

void CLogDoc::MapRaid1Commands() {
    MapCommand(ID_ADD_RAID1_COMPONENT, [this] { OnAddRaid1Component(); });
    MapUpdate(ID_ADD_RAID1_COMPONENT, [this](CCmdUI* ui) { OnUpdateAddRaid1Component(ui); });
    MapCommand(ID_REMOVE_RAID1_COMPONENT, [this] { OnRemoveRaid1Component(); });
    MapUpdate(ID_REMOVE_RAID1_COMPONENT, [this](CCmdUI* ui) { OnUpdateRemoveRaid1Component(ui); });
    MapCommand(ID_REPLACE_DRIVE, [this] { OnReplaceDrive(); });
    MapUpdate(ID_REPLACE_DRIVE, [this](CCmdUI* ui) { OnUpdateReplaceDrive(ui); });
}

}  // namespace guiconsole
