// The array list: array drives and the RAID-1 drives outside arrays, the create line, the
// information and identify keys, and the hidden state patch and host drive size repair.

#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/array_drive_host_drives.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/hostless_arrays.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// A row of the list: an array or a RAID-1 drive, or the create line (both -1).
struct ArrayRow {
    int array = -1;
    int mirror = -1;
};

// Rows come out as arrays in controller order, then the RAID-1 drives that belong to no array,
// then one default row for the create line. With two arrays and RAID-1 drives 0 to 2, of which
// only 1 is outside an array, the rows are {0,-1}, {1,-1}, {-1,1} and {-1,-1}. The numbers index
// the controller's vectors, so a row is good only until these change.
std::vector<ArrayRow> ListRows(const model::CController& c) {
    std::vector<ArrayRow> rows;
    for (size_t i = 0; i < c.arrayDrives.size(); ++i) rows.push_back({static_cast<int>(i), -1});
    for (size_t i = 0; i < c.mirrorDrives.size(); ++i)
        if (c.mirrorDrives[i].arrayIndex < 0) rows.push_back({-1, static_cast<int>(i)});
    rows.push_back({});
    return rows;
}

void OpenRow(model::CController& c, const ArrayRow& row) {
    if (row.array >= 0) {
        const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, row.array);
        if (a && a->IsConfigAllowed()) ArrayDriveMenu(c, row.array, -1);
        else if (a) ShowMessage(GetMessageText("M4045"));
    } else if (row.mirror >= 0) {
        const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, row.mirror);
        if (m && m->IsConfigAllowed()) ArrayDriveMenu(c, -1, row.mirror);
    } else {
        // A refusal after which the free drives are others (the rescan that explains it found
        // one taken by another program) offers the drives now free.
        for (bool again = true; again;) {
            // Taken before the dialog, so that a failed creation can be told apart by whether the
            // free drives changed meanwhile.
            const std::vector<int> offered = SelectableDrives(c, 0);
            std::vector<int> chosen;
            int master = -1;
            if (!SelectDrives(c, 0, 0, chosen, master)) return;
            if (CreateArrayDrive(c, chosen, master)) {
                // The driver's notice: the change itself is made and shown.
                static_cast<void>(c.NotifyConfigChange(-1, false));
                return;
            }
            // If drives {2,3,5} were offered and {2,5} are free after the refusal, the selection
            // opens again. If the set is unchanged, the same choice would meet the same refusal,
            // so the loop ends.
            again = SelectableDrives(c, 0) != offered;
        }
    }
}

// The host drives' capacities plus the room before the first one.
uint64_t HostDriveSpan(const model::CController& c, const model::CArrayDrive& a) {
    // 64 bits wide, so that adding up several host drives does not wrap before the total is
    // compared with the array's capacity.
    uint64_t total = 0;
    for (int32_t h : a.hostDrives) {
        const model::CHostDrive* hd = model::ChildAt(c.hostDrives, h);
        if (!hd) continue;
        total += hd->entry.size();
        // Only the host drive with split index 0 adds the leading room, and its start counts once
        // per split. A size of 5000, a start of 100 and a split count of 2 give 5200. The widening
        // comes before the multiplication, which keeps the product from wrapping.
        if (hd->splitIndex == 0) total += uint64_t{static_cast<uint32_t>(hd->splitCount)} * hd->entry.start();
    }
    return total;
}

// On a RAID-1 row or the create line `a` is null, so each array key has to test it. F10 is the one
// key that acts whatever the row is.
void OnKey(model::CController& c, const ArrayRow& row, int key) {
    model::CArrayDrive* a = model::ChildAt(c.arrayDrives, row.array);
    switch (key) {
        case twin::KEY_F2:
        case twin::KEY_F4:
            if (a) ShowArrayInfo(c, row.array);
            else if (row.mirror >= 0) ShowMirrorInfo(c, row.mirror);
            break;
        case twin::KEY_F5:
            if (a) static_cast<void>(a->Identify());  // only the identify light: nothing to undo
            // Only the identify light: nothing to undo.
            else if (model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, row.mirror))
                static_cast<void>(m->Identify());
            break;
        case twin::KEY_F10:
            static_cast<void>(Busy([&] { return c.ScanConfiguration(); }));
            break;  // a failed read shows what the last one left
        case twin::KEY_CTRL_F2:
        case twin::KEY_CTRL_F4:
        case twin::KEY_CTRL_P:
            // The controller is marked changed only when the patch went through. PatchArrayState
            // makes its own cluster check and asks the user itself.
            if (a && a->IsConfigAllowed() && PatchArrayState(c, row.array)) MarkChanged(c);
            break;
        case twin::KEY_F9:
            // An array without host drives has a span of 0, which differs from its capacity, so
            // the repair opens for it too and can create the missing host drive.
            if (ArrayResizeOption && a && a->IsConfigAllowed() && HostDriveSpan(c, *a) != a->record.capacity())
                FixHostDriveSize(c, row.array);
            break;
        default: break;
    }
}

// The numbers are what FixHostDriveSize gets back as the choice and what it passes to DisableItem:
// 0 leads to SetSize, 1 to Grow or to a new host drive.
const DialogItem kFixSizeItems[] = {{"Set Host Drive size to Array Drive size", 0},
                                    {"Use free drive space as new Host Drive", 1}};
const MenuTemplate kFixSizeMenu{9, 5, 0, " Fix Host Drive size ", nullptr, kFixSizeItems};

}  // namespace

bool ConfigureArrayDrives(model::CController& c) {
    static_cast<void>(Busy([&] { return c.ScanConfiguration(); }));  // a failed read shows what the last one left
    OfferHostlessArrays(c);
    // Keys that end the list's run and come back as a key result. Each needs its case in OnKey,
    // and a key added there has no effect until it is listed here as well.
    static constexpr std::array<int, 8> kKeys = {twin::KEY_F2,      twin::KEY_F4,     twin::KEY_F10, twin::KEY_CTRL_F2,
                                                 twin::KEY_CTRL_F4, twin::KEY_CTRL_P, twin::KEY_F5,  twin::KEY_F9};
    int at = 0;
    for (;;) {
        // Built anew on each pass, because the row just opened or an F10 rescan may have added,
        // removed or moved drives.
        const std::vector<ArrayRow> rows = ListRows(c);
        CConList list(kDriveListTemplate, static_cast<int>(rows.size()), true);
        for (size_t i = 0; i < rows.size(); ++i) {
            const ArrayRow& r = rows[i];
            if (const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, r.array))
                list.SetLine(static_cast<int>(i), ArrayDriveRow(c, *a));
            else if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, r.mirror))
                list.SetLine(static_cast<int>(i), MirrorDriveRow(c, *m));
            else if (r.array < 0 && r.mirror < 0) list.SetLine(static_cast<int>(i), GetMessageText("M1007"));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1011"), GetMessageText("M1020"), UnusableRun::Said}, at, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0) return true;
        // Kept across passes, so that the list opens again on the row last used.
        at = r.value;
        // The list stays behind what its row opens, as every list of the program does.
        const ArrayRow row = rows[static_cast<size_t>(at)];
        if (r.ByKey()) OnKey(c, row, r.key);
        else OpenRow(c, row);
    }
}

// Returns true only when a host drive was created or resized. A missing array, a cancelled menu, a
// declined question and a failed call all give false.
bool FixHostDriveSize(model::CController& c, int arrayIndex) {
    model::CArrayDrive* found = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!found) return false;
    model::CArrayDrive& a = *found;
    ShowMessage(GetMessageText("M5058"));
    const uint32_t capacity = a.record.capacity();
    uint64_t sum = 0;
    for (int32_t h : a.hostDrives)
        if (const model::CHostDrive* hd = model::ChildAt(c.hostDrives, h)) sum += hd->entry.size();
    CConMenu menu(kFixSizeMenu, true);
    if (a.hostDrives.empty()) {
        // Without a host drive there is nothing to resize. Only the second item stays, and it ends
        // in MakeArrayHostDrive.
        menu.DisableItem(0);
    } else {
        // Host drives that already exceed the array leave no free space to add.
        if (capacity < sum) menu.DisableItem(1);
        // Setting one host drive to the full array size makes sense only if it is the only one.
        // Both tests can apply at once: two host drives totalling 1200 on an array of 1000 disable
        // both items.
        if (a.hostDrives.size() > 1) menu.DisableItem(0);
    }
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.value < 0 || r.ByKey() || !Ask("M3106")) return false;
    // Has to come before front() below, which needs a host drive in the list.
    if (a.hostDrives.empty()) return MakeArrayHostDrive(c, a);
    model::CHostDrive* firstHost = model::ChildAt(c.hostDrives, a.hostDrives.front());
    if (!firstHost) return false;
    model::CHostDrive& first = *firstHost;
    bool ok = false;
    if (r.value == 0) {
        ok = Busy([&] { return first.SetSize(capacity, true); });
    } else {
        const uint64_t used = sum + uint64_t{static_cast<uint32_t>(first.splitCount)} * first.entry.start();
        // Keeps the unsigned subtraction below from wrapping and refuses a growth of zero. With a
        // capacity of 10000, sizes of 6000, a split count of 2 and a start of 100, `used` is 6200
        // and the drive grows by 3800.
        if (used >= capacity) return false;
        ok = Busy([&] { return first.Grow(static_cast<uint32_t>(capacity - used), true, true, false); });
    }
    if (!ok) ErrorBox(first.status);
    return ok;
}

// Works in two passes: a check-only call finds a state the array would accept, then, once the user
// agrees, the same call without that flag makes the change under maintenance.
bool PatchArrayState(model::CController& c, int arrayIndex) {
    model::CArrayDrive* found = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!found) return false;
    model::CArrayDrive& a = *found;
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && a.IsClusterDrive() && a.IsForeignUnmounted()) {
        ShowMessage(GetMessageText("M5066"));
        return false;
    }
    struct Target {
        int32_t state;
        const char* text;
    };
    // The order is the preference: the first state that passes the check is the one offered, so
    // FAIL comes up only when the other two are refused.
    static constexpr Target kTargets[] = {{4, "READY"}, {0, "IDLE/BUILD"}, {6, "FAIL"}};
    const Target* accepted = nullptr;
    static_cast<void>(Busy([&] {  // `accepted` keeps the state the check let through
        for (const Target& t : kTargets) {
            if (a.PatchState({model::PROGRESS_START | model::PROGRESS_CHECK_ONLY, t.state})) {
                // The table is static, so the pointer stays valid after the lambda has returned.
                accepted = &t;
                return true;
            }
        }
        return false;
    }));
    if (!accepted || !AskYesNo(Message("M3015", accepted->text))) return false;
    bool ok = false;
    static_cast<void>(Busy([&] {  // `ok` keeps what the patch answered
        // If maintenance cannot be entered, no patch is sent and `ok` stays false, which leads to
        // the error box below.
        if (!EnterArrayDriveMaintenance(c, a, false)) return false;
        ok = a.PatchState({model::PROGRESS_START, accepted->state});
        // Saved across the leaving of maintenance and put back afterwards, so that the box below
        // reports the patch's own answer. A failure to leave is shown separately and does not
        // alter `ok`.
        const ctrlaccess::ResultCode status = a.status;
        if (!LeaveArrayDriveMaintenance(c, a, false)) ErrorBox(c.status);
        a.status = status;
        return ok;
    }));
    if (!ok) ErrorBox(a.status);
    return ok;
}

}  // namespace textconsole::screens
