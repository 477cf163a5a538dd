// The logical drive list, the " Log. Drive " menu, a new logical drive from free disks and
// the list of a drive's member disks.

#include "textconsole/screens/logical_drives/logical_drive_screens.h"
#include "textconsole/screens/common/maintenance.h"

#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/drive_builder.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/overtaken_change.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/disk_selection.h"
#include "textconsole/screens/common/drive_disks.h"
#include "textconsole/screens/common/drive_gone.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/menu_states.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// The number is the value the menu returns, on which LogicalDriveMenu switches and by which it
// disables items; it is not the position, as Unload Drive, last in the list, returns 2. Items can
// move freely as long as they keep their numbers.
const DialogItem kMenuItems[] = {
    {"&Change Drive Name", 0},    {"&Remove Drive", 1}, {"\xC4", -1},
    {"&Add RAID 1 Component", 3}, {"\xC4", -1},         {"&Unload Drive", 2},
};
const MenuTemplate kLogicalDriveMenu{30, 11, 0, " Log. Drive ", nullptr, kMenuItems};

// The numbers are the build kinds themselves, so the answer goes to the drive builder without
// translation.
const DialogItem kKindItems[] = {{" &Chaining ", model::BUILD_KIND_CHAIN}, {" RAID &0   ", model::BUILD_KIND_STRIPE}};
const MenuTemplate kKindMenu{0, 0, 0, "Choose Type", nullptr, kKindItems};

model::CLogicalDrive* LogicalAt(model::CController& c, int index) { return model::ChildAt(c.logicalDrives, index); }

// Whether any host drive on the drive carries partitions.
bool AnyPartitions(const model::CController& c, const model::CLogicalDrive& ld) {
    for (int32_t h : ld.hostDriveIndices)
        if (const model::CHostDrive* host = model::ChildAt(c.hostDrives, h); host && !HasNoPartitions(c, host->number))
            return true;
    return false;
}

// The -1 for a controller without host drives can never match, since ConfirmRemoval compares it
// with a number masked to 0 to 0x7FFF.
int FirstControllerHostNumber(const model::CController& c) {
    return c.hostDrives.empty() ? -1 : c.hostDrives.front().number;
}

// The questions before a removal; true when the user confirmed it.
bool ConfirmRemoval(const model::CController& c, const model::CLogicalDrive& ld) {
    bool confirmed = false;
    // Partitions on the drive stop the removal outright outside admin mode. In admin mode they
    // cost a question of their own, which then stands in for the general one.
    if (AnyPartitions(c, ld)) {
        if (!AdminMode) {
            ShowMessage(GetMessageText("M4042"));
            return false;
        }
        if (!Ask("M3072")) return false;
        confirmed = true;
    }
    // The mask drops the top bit, so 0x8003 counts as 3. The drive with the number of the first
    // host drive gets this question even when the one about partitions was already answered with
    // yes.
    if ((ld.number & 0x7FFF) == FirstControllerHostNumber(c)) return Ask("M3073");
    return confirmed || Ask("M3007");
}

// The caller must hold maintenance mode and leave it afterwards. The configuration is marked as
// changed after a failed removal as well. A caller should not use ld after this, as a removal
// rebuilds the controller's lists.
void RemoveDrive(model::CController& c, model::CLogicalDrive& ld) {
    // The driver's notice: the change itself is made and shown.
    if (Busy([&] { return ld.Remove(true); })) static_cast<void>(c.NotifyConfigChange(-1, false));
    else ErrorBox(ld.status);
    MarkChanged(c);
}

void UnloadDrive(model::CController& c, model::CLogicalDrive& ld) {
    ShowBusy(GetMessageText("M2000"));
    ctrlaccess::ResultCode firstFailure = 0;
    bool failed = false;
    // A copy, so that the loop does not depend on the drive's own list while the unloads change
    // the controller.
    const std::vector<int32_t> hosts = ld.hostDriveIndices;
    for (int32_t h : hosts) {
        model::CHostDrive* host = model::ChildAt(c.hostDrives, h);
        if (!host) continue;
        // Unload stands first in the condition so that it runs for every host drive, also after a
        // failure; only the first failure is kept for the message.
        if (!host->Unload(false) && !failed) {
            failed = true;
            firstFailure = host->status;
        }
    }
    // Runs after failed unloads too, because some host drives may have gone. Its own failure is
    // reported separately, once the busy box is closed.
    const bool rescanned = c.Rescan();
    HideBusy();
    // The driver's notice: the change itself is made and shown.
    if (!failed) static_cast<void>(c.NotifyConfigChange(-1, false));
    else ErrorBox(firstFailure);
    if (!rescanned) ErrorBox(c.status);
}

}  // namespace

bool ConfigureLogicalDrives(model::CController& c) {
    static_cast<void>(Busy([&] { return c.ScanConfiguration(); }));  // a failed read shows what the last one left
    static constexpr std::array<int, 5> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F3, twin::KEY_F10, twin::KEY_F5};
    int row = 0;
    for (;;) {
        const int drives = static_cast<int>(c.logicalDrives.size());
        // The row for a new drive exists only while there is a builder. It follows the drives:
        // with three of them, rows 0 to 2 are drives and row 3 creates one.
        const bool canCreate = !c.builders.empty();
        CConList list(kDriveListTemplate, drives + (canCreate ? 1 : 0), true);
        for (int i = 0; i < drives; ++i) {
            const model::CLogicalDrive& ld = c.logicalDrives[static_cast<size_t>(i)];
            list.SetLine(i,
                         LogicalDriveRow(c, ld, ' ', Text(ld.stateText), Text(ld.kindText), FormatDriveLabel(c, ld)));
        }
        if (canCreate) list.SetLine(drives, GetMessageText("M1009"));
        if (list.RowCount() == 0) {
            SayDialogUnusable();
            return true;
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1013"), GetMessageText("M1055"), UnusableRun::Said}, row, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0 && !r.ByKey()) return true;
        row = r.value;
        // Looked up anew on each pass, since the menu and the creation can rebuild the list. It is
        // null on the creation row.
        model::CLogicalDrive* ld = row < drives ? LogicalAt(c, row) : nullptr;
        // A missing drive stays in the list, but its menu and its disk list do not open; F5 asks
        // only for the drive itself.
        const bool usable = ld != nullptr && !ld->IsMissing();
        if (!r.ByKey()) {
            if (usable) LogicalDriveMenu(c, row);
            else if (row >= drives) SelectLogicalDriveDisks(c);
        } else if ((r.key == twin::KEY_F4 || r.key == twin::KEY_F2) && usable) {
            ShowLogicalDriveDisks(c, row);
        } else if (r.key == twin::KEY_F5 && ld) {
            static_cast<void>(ld->Identify());  // only the identify light: nothing to undo
        } else if (r.key == twin::KEY_F3) {
            ShowBusy(GetMessageText("M2000"));
            // On firmware before this build, the host drives of the arrays are unloaded first, so
            // that the load of all drives finds them unloaded.
            if (FirmwareBuild(c) < model::FIRMWARE_BUILD_LOAD_ARRAY_HOSTS)
                for (const model::CArrayDrive& a : c.arrayDrives)
                    for (int32_t h : a.hostDrives)
                        // The load of all drives below gives the answer.
                        if (model::CHostDrive* host = model::ChildAt(c.hostDrives, h))
                            static_cast<void>(host->Unload(false));
            const bool loaded = c.LoadAllDrives(true);
            HideBusy();
            if (!loaded) ErrorBox(c.status);
        } else if (r.key == twin::KEY_F10) {
            static_cast<void>(
                Busy([&] { return c.ScanConfiguration(); }));  // a failed read shows what the last one left
        }
    }
}

// Works on the drive at the index for one choice and then returns; the caller rebuilds its list,
// so no pointer lives past the change.
bool LogicalDriveMenu(model::CController& c, int logicalIndex) {
    model::CLogicalDrive* ld = LogicalAt(c, logicalIndex);
    if (!ld) return true;
    bool building = false;
    // The mirror is read again first, because a running build decides which items
    // LogicalDriveMenuStates allows. A drive without a mirror counts as not building.
    if (model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld->mirrorIndex)) {
        static_cast<void>(m->Refresh());  // the view shows what the read left; a failure stays in `status`
        building = m->buildingCount > 0;
    }
    const ItemStates states = LogicalDriveMenuStates(c, *ld, building, AdminMode);
    CConMenu menu(kLogicalDriveMenu, true);
    // An item named in both sets stays usable: enabled wins over disabled.
    for (int id : states.disabled)
        if (!states.enabled.count(id)) menu.DisableItem(id);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0);
    if (!opened) return true;
    const DialogResult r = *opened;
    if (r.value < 0 || r.ByKey()) return true;
    switch (r.value) {
        case 0: {
            auto name = AskDriveName(ld->record.name());
            if (name && !CallReopened([&] { return ld->SetName(*name); }, ld->status))
                SayRefusalOrDriveGone(c, DriveKind::Logical, ld->number, ld->status);
            break;
        }
        case 1:
        case 2:
            // Ask first, then hold the controller only for the change itself.
            if (r.value == 1 && !ConfirmRemoval(c, *ld)) break;
            // From here on each path must reach LeaveMaintenanceMode below. That is why
            // RemoveDrive and UnloadDrive show their own errors and return normally.
            if (!c.EnterMaintenanceMode(-1)) {
                ShowMaintenanceRefusal(c);
                break;
            }
            if (r.value == 1) RemoveDrive(c, *ld);
            else UnloadDrive(c, *ld);
            if (!c.LeaveMaintenanceMode(-1)) ErrorBox(c.status);
            break;
        case 3: MirrorLogicalDrive(c, logicalIndex, false); break;
        default: break;
    }
    return true;
}

// Goes from harmless to lasting steps: choose the kind, ask, initialise the disks, enter
// maintenance mode, build, leave. Returns true only when the drive was made and named.
bool CreateLogicalDrive(model::CController& c, const std::vector<int>& devices) {
    if (devices.empty()) return false;
    int kind = model::BUILD_KIND_DISK;
    if (devices.size() > 1) {
        kind = model::BUILD_KIND_CHAIN;
        // The menu opens only when the controller has both features; its answer then replaces the
        // chaining set above.
        if (c.chaining != 0 && c.raid0 != 0) {
            CConMenu menu(kKindMenu, false);
            const std::optional<DialogResult> opened = OpenAndRun(menu, {}, model::BUILD_KIND_CHAIN);
            if (!opened) return false;
            const DialogResult r = *opened;
            if (r.value < 0 || r.ByKey()) return false;
            kind = r.value;
        }
    }
    const char* kindName = kind == model::BUILD_KIND_DISK    ? "SINGLE"
                           : kind == model::BUILD_KIND_CHAIN ? "CHAINING"
                                                             : "STRIPING";
    // The question comes before any disk is touched, so that No leaves every disk as it was.
    if (!AskYesNo(Message("M3006", kindName))) return false;
    for (int i : devices) {
        model::CDevice* disk = model::ChildAt(c.devices, i);
        if (!disk) return false;
        model::CDevice& d = *disk;
        // Disks already initialised keep their settings. The first refusal ends the creation, and
        // disks initialised before it stay so.
        if (IsInitialised(d)) continue;
        if (!d.SetParameters(EncodeSettings(NewDriveDefaults(c, d)))) {
            // The text is made before SayDisksTaken is called, while d is still known to be valid;
            // it is shown only if that call has not already explained the failure.
            const std::string failed = Message("M5071", FormatInquiryName(d), ChannelLabel(c, d.channel), d.targetId);
            if (!SayDisksTaken(c, devices)) ShowMessage(failed);
            return false;
        }
    }
    if (c.builders.empty()) {
        ShowMessage(GetMessageText("M4035"));
        return false;
    }
    // After this succeeds there is no early return: failures are carried in ok and status down to
    // LeaveMaintenanceMode.
    if (!c.EnterMaintenanceMode(-1)) {
        ShowMaintenanceRefusal(c);
        return false;
    }
    model::CDriveBuilder& b = c.builders.front();
    for (int i : devices) b.AddDevice(i);
    MarkChanged(c);
    bool ok = false;
    ctrlaccess::ResultCode status = 0;
    // Older firmware creates and names in one call, with no question about the size. Newer
    // firmware creates first, then takes the size, then names.
    if (FirmwareMinor(c) < model::FIRMWARE_MINOR_HOST_DRIVES) {
        ok = Busy([&] { return b.CreateAndName(static_cast<uint16_t>(kind), true); });
        status = b.status;
    } else {
        uint32_t sectors = 0, copy = 0;
        ok = Busy([&] { return b.Create(static_cast<uint16_t>(kind)); }) && b.GetCapacity(sectors, copy);
        if (ok) {
            // 2048 sectors make one MB: 71681000 sectors give 35000 MB, with 1000 sectors over.
            const long fullMB = static_cast<long>(sectors / 2048);
            const std::string prompt = twin::FormatString("Drive Size (%ld..%ld MB): ", 1L, fullMB);
            // A cancelled question means the full size, not a cancelled creation, because the
            // drive has already been created at this point.
            const long mb = AskNumber(prompt, 11, 1, fullMB, fullMB).value_or(fullMB);
            // The full size is not set again: 35000 * 2048 is 71680000, which would lose the 1000
            // sectors over.
            if (mb != fullMB) ok = b.SetCapacity(static_cast<uint32_t>(mb) * 2048);
        }
        // Taken before the naming, whose result is read from the controller instead.
        status = b.status;
        if (ok) {
            // A failed rescan after the naming leaves its result with the controller.
            ok = Busy([&] { return b.NameNewDisk(true); });
            status = ok ? 0 : c.status;
        }
    }
    // A refusal of disks that another program took since the list was read says so.
    if (!ok && !SayDisksTaken(c, devices)) ErrorBox(status != 0 ? status : c.status);
    // Left after a failed build too. An error here is shown but does not change the result, since
    // the drive itself may be complete.
    if (!c.LeaveMaintenanceMode(-1)) ErrorBox(c.status);
    return ok;
}

// The notice goes out only after a successful creation, and after CreateLogicalDrive has left
// maintenance mode. The lambda's result tells SelectFreeDisks whether the marked disks became a
// drive.
bool SelectLogicalDriveDisks(model::CController& c) {
    return SelectFreeDisks(c, {}, [&](const std::vector<int>& marked) {
        if (!CreateLogicalDrive(c, marked)) return false;
        static_cast<void>(c.NotifyConfigChange(-1, false));  // the driver's notice: the change itself is made and shown
        return true;
    });
}

}  // namespace textconsole::screens
