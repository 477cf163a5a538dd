// The " Array Drive " menu of an array drive or of a RAID-1 drive outside arrays.

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/array_record.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/drive_disks.h"
#include "textconsole/screens/common/drive_gone.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {

namespace {

// The numbers are the ids RunChoice switches on, not positions: 12 stands between 9 and 10. They
// must also agree with the enum in array_menu_states.cpp, which disables and hides items by the
// same ids. Entries with -1 divide the groups and have no case.
const DialogItem kMenuItems[] = {
    {"&Change Drive Name", 0},
    {"E&xpand Array Drive", 1},
    {"&Add RAID 1 Component", 2},
    {"R&eplace Array Component", 3},
    {"Re&move RAID 1 Component", 4},
    {"&Remove Array Drive", 5},
    {"\xC4", -1},
    {"A&dd Hot Fix Drive", 6},
    {"Rem&ove Hot Fix Drive", 7},
    {"&Hot Fix Pool Access", 8},
    {"\xC4", -1},
    {"Par&ity Verify", 9},
    {"Periodic Parity &Verify", 12},
    {"&Parity Recalculate", 10},
    {"\xC4", -1},
    {"&Build/Rebuild Progress", 11},
};
const MenuTemplate kArrayMenu{30, 8, 0, " Array Drive ", nullptr, kMenuItems};

// The values double as the flag: PoolAccess preselects 0 or 1 from the current setting and
// compares the answer with it.
const DialogItem kPoolItems[] = {{"Disabled", 0}, {"Enabled", 1}};
const MenuTemplate kPoolMenu{0, 0, 0, nullptr, nullptr, kPoolItems};

// The drive the menu works on, found again after each change.
struct MenuDrive {
    // ArrayDriveMenu sets at most one of the two, and -1 marks the other kind. The drive's own
    // number is kept rather than its index, since an index may point at another drive once the
    // vectors have changed.
    int arrayNumber = -1;
    int mirrorNumber = -1;
    // Goes from number to index to pointer on each call. Null means either the other kind of drive
    // or one that no longer exists. Do not keep the pointer over a call that may rescan the
    // controller.
    model::CArrayDrive* Array(model::CController& c) const {
        return arrayNumber < 0 ? nullptr
                               : model::ChildAt(c.arrayDrives, c.FindArrayDrive(static_cast<uint16_t>(arrayNumber)));
    }
    model::CMirrorDrive* Mirror(model::CController& c) const {
        return mirrorNumber < 0
                   ? nullptr
                   : model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(static_cast<uint16_t>(mirrorNumber)));
    }
};

int MasterIndex(model::CController& c, const model::CMirrorDrive& m) {
    const model::CLogicalDrive* master = MasterOf(c, m);
    return master ? IndexIn(c.logicalDrives, master) : -1;
}

// Like the other choices that fall back to `m` when there is no array, this needs one of the two
// to exist. ArrayDriveMenu checks that before it offers the menu.
bool ChangeName(model::CController& c, const MenuDrive& d) {
    model::CArrayDrive* a = d.Array(c);
    model::CMirrorDrive* m = d.Mirror(c);
    const std::string current = a ? std::string(a->record.name()) : m ? std::string(m->GetName()) : std::string();
    auto name = AskDriveName(current);
    if (!name) return false;
    if (CallReopened([&] { return a ? a->SetName(*name) : m->SetName(*name); }, a ? a->status : m->status)) return true;
    if (a) SayRefusalOrDriveGone(c, DriveKind::Array, a->number, a->status);
    else SayRefusalOrDriveGone(c, DriveKind::Mirror, m->number, m->status);
    return false;
}

// A RAID-1 drive is extended through its master logical drive. An array first gets its mirror
// component and may then be offered a conversion to RAID 10 as a second step.
bool AddMirror(model::CController& c, const MenuDrive& d) {
    if (model::CMirrorDrive* m = d.Mirror(c)) {
        const bool ok = MirrorLogicalDrive(c, MasterIndex(c, *m), false);
        static_cast<void>(c.NotifyConfigChange(-1, false));  // the driver's notice: the change itself is made and shown
        return ok;
    }
    model::CArrayDrive* a = d.Array(c);
    if (!a || !AddArrayMirrorComponent(c, IndexIn(c.arrayDrives, a))) return false;
    static_cast<void>(c.NotifyConfigChange(-1, false));  // the driver's notice: the change itself is made and shown
    // Looked up again, because adding the component may have changed the array vector and left the
    // old pointer behind.
    a = d.Array(c);
    // Declining here keeps the component just added. The false only tells ArrayDriveMenu to stay
    // open.
    if (!a || !IsRaid10Convertible(c, *a) || !Ask("M3030")) return false;
    model::ProgressRecord p{model::PROGRESS_START, 10, 0, 0};
    if (Busy([&] { return a->Expand(p); })) return true;
    ErrorBox(a->status);
    return false;
}

// The host drives of the drive, each tested by its own number: the first for the drive's
// own partitions, the others for those of the host drives beside it.
bool MayRemove(model::CController& c, const std::vector<int32_t>& hosts) {
    std::vector<int> numbers;
    for (int32_t h : hosts)
        if (const model::CHostDrive* host = model::ChildAt(c.hostDrives, h)) numbers.push_back(host->number);
    // A drive without host drives counts as clean and goes on to the plain question at the end.
    const bool firstClean = numbers.empty() || HasNoPartitions(c, numbers.front());
    // Partitions on the first host drive settle the matter here: without AdminMode the removal is
    // refused, with it M3072 is the only question, and the other host drives are not tested.
    if (!firstClean) {
        if (!AdminMode) {
            ShowMessage(GetMessageText("M4041"));
            return false;
        }
        return Ask("M3072");
    }
    // One agreement covers the rest. If the second and third of three host drives have partitions,
    // an administrator answers M3078 once, the break skips the third, and M3007 still follows.
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (HasNoPartitions(c, numbers[i])) continue;
        if (!AdminMode) {
            ShowMessage(GetMessageText("M4044"));
            return false;
        }
        if (!Ask("M3078")) return false;
        break;
    }
    return Ask("M3007");
}

// All questions come before maintenance is entered, so the drive is not held in that state while
// the user decides.
bool RemoveDrive(model::CController& c, const MenuDrive& d) {
    model::CArrayDrive* a = d.Array(c);
    model::CMirrorDrive* m = d.Mirror(c);
    if (!MayRemove(c, a ? a->hostDrives : m->hostDrives)) return false;
    bool ok = false;
    // Stays 0 when maintenance cannot be entered, and then no error box follows below.
    ctrlaccess::ResultCode status = 0;
    static_cast<void>(Busy([&] {  // `ok` and `status` keep what the removal answered
        if (a) {
            if (!EnterArrayDriveMaintenance(c, *a, false)) return false;
            // The array is removed only once its enclosure slots are cleared. The status is copied
            // before maintenance is left, so that it describes the step that failed.
            ok = a->ClearEnclosureSlots() && a->Remove(false, false);
            status = a->status;
            if (!LeaveArrayDriveMaintenance(c, *a, false)) ErrorBox(c.status);
        } else {
            if (!EnterMirrorDriveMaintenance(c, *m, true)) return false;
            ok = m->ClearEnclosureSlots() && m->RemoveComponent(false, false, -1);
            status = m->status;
            if (!LeaveMirrorDriveMaintenance(c, *m, true)) ErrorBox(c.status);
        }
        return ok;
    }));
    if (ok) {
        // After this rescan `a` and `m` may no longer point at valid drives, so nothing below uses
        // them.
        if (!c.ScanConfiguration()) ErrorBox(c.status);
        static_cast<void>(c.NotifyConfigChange(-1, false));  // the driver's notice: the change itself is made and shown
    } else if (status != 0) {
        ErrorBox(status);
    }
    // Runs after a failure too, since the enclosure slots may already have been cleared when the
    // removal itself was refused.
    MarkChanged(c);
    return ok;
}

bool PoolAccess(model::CController& c, const MenuDrive& d) {
    model::CArrayDrive* a = d.Array(c);
    model::CMirrorDrive* m = d.Mirror(c);
    // Only a notice: the menu opens after it all the same.
    if (a ? a->IsForeignUnmounted() : m->IsForeignUnmounted()) ShowMessage(GetMessageText("M4053"));
    const bool on = (a ? a->poolAccess : m->poolAccess) != 0;
    int value = on ? 1 : 0;
    // Leaving the menu and picking the setting already in force both end here, without a call to
    // the drive.
    if (!RunSimpleMenu(kPoolMenu, value) || (value == 1) == on) return false;
    // The disk format matters only when access is switched on. Switching it off is possible
    // whatever the format.
    if (value == 1 && FirmwareBuild(c) >= model::FIRMWARE_BUILD_DISK_FORMAT &&
        (a ? a->HasOldDiskFormat() : m->HasOldDiskFormat())) {
        ShowMessage(Message("M4057", a ? "Array" : "RAID-1"));
        return false;
    }
    if (a ? a->SetHotFixPoolAccess(value == 1) : m->SetHotFixPoolAccess(value == 1)) return true;
    ErrorBox(a ? a->status : m->status);
    return false;
}

// For arrays only: on a RAID-1 drive `a` is null and the choice does nothing. Once the
// recalculation has started, the progress view opens, and the true result closes the menu after
// it.
bool Recalculate(model::CController& c, const MenuDrive& d) {
    model::CArrayDrive* a = d.Array(c);
    if (!a || !Ask("M3009")) return false;
    model::ProgressRecord p{model::PROGRESS_START, 0, 0, 0};
    if (!Busy([&] { return a->RecalculateParity(p); })) {
        ErrorBox(a->status);
        return false;
    }
    // Reads the array again before the view opens, so that it can show the recalculation just
    // started.
    static_cast<void>(a->Refresh());  // the view shows what the read left; a failure stays in `status`
    int kind = -1;
    ShowBuildProgress(c, IndexIn(c.arrayDrives, a), kind);
    return true;
}

// Returns false whatever was shown, so the menu is still there after the view.
bool Progress(model::CController& c, const MenuDrive& d) {
    int kind = -1;
    if (model::CArrayDrive* a = d.Array(c)) {
        static_cast<void>(a->Refresh());  // the view shows what the read left; a failure stays in `status`
        ShowBuildProgress(c, IndexIn(c.arrayDrives, a), kind);
    } else if (model::CMirrorDrive* m = d.Mirror(c)) {
        ShowMirrorBuildProgress(c, IndexIn(c.mirrorDrives, m), kind);
    }
    return false;
}

// Looks at every array of the controller, not just the one the menu belongs to. The notice appears
// at most once, however many arrays have level 4 or 5.
bool PeriodicVerify(model::CController& c) {
    for (const model::CArrayDrive& a : c.arrayDrives)
        if (a.record.level() == 4 || a.record.level() == 5) {
            ShowMessage(GetMessageText("M5068"));
            break;
        }
    return PeriodicParityVerify(c);
}

// Runs choice `id`; true when it reports success (the menu then closes).
bool RunChoice(model::CController& c, const MenuDrive& d, int id) {
    // Found afresh for each choice. The index is then worked out from the pointer, because the
    // called screens take a position in the controller's vector.
    model::CArrayDrive* a = d.Array(c);
    model::CMirrorDrive* m = d.Mirror(c);
    const int ai = a ? IndexIn(c.arrayDrives, a) : -1;
    const int mi = m ? IndexIn(c.mirrorDrives, m) : -1;
    switch (id) {
        case 0: return ChangeName(c, d);
        case 1: return a && ExpandArrayMenu(c, ai);
        case 2: return AddMirror(c, d);
        case 3:
            if (a && ReplaceArrayMember(c, ai)) {
                // The driver's notice: the change itself is made and shown.
                static_cast<void>(c.NotifyConfigChange(-1, false));
                return true;
            }
            return false;
        case 4: return a ? RemoveArrayMirrorComponent(c, ai) : DropMirrorComponent(c, mi);
        case 5: return RemoveDrive(c, d);
        // `m` is used without a test: when `a` is null, ArrayDriveMenu has already made sure that
        // the RAID-1 drive exists. The last argument sets this call apart from Add RAID 1
        // Component, which passes false.
        case 6: return a ? AttachArrayHotFix(c, ai, 0) : MirrorLogicalDrive(c, MasterIndex(c, *m), true);
        case 7: return a ? DetachArrayHotFix(c, ai, true) : DropPoolHotFix(c, mi, true);
        case 8: return PoolAccess(c, d);
        case 9: return a && ParityVerifyWindow(c, ai);
        case 10: return Recalculate(c, d);
        case 11: return Progress(c, d);
        case 12: return PeriodicVerify(c);
        default: return false;
    }
}

}  // namespace

// The array index is tried first, and the mirror index counts only if no array is found. Both are
// turned into drive numbers once, because the choices made in the loop can shift the indexes.
bool ArrayDriveMenu(model::CController& c, int arrayIndex, int mirrorIndex) {
    MenuDrive d;
    if (const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, arrayIndex)) d.arrayNumber = a->number;
    else if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, mirrorIndex)) d.mirrorNumber = m->number;
    else return true;
    int last = 0;
    for (;;) {
        model::CArrayDrive* a = d.Array(c);
        model::CMirrorDrive* m = d.Mirror(c);
        // A choice that returned false may still have ended with the drive gone.
        if (!a && !m) return true;
        const ItemStates states = ArrayDriveMenuStates(c, a, m && m->buildingCount > 0, RecalculateOption);
        DialogResult r;
        {
            // The block ends the menu's lifetime before RunChoice opens further screens. Its items
            // are set up anew on each pass, since a choice can change the states.
            CConMenu menu(kArrayMenu, true);
            for (int id : states.hidden) menu.HideItem(id);
            // An item can be in both sets, as Parity Recalculate is for a RAID-1 drive when its
            // option is off. Hiding wins then.
            for (int id : states.disabled)
                if (states.Disabled(id) && !states.Hidden(id)) menu.DisableItem(id);
            const std::optional<DialogResult> opened = OpenAndRun(menu, {}, last);
            if (!opened) return true;
            r = *opened;
        }
        if (r.value < 0 || r.ByKey()) return true;
        // Opens the menu on the same item again when the choice reports no success.
        last = r.value;
        if (RunChoice(c, d, r.value)) return true;
    }
}

}  // namespace textconsole::screens
