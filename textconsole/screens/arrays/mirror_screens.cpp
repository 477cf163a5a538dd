// RAID-1 components and pool hot fix drives of a logical drive, and the RAID-1 information
// list.

#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/hot_plug_screens.h"
#include "textconsole/screens/common/drive_disks.h"
#include "textconsole/screens/common/drive_gone.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// Bit 0x01 is tested before 0x02, so a drive state of 0x03 reads "fault" and not "invalid"; other
// bits do not count here, and 0x04 reads "ok".
std::string FaultText(const model::CLogicalDrive& ld) {
    if ((ld.record.driveState() & 0x01) != 0) return "fault";
    if ((ld.record.driveState() & 0x02) != 0) return "invalid";
    return "ok";
}

}  // namespace

// Adds one component or hot fix drive to a logical drive. A plain drive becomes mirrored through
// its own AddMirrorComponents; a drive that already belongs to a RAID-1 drive is extended through
// that drive's object. True means that the controller took the change, even if leaving the hold or
// the scan after it failed and was reported.
bool MirrorLogicalDrive(model::CController& c, int logicalIndex, bool hotFix) {
    const model::CLogicalDrive* mirrored = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!mirrored) return false;
    // The number is copied now because the object may be gone once a component is chosen; the
    // drive is found again by it further down.
    const int number = mirrored->number;
    const model::CMirrorDrive* own = model::ChildAt(c.mirrorDrives, mirrored->mirrorIndex);
    const bool member = own != nullptr;
    // `member` is tested before `own` is used, as `own` is null for a plain drive. The test stands
    // before the component question, so a user who cannot go on is not asked for a disk first.
    if (hotFix && member && FirmwareBuild(c) >= model::FIRMWARE_BUILD_DISK_FORMAT && own->HasOldDiskFormat()) {
        ShowMessage(Message("M4057", "RAID-1"));
        return false;
    }
    const TargetRecord target{member ? TargetRecord::Kind::Mirror : TargetRecord::Kind::Logical, number};
    const std::optional<Candidate> choice = ChooseComponent(c, target, kOfferDisks | kOfferHotPlug, true);
    if (!choice) return false;
    const int added = MakeChosenComponent(c, target, *choice);
    // This return needs no EndConfigChange, because the change notice has not been given yet.
    const model::CLogicalDrive* addedDrive = model::ChildAt(c.logicalDrives, added);
    if (!addedDrive) return false;
    // The index `added` holds only as long as the drive list stays as it is; the number is what
    // names the drive if it has to be removed again.
    const auto addedNumber = static_cast<uint16_t>(addedDrive->number);
    // From here on each return must go through `end`, which closes the notice and takes away a
    // drive made for nothing.
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    // The drive was made of a free disk for this change alone: without the change it goes again.
    auto end = [&](bool ok) {
        // The removal comes before EndConfigChange, so that it still falls inside the announced
        // change. A drive that existed before the choice is left alone.
        if (!ok && MakesNewDrive(*choice)) RemoveUnjoinedDrive(c, addedNumber);
        static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
        return ok;
    };
    // The choice may have rebuilt the arrays: look the drive up again.
    model::CLogicalDrive* again = model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(number)));
    // A negative mirrorIndex means a drive outside RAID-1 and is a normal case; an index of zero
    // or more with no object behind it means that the lists do not fit together, and the change is
    // given up.
    model::CMirrorDrive* mirror = again ? model::ChildAt(c.mirrorDrives, again->mirrorIndex) : nullptr;
    if (!again || (again->mirrorIndex >= 0 && !mirror)) return end(false);
    model::CLogicalDrive& ld = *again;
    // The add calls below are not told which drive to add, so the selection has to be made first,
    // on the same object that the add is then called on.
    if (mirror) mirror->SelectDrive(added);
    else ld.SelectDrive(added);
    if (!Busy([&] { return EnterLogicalDriveMaintenance(c, number, true); })) return end(false);
    bool ok = false;
    // Kept apart from the object because the error is shown only after the maintenance hold has
    // been left.
    ctrlaccess::ResultCode status = 0;
    if (!mirror) {
        ok = Busy([&] { return ld.AddMirrorComponents(false); });
        status = ld.status;
    } else {
        // The hot fix choice matters only in this branch, where a RAID-1 drive already exists to
        // take one.
        ok = Busy([&] { return hotFix ? mirror->AddHotFix(false) : mirror->AddComponents(false); });
        status = mirror->status;
    }
    // The hold is left whether or not the add worked. A failure here is shown but does not turn a
    // finished change into a failed one.
    if (!LeaveLogicalDriveMaintenance(c, number, true)) ErrorBox(c.status);
    if (ok) {
        // After this scan `ld` and `mirror` must not be used again, since the lists may have been
        // rebuilt. If the scan fails the change still counts as made, so the configuration is
        // marked changed all the same.
        if (!Busy([&] { return c.ScanConfiguration(); })) ErrorBox(c.status);
        MarkChanged(c);
    } else {
        ErrorBox(status);
    }
    return end(ok);
}

namespace {

// Removes pool hot fix drive `chosen` from RAID-1 drive `m`. True when the controller refused
// because another program had removed the drive meanwhile: the configuration is read again then.
bool RemovePoolHotFix(model::CController& c, model::CMirrorDrive& m, int chosen, bool pool) {
    // The number is read before anything is changed: it is needed to tell the user which drive
    // vanished, when the index may no longer lead to it. It is -1 if there is no such drive.
    const model::CLogicalDrive* drive = model::ChildAt(c.logicalDrives, chosen);
    const int number = drive ? drive->number : -1;
    bool gone = false;
    static_cast<void>(Busy([&] { return c.BeginConfigChange(); }));  // not every firmware takes the notice
    // Without the hold nothing is removed and the result is false, which ends the caller's loop
    // instead of showing the list again.
    if (EnterMirrorDriveMaintenance(c, m, true)) {
        const bool ok = m.RemoveHotFix(chosen, pool, false);
        // Copied before the hold is left, so that the refusal shown is the one from the removal
        // itself.
        const ctrlaccess::ResultCode status = m.status;
        if (!LeaveMirrorDriveMaintenance(c, m, true)) ErrorBox(c.status);
        if (ok) {
            // After a removal that worked the result stays false: the caller has nothing more to
            // ask.
            if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
            MarkChanged(c);
        } else {
            gone = SayRefusalOrHotFixGone(c, number, status);
        }
    }
    static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
    return gone;
}

}  // namespace

// Lets the user pick a pool hot fix drive and removes it through the given RAID-1 drive. False
// when that drive does not exist or when there was no pool hot fix drive to begin with; leaving
// the list, saying No and a refused removal all give true.
bool DropPoolHotFix(model::CController& c, int mirrorIndex, bool pool) {
    const model::CMirrorDrive* found = model::ChildAt(c.mirrorDrives, mirrorIndex);
    if (!found) return false;
    // Later rounds run after the configuration was read again, so the RAID-1 drive is remembered
    // by number and not by index or pointer.
    const int mirrorNumber = found->number;
    // A drive another program removed meanwhile brings the list back, read again.
    for (bool first = true;; first = false) {
        std::vector<int> candidates;
        // Pool hot fix drives of the whole controller are offered, not just those tied to this
        // RAID-1 drive. The indices are collected anew in each round because they do not survive a
        // new read.
        for (size_t i = 0; i < c.logicalDrives.size(); ++i)
            if (c.logicalDrives[i].IsPoolHotFix()) candidates.push_back(static_cast<int>(i));
        if (candidates.empty()) {
            ShowMessage(GetMessageText("M5007"));
            // An empty list in the first round means there was nothing to do (false); in a later
            // round the list had been shown before, so the result is true.
            return !first;
        }
        CConList list(kDriveListTemplate, static_cast<int>(candidates.size()), false);
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, candidates[i]))
                list.SetLine(static_cast<int>(i), LogicalDriveRow(c, *ld, ' ', Text(ld->stateText), Text(ld->kindText),
                                                                  GetMessageText("M1027")));
        }
        const std::optional<DialogResult> opened = OpenAndRun(list, {GetMessageText("M1015")}, 0);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0 || !Ask("M3007")) return true;
        // Looked up in each round, as the round before may have read the configuration again; the
        // RAID-1 drive itself may have gone with it.
        model::CMirrorDrive* dropping =
            model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(static_cast<uint16_t>(mirrorNumber)));
        if (!dropping) return true;
        // The row is turned back into a logical drive index through `candidates`: with pool drives
        // at indices 3 and 7, row 1 removes index 7. Only a drive that had already vanished leads
        // to another round.
        if (!RemovePoolHotFix(c, *dropping, candidates[static_cast<size_t>(r.value)], pool)) return true;
    }
}

// Shows the members of a RAID-1 drive with their state until the user leaves the list. It gives
// true on each path, also when there is no such drive or no row to show.
bool ShowMirrorInfo(model::CController& c, int mirrorIndex) {
    const model::CMirrorDrive* found = model::ChildAt(c.mirrorDrives, mirrorIndex);
    if (!found) return true;
    const model::CMirrorDrive& m = *found;
    // The members come first and the pool hot fix drives after them, the latter only if this drive
    // has access to the pool. Members 2 and 5 with a pool drive at index 7 give the rows 2, 5, 7.
    std::vector<int> rows = m.logicalIndices;
    if (m.poolAccess != 0)
        for (size_t i = 0; i < c.logicalDrives.size(); ++i)
            if (c.logicalDrives[i].IsPoolHotFix()) rows.push_back(static_cast<int>(i));
    if (rows.empty()) return true;
    static constexpr std::array<int, 3> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F5};
    int row = 0;
    // The list is built again in each round, so the state column follows the objects; `row` puts
    // the cursor back where it was.
    for (;;) {
        CConList list(kDriveListTemplate, static_cast<int>(rows.size()), false);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, rows[i]))
                list.SetLine(static_cast<int>(i), LogicalDriveRow(c, *ld, ' ', FaultText(*ld), Text(ld->kindText),
                                                                  FormatDriveLabel(c, *ld)));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1030"), GetMessageText("M1021")}, row, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0) return true;
        row = r.value;
        // Enter alone has no action here: the list is simply drawn again on the same row.
        if (!r.ByKey()) continue;
        const int l = rows[static_cast<size_t>(row)];
        model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, l);
        if (!ld) continue;
        if (r.key == twin::KEY_F5) static_cast<void>(ld->Identify());  // only the identify light: nothing to undo
        else if (!ld->IsMissing()) ShowLogicalDriveDisks(c, l);
    }
}

}  // namespace textconsole::screens
