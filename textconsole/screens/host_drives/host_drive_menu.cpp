// The " Host Drive " menu: name, number, removal, hot fix drives, merge, boot code, cluster
// type, transaction tracking, write through and write protection of one host drive.

#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/drive_disks.h"
#include "textconsole/screens/common/drive_gone.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/menu_states.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/host_drives/host_drive_screens.h"

namespace textconsole::screens {
namespace {

// Offers the operations on one host drive and carries out the chosen one. HostDriveMenu first
// turns away drives that cannot be worked on, then fills the express or advanced item table with
// current states, runs it once and passes the chosen id to a helper. The ids tie the tables, the
// item texts, the state sets and the switch together, so they must change together. Helpers
// typically check for a mounted drive, ask, call the drive's method and show its status on
// failure. Renumbering and removal also need maintenance mode around the change.
const DialogItem kExpressItems[] = {
    {"&Change Drive Name", 0},
    {"&Swap Host Drives", 1},
    {"&Remove Host Drive", 2},
    {"\xC4", -1},
    {"&Add Hot Fix Drive", 3},
    {"Re&move Hot Fix Drive", 4},
    {"\xC4", -1},
    {"&Overwr. Master Boot Code", 8},
    {"\xC4", -1},
    {"Cl&uster Type (%s)", 10},
};
// Items shared with the express table keep their ids, so one switch serves both menus. Ids 3 and 4
// occur in the express table alone, ids 6, 11 and 12 here alone.
const DialogItem kAdvancedItems[] = {
    {"&Change Drive Name", 0},
    {"&Swap Host Drives", 1},
    {"&Remove Host Drive", 2},
    {"\xC4", -1},
    {"Mer&ge Host Drives", 6},
    {"\xC4", -1},
    {"&Partition Drive", 7},
    {"&Overwr. Master Boot Code", 8},
    {"\xC4", -1},
    {"Cl&uster Type (%s)", 10},
    {"&Transaction Tracking (%s)", 11},
    {"&Write Through (%s)", 12},
};
const MenuTemplate kExpressMenu{30, 10, 0, " Host Drive ", nullptr, kExpressItems};
const MenuTemplate kAdvancedMenu{30, 10, 0, " Host Drive ", nullptr, kAdvancedItems};

model::CHostDrive* HostAt(model::CController& c, int index) { return model::ChildAt(c.hostDrives, index); }
// Turns a host drive number into an index for HostAt. The number is what to keep across a scan,
// since indexes may shift.
int IndexOfHost(const model::CController& c, int number) { return c.FindHostDrive(static_cast<uint16_t>(number)); }

bool Shared(const model::CHostDrive& h) { return h.mountedByOwner != 0; }

std::string ClusterText(const model::CHostDrive& h) {
    switch (h.clusterType) {
        case model::CLUSTER_NONE: return "Not configured";
        case model::CLUSTER_SHARED: return "Cluster";
        // A private drive with an owner word set belongs to another side and reads as remote; with
        // 0 it is local.
        case model::CLUSTER_PRIVATE: return h.ownerWord != 0 ? "Priv./remote" : "Priv./local";
        default: return "---";
    }
}

// The host drives on the drive `h` lies on.
std::vector<int32_t> HostsOnBase(const model::CController& c, const model::CHostDrive& h) {
    // The lists hold indexes into the controller's host drives, not drive numbers. A drive without
    // a base gives an empty list.
    const auto [a, m, ld] = BaseDriveOf(c, h);
    if (a) return a->hostDrives;
    if (m) return m->hostDrives;
    if (ld) return ld->hostDriveIndices;
    return {};
}

void ChangeName(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return;
    auto name = AskDriveName(h->entry.name());
    if (!name) return;
    if (!CallReopened([&] { return h->SetName(*name, true); }, h->status))
        SayRefusalOrDriveGone(c, DriveKind::Host, h->number, h->status);
}

void SwapHostDrives(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return;
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && Shared(*h)) {
        ShowMessage(GetMessageText("M5066"));
        return;
    }
    if (!Ask("M3037")) return;
    // The same limit feeds the prompt and the input check: 0 to 34 on older firmware, 0 to 254
    // from the table parts version on.
    const long high = FirmwareMinor(c) < model::FIRMWARE_MINOR_TABLE_PARTS ? 34 : 254;
    auto number = AskNumber(twin::FormatString("New Drive No. (0..%d): ", high), 3, 0, high, h->number);
    if (!number) return;
    // -1 holds the whole controller. Once this succeeds, no path may return before
    // LeaveMaintenanceMode, which is why a failed renumbering just reports and runs on.
    if (!c.EnterMaintenanceMode(-1)) {
        ShowMaintenanceRefusal(c);
        return;
    }
    if (!Busy([&] { return h->ChangeNumber(static_cast<int32_t>(*number), true); })) ErrorBox(h->status);
    MarkChanged(c);
    if (!c.LeaveMaintenanceMode(-1)) ErrorBox(c.status);
}

// Settles all questions before touching the controller, then enters maintenance mode, removes,
// leaves and rescans. A refusal during the questions therefore needs no undoing.
void RemoveHostDrive(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return;
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && Shared(*h)) {
        ShowMessage(GetMessageText("M5066"));
        return;
    }
    static_cast<void>(Busy([&] { return h->Refresh(); }));  // a failed read shows what the last one left
    // Copied now because the number is still needed for the driver's notice after the removal.
    const int number = h->number;
    const bool noPartitions = HasNoPartitions(c, number);
    const std::vector<int32_t> neighbours = HostsOnBase(c, *h);
    const uint8_t baseNumber = h->baseNumber();
    bool asked = false;
    // A drive without partitions may still share its base with drives that have some. The first
    // such neighbour decides: outside AdminMode the removal ends, in it one question covers them
    // all.
    if (noPartitions && neighbours.size() > 1) {
        for (int32_t n : neighbours) {
            const model::CHostDrive* neighbour = model::ChildAt(c.hostDrives, n);
            if (!neighbour || HasNoPartitions(c, neighbour->number)) continue;
            if (!AdminMode) {
                ShowMessage(Message("M4043", baseNumber));
                return;
            }
            if (!Ask("M3077")) return;
            asked = true;
            break;
        }
    }
    // A drive with partitions of its own takes this check instead of the neighbour search, so
    // M3077 and M3072 never both appear.
    if (!noPartitions) {
        if (!AdminMode) {
            ShowMessage(GetMessageText("M4034"));
            return;
        }
        if (!Ask("M3072")) return;
        asked = true;
    }
    if (neighbours.size() > 1) {
        std::string numbers;
        // Lists at most eight numbers. Drives 0, 1 and 12 give " 0, 1,12," and the last comma is
        // cut; with nine or more the comma stays and "..." follows it.
        for (size_t i = 0; i < neighbours.size() && i < 8; ++i)
            if (const model::CHostDrive* neighbour = model::ChildAt(c.hostDrives, neighbours[i]))
                numbers += twin::FormatString("%2d,", neighbour->number);
        if (neighbours.size() > 8) numbers += "...";
        else if (!numbers.empty()) numbers.pop_back();
        if (!AskYesNo(Message("M3019", baseNumber, numbers))) return;
    } else if (!asked && !Ask("M3007")) {
        return;
    }
    int maintenanceDrive = number;
    const model::CArrayDrive* array = BaseDriveOf(c, *h).array;
    // Holding the one drive is the normal case. With a nonzero offline state of the array on
    // cluster firmware, the whole controller is held instead.
    if (array && FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && array->record.offline() != 0)
        maintenanceDrive = -1;
    if (!Busy([&] { return c.EnterMaintenanceMode(maintenanceDrive); })) {
        if (AdminMode) {
            // An AdminMode user may release an existing hold on the whole controller here. The
            // removal is not retried afterwards; it has to be chosen again.
            if (Ask("M3038") && !Busy([&] { return c.LeaveMaintenanceMode(-1); })) ErrorBox(c.status);
        } else {
            ShowMaintenanceRefusal(c);
        }
        return;
    }
    const bool removed = Busy([&] { return h->Remove(false, false); });
    // Saved at once, so the error shown below is that of the removal, whatever the calls in
    // between do.
    const ctrlaccess::ResultCode status = h->status;
    // Leave what was entered: the drive's own hold, or the whole controller's.
    if (!c.LeaveMaintenanceMode(maintenanceDrive)) ErrorBox(c.status);
    static_cast<void>(c.NotifyConfigChange(number, true));  // the driver's notice: the change itself is made and shown
    if (!removed) {
        ErrorBox(status);
        return;
    }
    // The rescan may replace the drive objects, so h must not be used from here on.
    if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    MarkChanged(c);
}

void WriteBootCode(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h || !Ask("M3023")) return;
    // Taken before the scan, which may invalidate h or move the drive to another index.
    const int number = h->number;
    if (!h->WriteMasterBootCode()) {
        static_cast<void>(Busy([&] { return c.ScanConfiguration(); }));  // the second write answers for both
        // The drive is found again by number for the second attempt. If the scan no longer finds
        // it, there is no second write and no error box.
        h = HostAt(c, IndexOfHost(c, number));
        if (h && !h->WriteMasterBootCode()) ErrorBox(h->status);
    }
    c.flags |= 0x02;
}

// The On/Off menu preset to `on`; the new state when it changed.
std::optional<bool> AskOnOff(bool on) {
    int value = on ? 1 : 0;
    // An empty result means leave the setting alone. False is a real answer, "off", so callers
    // must test the optional before its value.
    if (!RunSimpleMenu(kOffOnMenu, value)) return std::nullopt;
    return value == 1;
}

void TransactionTracking(model::CController& c, model::CHostDrive& h) {
    // Newer builds allow the change on a mounted drive; older ones refuse it.
    if (FirmwareBuild(c) < model::FIRMWARE_BUILD_SHARED_TRACKING && Shared(h)) {
        ShowMessage(GetMessageText("M5066"));
        return;
    }
    // The attribute bit says "no tracking", so a set bit means Off.
    const bool on = (h.entry.attributes() & model::HOST_ATTR_NO_TRANSACTION_TRACKING) == 0;
    auto next = AskOnOff(on);
    if (!next) return;
    // A notice when switching off on an array or mirror; it does not stop the change.
    if (!*next && BaseOf(c, h).kind != DriveBase::Kind::Logical) ShowMessage(GetMessageText("M5065"));
    if (!Busy([&] { return h.SetTransactionTracking(*next, true); })) ErrorBox(h.status);
}

void WriteThrough(model::CHostDrive& h) {
    if (Shared(h)) {
        ShowMessage(GetMessageText("M5066"));
        return;
    }
    const bool on = (h.entry.attributes() & model::HOST_ATTR_WRITE_THROUGH) != 0;
    auto next = AskOnOff(on);
    if (!next) return;
    // The drive takes the opposite setting: choosing On for write through calls SetWriteBack with
    // false.
    if (!Busy([&] { return h.SetWriteBack(!*next, true); })) ErrorBox(h.status);
}

void WriteProtection(model::CHostDrive& h) {
    // Works as a toggle: the current state picks the question, and a yes sets the reverse.
    const bool isProtected = (h.entry.attributes() & model::HOST_ATTR_WRITE_PROTECTED) != 0;
    if (!Ask(isProtected ? "M3068" : "M3067")) return;
    if (!h.SetWriteProtected(!isProtected, true)) ErrorBox(h.status);
}

void AddHotFix(model::CController& c, int hostIndex) {
    const model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return;
    const DriveBase base = BaseOf(c, *h);
    if (base.kind == DriveBase::Kind::Array) {
        AttachArrayHotFix(c, base.index, 2);
    } else if (base.kind == DriveBase::Kind::Mirror) {
        // A mirror gets its extra drive through its master, passed on as an index into the logical
        // drives. A missing mirror or master ends this quietly.
        const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, base.index);
        const model::CLogicalDrive* master = m ? MasterOf(c, *m) : nullptr;
        if (master) MirrorLogicalDrive(c, IndexIn(c.logicalDrives, master), true);
    } else if (base.kind == DriveBase::Kind::Logical) {
        MirrorLogicalDrive(c, base.index, true);
    }
}

void RemoveHotFix(model::CController& c, int hostIndex) {
    const model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return;
    const DriveBase base = BaseOf(c, *h);
    if (base.kind == DriveBase::Kind::Array) DetachArrayHotFix(c, base.index, true);
    else if (base.kind == DriveBase::Kind::Mirror) DropPoolHotFix(c, base.index, true);
}

}  // namespace

// True means the split or merge was made. Refusal, a declined question and failure all give false,
// and the controller is not marked as changed.
bool SplitMergeHostDrive(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return false;
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && Shared(*h)) {
        ShowMessage(GetMessageText("M5066"));
        return false;
    }
    if (!Ask("M3024")) return false;
    if (!Busy([&] { return h->SplitMerge(true); })) {
        ErrorBox(h->status);
        return false;
    }
    MarkChanged(c);
    return true;
}

// False means the choice could not be offered. Once the dialog has run the result is true, even
// when it was cancelled or the change failed and was reported.
bool SelectClusterType(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return false;
    uint8_t onCluster = 0;
    // The return value tells whether the query worked; the answer itself is in onCluster.
    if (!h->IsOnClusterChannel(onCluster)) {
        ErrorBox(h->status);
        return false;
    }
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && Shared(*h)) {
        ShowMessage(GetMessageText("M5066"));
        return false;
    }
    // The numbers are the cluster types handed to SetClusterType, not positions: "Private local"
    // stands second but is 2.
    static const DialogItem kItems[] = {{"Not configured", 0}, {"Private local", 2}, {"Cluster", 1}};
    const MenuTemplate tmpl{0, 0, 0, nullptr, nullptr, kItems};
    CConMenu menu(tmpl, false);
    // Off a cluster channel the user gets a notice and may still pick "Not configured"; on one,
    // that item is disabled.
    if (onCluster == 0) ShowMessage(GetMessageText("M4036"));
    else menu.DisableItem(0);
    if (!ClusterTypeOffered(c, *h, onCluster != 0)) menu.DisableItem(1);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, h->clusterType);
    if (!opened) return false;
    const DialogResult r = *opened;
    // Picking the current type counts as no change, so nothing is written to the drive.
    if (r.value < 0 || r.ByKey() || r.value == h->clusterType) return true;
    if (!Busy([&] { return h->SetClusterType(static_cast<uint8_t>(r.value), true); })) ErrorBox(h->status);
    return true;
}

bool HostDriveMenu(model::CController& c, int hostIndex) {
    model::CHostDrive* h = HostAt(c, hostIndex);
    if (!h) return true;
    // A private drive with an owner only brings a message and goes on to the menu; a shared one
    // with an owner ends here.
    if (h->clusterType == model::CLUSTER_PRIVATE && h->ownerWord != 0) {
        ShowMessage(Message("M5035", static_cast<uint32_t>(h->ownerWord)));
    } else if (h->clusterType == model::CLUSTER_SHARED && h->ownerWord != 0) {
        ShowMessage(GetMessageText("M5036"));
        return true;
    }
    if (BaseOf(c, *h).kind == DriveBase::Kind::None) {
        ShowMessage(GetMessageText("M5063"));
        return true;
    }
    const ItemStates states = HostDriveMenuStates(c, *h);
    CConMenu menu(AdvancedMenu ? kAdvancedMenu : kExpressMenu, true);
    menu.SetItemTextById(10, ClusterText(*h));
    // Set for either menu, although ids 11 and 12 exist only in the advanced table.
    menu.SetItemTextById(11, (h->entry.attributes() & model::HOST_ATTR_NO_TRANSACTION_TRACKING) == 0 ? "On" : "Off");
    menu.SetItemTextById(12, (h->entry.attributes() & model::HOST_ATTR_WRITE_THROUGH) != 0 ? "On" : "Off");
    for (int id : states.hidden) menu.HideItem(id);
    for (int id : states.disabled)
        if (!states.hidden.count(id) && !states.enabled.count(id)) menu.DisableItem(id);
    static constexpr std::array<int, 1> kKeys = {twin::KEY_F9};
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0, kKeys);
    if (!opened) return true;
    const DialogResult r = *opened;
    if (r.value == DIALOG_ESC && !r.ByKey()) return true;
    // Tested after the dialog, so the menu can still be opened and read for a shared drive not
    // mounted here. It must stay ahead of both the key and the switch to cover F9 as well.
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && h->clusterType == model::CLUSTER_SHARED &&
        h->mountedHere == 0) {
        ShowMessage(GetMessageText("M4045"));
        return true;
    }
    // F9 is the one key passed to the dialog, so it needs no comparison here.
    if (r.ByKey()) {
        WriteProtection(*h);
        return true;
    }
    // The menu ends after one operation. Several of them can rescan and leave h dangling, so
    // nothing after the switch may use it.
    switch (r.value) {
        case 0: ChangeName(c, hostIndex); break;
        case 1: SwapHostDrives(c, hostIndex); break;
        case 2: RemoveHostDrive(c, hostIndex); break;
        case 3: AddHotFix(c, hostIndex); break;
        case 4: RemoveHotFix(c, hostIndex); break;
        case 6: SplitMergeHostDrive(c, hostIndex); break;
        case 8: WriteBootCode(c, hostIndex); break;
        case 10: SelectClusterType(c, hostIndex); break;
        case 11: TransactionTracking(c, *h); break;
        case 12: WriteThrough(*h); break;
        default: break;
    }
    return true;
}

}  // namespace textconsole::screens
