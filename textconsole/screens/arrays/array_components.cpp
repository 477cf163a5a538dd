// The components of an array: the component list the replacement runs under, the RAID-1
// components of an array and of a RAID-1 drive, and the RAID-10 test.

#include <memory>

#include "model/controller/child_index.h"
#include "model/controller/controller_description.h"
#include "textconsole/con_list.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/drive_gone.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// Bits of a component's state in the array record. Several may be set at once; ComponentStatus
// tests missing, then failed, then invalid.
constexpr uint8_t kFailed = 0x01;
constexpr uint8_t kMissing = 0x02;
constexpr uint8_t kInvalid = 0x04;

// The list ShowComponentList leaves on screen for the replacement that follows it.
std::unique_ptr<CConList>& OpenComponentList() {
    // Static, so the window outlives the call that opened it; it closes when ShowComponentList
    // next resets it.
    static std::unique_ptr<CConList> list;
    return list;
}

// Goes from the position in the array to a logical drive index and from there to the drive; null
// when either step finds nothing.
const model::CLogicalDrive* ComponentDrive(const model::CController& c, const model::CArrayDrive& a, int position) {
    const int32_t* l = model::ChildAt(a.logicalIndices, position);
    return l ? model::ChildAt(c.logicalDrives, *l) : nullptr;
}

uint8_t ComponentFlags(const model::CArrayDrive& a, int position) {
    // The record has its own order of entries, so the position is first translated. A position
    // without an entry counts as having no flags.
    const int entry = a.FindComponent(position);
    return entry < 0 ? 0 : a.record.ComponentState(static_cast<size_t>(entry));
}

std::string TypeText(const model::CController& c, const model::CLogicalDrive& ld) {
    if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld.mirrorIndex)) return Text(m->levelText);
    return Text(ld.kindText);
}

// The RAID-1 drives among the components of an array: their indices.
std::vector<int> MirrorComponents(const model::CController& c, const model::CArrayDrive& a) {
    std::vector<int> out;
    for (int32_t l : a.logicalIndices) {
        const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, l);
        // Components that are plain logical drives have no valid mirror index and are left out.
        if (ld && model::HoldsIndex(c.mirrorDrives, ld->mirrorIndex)) out.push_back(ld->mirrorIndex);
    }
    return out;
}

}  // namespace

// The array record's flags take precedence over the drive's own state, and for a RAID-1 drive the
// mirror's state over that of the logical drive. Flags 0x03 on the first failed component give
// "missing/first"; "invalid" never gets the suffix. A position without flags or drive gives an
// empty text.
std::string ComponentStatus(const model::CController& c, const model::CArrayDrive& a, int position) {
    const uint8_t flags = ComponentFlags(a, position);
    // The sign is tested first because -1 cast to unsigned would be a huge entry number that could
    // equal a stored value.
    const bool first = a.FindComponent(position) >= 0 &&
                       a.record.firstFailedComponent() == static_cast<uint32_t>(a.FindComponent(position));
    const std::string suffix = first ? "/first" : "";
    if ((flags & kMissing) != 0) return "missing" + suffix;
    if ((flags & kFailed) != 0) return "fail" + suffix;
    if ((flags & kInvalid) != 0) return "invalid";
    const model::CLogicalDrive* ld = ComponentDrive(c, a, position);
    if (!ld) return {};
    if (ld->IsMissing()) return "missing";
    if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld->mirrorIndex)) return Text(m->stateText);
    return Text(ld->stateText);
}

// Returns the chosen row, which is also the component's position in the array, or -1 when nothing
// was chosen. `lastFlagged` gets the highest row with any state flag, or -1, and is filled even
// when the user then leaves without choosing. The list stays open after the call; a call with
// `closeOnly` removes it.
int ShowComponentList(model::CController& c, int arrayIndex, int& lastFlagged, bool closeOnly, const char* titleKey) {
    OpenComponentList().reset();
    lastFlagged = -1;
    const model::CArrayDrive* shown = closeOnly ? nullptr : model::ChildAt(c.arrayDrives, arrayIndex);
    if (!shown) return -1;
    const model::CArrayDrive& a = *shown;
    const int rows = static_cast<int>(a.logicalIndices.size());
    if (rows == 0) return -1;
    auto list = std::make_unique<CConList>(kDriveListTemplate, rows, false);
    for (int i = 0; i < rows; ++i) {
        if (ComponentFlags(a, i) != 0) lastFlagged = i;
        // A component without a logical drive keeps an empty row, so that row numbers and
        // positions stay the same.
        const model::CLogicalDrive* ld = ComponentDrive(c, a, i);
        if (ld)
            list->SetLine(
                i, LogicalDriveRow(c, *ld, ' ', ComponentStatus(c, a, i), TypeText(c, *ld), FormatArrayOwner(c, a)));
    }
    const std::optional<DialogResult> opened = OpenAndRun(*list, {GetMessageText(titleKey)}, 0);
    if (!opened) return -1;
    const DialogResult r = *opened;
    // Only a list that really opened is kept; otherwise it is freed on return.
    OpenComponentList() = std::move(list);
    return r.value < 0 || r.ByKey() ? -1 : r.value;
}

bool IsRaid10Convertible(const model::CController& c, const model::CArrayDrive& a) {
    // The test for an empty array is needed because the loop below would accept an array without
    // components. What passes is a level 0 array whose components all belong to RAID-1 drives.
    if ((c.raidFlags & model::RAID_FLAG_RAID10) == 0 || a.record.level() != 0 || a.logicalIndices.empty()) return false;
    for (int32_t l : a.logicalIndices) {
        const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, l);
        if (!ld || ld->mirrorIndex < 0) return false;
    }
    return true;
}

bool AddArrayMirrorComponent(model::CController& c, int arrayIndex) {
    int flagged = -1;
    const int row = ShowComponentList(c, arrayIndex, flagged, false, "M1057");
    // Closes the list before further dialogs open. The index is not used with `closeOnly`, so -1
    // does.
    ShowComponentList(c, -1, flagged, true);
    const model::CArrayDrive* a = row < 0 ? nullptr : model::ChildAt(c.arrayDrives, arrayIndex);
    if (!a) return false;
    const model::CLogicalDrive* ld = ComponentDrive(c, *a, row);
    if (!ld || ld->IsMissing()) {
        ShowMessage(GetMessageText("M4024"));
        return false;
    }
    // MirrorLogicalDrive takes an index, so the drive's pointer is turned back into its place in
    // the list.
    return MirrorLogicalDrive(c, IndexIn(c.logicalDrives, ld), false);
}

bool RemoveArrayMirrorComponent(model::CController& c, int arrayIndex) {
    const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!a) return false;
    const std::vector<int> mirrors = MirrorComponents(c, *a);
    if (mirrors.empty()) {
        ShowMessage(GetMessageText("M5006"));
        return false;
    }
    int chosen = -1;
    {
        // The list exists only within this block and is gone before DropMirrorComponent opens its
        // own.
        CConList list(kDriveListTemplate, static_cast<int>(mirrors.size()), false);
        for (size_t i = 0; i < mirrors.size(); ++i)
            if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, mirrors[i]))
                list.SetLine(static_cast<int>(i), MirrorDriveRow(c, *m));
        const std::optional<DialogResult> opened = OpenAndRun(list, {GetMessageText("M1057")}, 0);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.value < 0 || r.ByKey()) return false;
        // Rows count the array's RAID-1 components, so the row is translated into an index of the
        // controller's mirror list.
        chosen = mirrors[static_cast<size_t>(r.value)];
    }
    return DropMirrorComponent(c, chosen);
}

namespace {

const char* const kComponentGoneText =
    "The Logical Drive %d is no longer a component of RAID-1 Drive %d !\nAnother program removed it meanwhile.";

// Whether RAID-1 drive `mirrorNumber`, as last read, has logical drive `number` among its components.
bool IsMirrorComponent(const model::CController& c, int mirrorNumber, int number) {
    // Looked up by number, since a drive's place in the list can change with each read.
    const model::CMirrorDrive* m =
        model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(static_cast<uint16_t>(mirrorNumber)));
    if (!m) return false;
    for (int32_t i : m->logicalIndices)
        if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, i); ld && ld->number == number)
            return true;
    return false;
}

}  // namespace

// Lets the user pick one component of a RAID-1 drive, or the line standing for its missing ones,
// and removes it after a confirmation. False covers a cancelled dialog, a rule that forbids the
// removal and a refusal by the controller.
bool DropMirrorComponent(model::CController& c, int mirrorIndex) {
    model::CMirrorDrive* found = model::ChildAt(c.mirrorDrives, mirrorIndex);
    if (!found) return false;
    model::CMirrorDrive& m = *found;
    const int members = static_cast<int>(m.logicalIndices.size());
    const bool missingLine = m.missingCount > 0;
    int chosen = -1;
    {
        // Missing drives share one extra row after the real ones. Two components and one missing
        // drive give three rows, and row 2 stands for the missing drive.
        CConList list(kDriveListTemplate, members + (missingLine ? 1 : 0), false);
        for (int i = 0; i < members; ++i) {
            const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, m.logicalIndices[static_cast<size_t>(i)]);
            if (!ld) continue;
            // The first `readyCount` entries count as valid: with a count of 1 and two components,
            // row 0 reads "valid" and row 1 "invalid".
            list.SetLine(i, LogicalDriveRow(c, *ld, ' ', i < m.readyCount ? "valid" : "invalid", Text(ld->kindText),
                                            FormatMirrorOwner(c, m)));
        }
        if (missingLine) list.SetLine(members, twin::FormatString("  %d missing drive(s)", m.missingCount));
        const std::optional<DialogResult> opened = OpenAndRun(list, {GetMessageText("M1018")}, 0);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.value < 0 || r.ByKey()) return false;
        chosen = r.value;
    }
    if (!Ask("M3007")) return false;
    // Without the extra row the highest choice is `members` - 1, so this branch is reached only
    // for the missing drives.
    if (chosen == members) {
        static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
        bool ok = false;
        if (EnterMirrorDriveMaintenance(c, m, true)) {
            // The result is kept while maintenance is left, so the hold is given up after a failed
            // removal too, and each failure gets its own box.
            ok = Busy([&] { return m.RemoveFailedComponents(true); });
            if (!ok) ErrorBox(m.status);
            if (!LeaveMirrorDriveMaintenance(c, m, true)) ErrorBox(c.status);
        }
        static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
        MarkChanged(c);
        return ok;
    }
    // As long as missing drives are recorded, only their line can be removed; choosing a real
    // component ends here.
    if (missingLine) {
        ShowMessage(GetMessageText("M5029"));
        return false;
    }
    // Row 0 is the only valid component when the ready count is 1, and removing it would leave
    // just invalid ones. With the same count, row 1 may still go.
    if (chosen == 0 && m.readyCount <= 1) {
        ShowMessage(GetMessageText("M5023"));
        return false;
    }
    // Both numbers are taken now, because the check after a refusal searches by number and not
    // through these references.
    const int mirrorNumber = m.number;
    const model::CLogicalDrive* component =
        model::ChildAt(c.logicalDrives, m.logicalIndices[static_cast<size_t>(chosen)]);
    const int componentNumber = component ? component->number : -1;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    bool ok = false;
    if (EnterMirrorDriveMaintenance(c, m, true)) {
        ok = Busy([&] { return m.RemoveComponent(false, false, chosen); });
        // Saved before leaving maintenance, which works on the same mirror object and could
        // replace its status.
        const ctrlaccess::ResultCode status = m.status;
        if (!LeaveMirrorDriveMaintenance(c, m, true)) ErrorBox(c.status);
        // Another program may have taken the component out while the list was open.
        if (!ok)
            SayRefusalOrGone(
                c, status, [&] { return IsMirrorComponent(c, mirrorNumber, componentNumber); },
                twin::FormatString(kComponentGoneText, componentNumber, mirrorNumber));
        else if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    }
    MarkChanged(c);
    static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
    return ok;
}

}  // namespace textconsole::screens
