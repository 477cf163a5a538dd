// Hot fix drives of an array drive and its information list, as the host drive menu
// reaches them.

#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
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

const DialogItem kHotFixTypeItems[] = {{" P&rivate Hot Fix ", 0}, {" P&ool Hot Fix ", 1}};
const MenuTemplate kHotFixTypeMenu{0, 0, 0, "Choose Type", nullptr, kHotFixTypeItems};

model::CArrayDrive* ArrayAt(model::CController& c, int index) { return model::ChildAt(c.arrayDrives, index); }

bool FirstHostIsCluster(const model::CController& c, const model::CArrayDrive& a) {
    for (int32_t h : a.hostDrives)
        if (const model::CHostDrive* host = model::ChildAt(c.hostDrives, h))
            return host->clusterType == model::CLUSTER_SHARED;
    return false;
}

// The state a drive shows of itself: its RAID-1 drive's for a RAID-1 member.
std::string DriveState(const model::CController& c, const model::CLogicalDrive& ld) {
    if (ld.IsMissing()) return "missing";
    if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld.mirrorIndex)) return Text(m->stateText);
    return Text(ld.stateText);
}

// The state of component `ld` at `position` of an array: the array record's mark of a failed
// or missing component, else the drive's own state.
std::string ComponentState(const model::CController& c, const model::CArrayDrive& a, int position,
                           const model::CLogicalDrive& ld) {
    const int entry = a.FindComponent(position);
    if (ld.IsMissing()) return "missing";
    if (entry >= 0 && a.record.ComponentState(static_cast<size_t>(entry)) != 0) return "fail";
    return DriveState(c, ld);
}

std::string ComponentType(const model::CController& c, const model::CLogicalDrive& ld) {
    if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld.mirrorIndex)) return Text(m->levelText);
    return Text(ld.kindText);
}

std::string Role(const model::CLogicalDrive& ld) {
    const bool master = ld.IsMaster(), parity = ld.IsParity();
    if (master && parity) return "Master/Parity";
    if (master) return "Master";
    if (parity) return "Parity";
    if (ld.IsPrivateHotFix()) return GetMessageText("M1026");
    return {};
}

// The hot fix type: private or pool, as the array allows and `mode` (0 ask, 1 private, 2
// pool) says; nothing when the question was left.
std::optional<bool> ChooseHotFixType(const model::CController& c, const model::CArrayDrive& a, int mode) {
    if (FirstHostIsCluster(c, a) || (FirmwareBuild(c) >= model::FIRMWARE_BUILD_DISK_FORMAT && a.HasOldDiskFormat()))
        return false;
    if (mode != 0) return mode == 2;
    CConMenu menu(kHotFixTypeMenu, false);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, -1);
    if (!opened || opened->value < 0 || opened->ByKey()) return std::nullopt;
    return opened->value == 1;
}

}  // namespace

bool AttachArrayHotFix(model::CController& c, int arrayIndex, int mode) {
    model::CArrayDrive* a = ArrayAt(c, arrayIndex);
    if (!a) return false;
    const int number = a->number;
    const TargetRecord target{TargetRecord::Kind::Array, number};
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    auto end = [&](bool ok) {
        static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
        return ok;
    };
    const std::optional<Candidate> choice = ChooseComponent(c, target, kOfferDisks | kOfferHotPlug, true);
    if (!choice) return end(false);
    // Every question comes before the drive is made: a console left at one leaves nothing.
    a = ArrayAt(c, c.FindArrayDrive(static_cast<uint16_t>(number)));
    const std::optional<bool> pool = a ? ChooseHotFixType(c, *a, mode) : std::nullopt;
    if (!pool) return end(false);
    // The hot fix drive's host drive is taken off before it joins.
    const int added = RescanForChosenDrive(c, MakeChosenComponent(c, target, *choice));
    const model::CLogicalDrive* addedDrive = model::ChildAt(c.logicalDrives, added);
    if (!addedDrive) return end(false);
    const auto addedNumber = static_cast<uint16_t>(addedDrive->number);
    bool ok = false;
    a = ArrayAt(c, c.FindArrayDrive(static_cast<uint16_t>(number)));
    if (a) {
        a->SelectDrive(added);
        if (Busy([&] { return EnterArrayDriveMaintenance(c, *a, false); })) {
            ok = a->AddHotFix(*pool, false);
            const ctrlaccess::ResultCode status = a->status;
            if (!LeaveArrayDriveMaintenance(c, *a, false)) ErrorBox(c.status);
            if (!ok) ErrorBox(status);
            else if (!c.ScanConfiguration()) ErrorBox(c.status);
            MarkChanged(c);
        }
    }
    // The drive was made for this hot fix alone: without the hot fix it goes again.
    if (!ok && MakesNewDrive(*choice)) RemoveUnjoinedDrive(c, addedNumber);
    return end(ok);
}

namespace {

// The hot fix drives array `a` may give up: its private ones first, then the pool's.
std::vector<int> HotFixRows(const model::CController& c, const model::CArrayDrive& a, size_t& privateCount) {
    std::vector<int> rows;
    for (int32_t l : a.logicalIndices)
        if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, l); ld && ld->IsPrivateHotFix())
            rows.push_back(l);
    privateCount = rows.size();
    for (size_t i = 0; i < c.logicalDrives.size(); ++i)
        if (c.logicalDrives[i].IsPoolHotFix()) rows.push_back(static_cast<int>(i));
    return rows;
}

enum class Removal { Done, Gone };

// Removes hot fix drive `chosen` of array `a`. Gone when the controller refused because
// another program had removed the drive meanwhile: the configuration is read again then.
Removal RemoveHotFix(model::CController& c, model::CArrayDrive& a, int chosen, bool pool) {
    const model::CLogicalDrive* drive = model::ChildAt(c.logicalDrives, chosen);
    const int number = drive ? drive->number : -1;
    Removal result = Removal::Done;
    static_cast<void>(Busy([&] { return c.BeginConfigChange(); }));  // not every firmware takes the notice
    if (EnterArrayDriveMaintenance(c, a, false)) {
        const bool ok = a.RemoveHotFix(chosen, pool, false);
        const ctrlaccess::ResultCode status = a.status;
        if (!LeaveArrayDriveMaintenance(c, a, false)) ErrorBox(c.status);
        if (!ok) {
            if (SayRefusalOrHotFixGone(c, number, status)) result = Removal::Gone;
        } else if (!Busy([&] { return c.Rescan(); })) {
            ErrorBox(c.status);
        }
        MarkChanged(c);
    }
    static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
    return result;
}

}  // namespace

bool DetachArrayHotFix(model::CController& c, int arrayIndex, bool pool) {
    model::CArrayDrive* a = ArrayAt(c, arrayIndex);
    if (!a) return false;
    const int arrayNumber = a->number;
    bool first = true;
    // A drive another program removed meanwhile brings the list back, read again.
    for (;; first = false) {
        if (!first) a = ArrayAt(c, c.FindArrayDrive(static_cast<uint16_t>(arrayNumber)));
        if (!a) return true;
        size_t privateCount = 0;
        const std::vector<int> rows = HotFixRows(c, *a, privateCount);
        if (rows.empty()) {
            ShowMessage(GetMessageText("M5007"));
            return !first;
        }
        if (rows.size() > privateCount && FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && a->IsClusterDrive() &&
            a->IsForeignUnmounted()) {
            ShowMessage(GetMessageText("M5066"));
            return !first;
        }
        CConList list(kDriveListTemplate, static_cast<int>(rows.size()), false);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, rows[i]))
                list.SetLine(static_cast<int>(i), LogicalDriveRow(c, *ld, ' ', DriveState(c, *ld),
                                                                  ComponentType(c, *ld), FormatArrayOwner(c, *a)));
        }
        const std::optional<DialogResult> opened = OpenAndRun(list, {GetMessageText("M1015")}, 0);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0 || !Ask("M3007")) return true;
        const bool fromPool = pool && static_cast<size_t>(r.value) >= privateCount;
        if (RemoveHotFix(c, *a, rows[static_cast<size_t>(r.value)], fromPool) == Removal::Done) return true;
    }
}

bool ShowArrayInfo(model::CController& c, int arrayIndex) {
    model::CArrayDrive* a = ArrayAt(c, arrayIndex);
    if (!a) return true;
    std::vector<int> rows(a->logicalIndices.begin(), a->logicalIndices.end());
    const size_t components = rows.size();
    if (a->poolAccess != 0)
        for (size_t i = 0; i < c.logicalDrives.size(); ++i)
            if (c.logicalDrives[i].IsPoolHotFix()) rows.push_back(static_cast<int>(i));
    if (rows.empty()) return true;
    static constexpr std::array<int, 3> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F5};
    int row = 0;
    for (;;) {
        CConList list(kDriveListTemplate, static_cast<int>(rows.size()), false);
        for (size_t i = 0; i < rows.size(); ++i) {
            const model::CLogicalDrive* found = model::ChildAt(c.logicalDrives, rows[i]);
            if (!found) continue;
            const model::CLogicalDrive& ld = *found;
            const std::string role = i < components ? Role(ld) : std::string(GetMessageText("M1027"));
            const std::string state =
                i < components ? ComponentState(c, *a, static_cast<int>(i), ld) : DriveState(c, ld);
            list.SetLine(static_cast<int>(i), LogicalDriveRow(c, ld, ' ', state, ComponentType(c, ld), role));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1029"), GetMessageText("M1021")}, row, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0) return true;
        row = r.value;
        if (!r.ByKey()) continue;
        const int index = rows[static_cast<size_t>(row)];
        model::CLogicalDrive* found = model::ChildAt(c.logicalDrives, index);
        if (!found) continue;
        model::CLogicalDrive& ld = *found;
        if (r.key == twin::KEY_F5) {
            // Only the identify light: nothing to undo.
            if (model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld.mirrorIndex))
                static_cast<void>(m->Identify());
            else if (ld.mirrorIndex < 0) static_cast<void>(ld.Identify());  // only the identify light: nothing to undo
        } else if (ld.mirrorIndex >= 0) {
            ShowMirrorInfo(c, ld.mirrorIndex);
        } else if (!ld.IsMissing()) {
            ShowLogicalDriveDisks(c, index);
        }
    }
}

}  // namespace textconsole::screens
