// A new array drive from logical drives: the multi-selection with its master, the level,
// stripe size and build type, the host drives the chosen drives carry taken off, and the
// capacity of the new array.

#include <algorithm>
#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/drive_change_support.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/kept_host_drives.h"
#include "textconsole/screens/arrays/overtaken_change.h"
#include "textconsole/screens/common/drive_disks.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

constexpr long kLowestCapacityMB = 1;

// The ids are the level numbers that ChooseLevel compares and returns; 10 stands for RAID 10.
const DialogItem kLevelItems[] = {
    {"  RAID &0  ", 0}, {"  RAID &1  ", 1}, {"  RAID &4  ", 4}, {"  RAID &5  ", 5}, {"  RAI&D 10  ", 10}};
const MenuTemplate kLevelMenu{20, 10, 0, "Choose Type", nullptr, kLevelItems};
// The ids are stripe sizes in sectors of 512 bytes: 32 sectors make 16 KB and 256 make 128 KB.
const DialogItem kStripeItems[] = {
    {"   16 KB   ", 32}, {"   32 KB   ", 64}, {"   64 KB   ", 128}, {"  128 KB   ", 256}};
const MenuTemplate kStripeMenu{0, 0, 0, "Strip. Size", nullptr, kStripeItems};
const DialogItem kBuildItems[] = {{"&Non-destructive    Build", 0}, {"&Destructive (fast) Build", 1}};
const MenuTemplate kBuildMenu{0, 0, 0, " Choose Build Type ", nullptr, kBuildItems};

const model::CMirrorDrive* MirrorOf(const model::CController& c, const model::CLogicalDrive& ld) {
    return model::ChildAt(c.mirrorDrives, ld.mirrorIndex);
}

std::string SelectRow(const model::CController& c, const model::CLogicalDrive& ld, char mark) {
    const model::CMirrorDrive* m = MirrorOf(c, ld);
    // For a drive in a RAID-1 pair the row shows the mirror's state and level instead of the
    // drive's own.
    return LogicalDriveRow(c, ld, mark, Text(m ? m->stateText : ld.stateText), Text(m ? m->levelText : ld.kindText),
                           FormatDriveLabel(c, ld));
}

// Whether drive `index` may join the selection `chosen`.
bool MaySelect(const model::CController& c, const std::vector<int>& chosen, int index) {
    const model::CLogicalDrive* found = model::ChildAt(c.logicalDrives, index);
    if (!found) return false;
    const model::CLogicalDrive& ld = *found;
    // From this firmware build on, and outside the non-build mode, old and new disk formats cannot
    // be mixed. The candidate is compared with the drives already chosen, so the first one always
    // passes this test.
    if (FirmwareBuild(c) >= model::FIRMWARE_BUILD_DISK_FORMAT && !NonBuildMode(c)) {
        for (int other : chosen)
            if (const model::CLogicalDrive* o = model::ChildAt(c.logicalDrives, other);
                o && o->HasOldDiskFormat() != ld.HasOldDiskFormat()) {
                ShowMessage(GetMessageText("M4058"));
                return false;
            }
    }
    // Applies to the logical drive whose number equals that of the first host drive. A yes does
    // not settle the matter: the partition question below may still follow.
    if (!c.hostDrives.empty() && ld.number == c.hostDrives.front().number && !Ask("M3070")) return false;
    // The first host drive not known to be free of partitions decides, so at most one such
    // question is asked for a logical drive.
    for (int32_t h : ld.hostDriveIndices)
        if (const model::CHostDrive* host = model::ChildAt(c.hostDrives, h); host && !HasNoPartitions(c, host->number))
            return Ask("M3069");
    return true;
}

// Takes the host drives off every chosen drive but the master, each by its own number and
// under its own maintenance hold. False after the first failure, with the error shown.
bool RemoveComponentHostDrives(model::CController& c, const std::vector<int>& numbers) {
    // Works with drive numbers because each removal can change the lists and so shift the indices.
    // A number no longer found is skipped.
    for (int number : numbers) {
        const model::CLogicalDrive* ld =
            model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(number)));
        if (!ld) continue;
        // The host drive numbers are collected beforehand, since the removal changes the lists
        // that the indices point into, and the numbers are needed again to leave maintenance.
        std::vector<int> hosts;
        for (int32_t h : ld->hostDriveIndices)
            if (const model::CHostDrive* host = model::ChildAt(c.hostDrives, h)) hosts.push_back(host->number);
        for (int h : hosts) {
            if (!c.EnterMaintenanceMode(h)) {
                ShowMaintenanceRefusal(c);
                static_cast<void>(c.ScanConfiguration());  // a failed read leaves empty lists, not a half-made change
                return false;
            }
        }
        const ctrlaccess::ResultCode rc = model::RemoveHostDrivesOn(c, static_cast<uint16_t>(number), false);
        bool left = true;
        // The call stands before `&& left`, so the remaining holds are released even after one
        // release failed.
        for (int h : hosts) left = c.LeaveMaintenanceMode(h) && left;
        if (rc != 0 || !left) {
            static_cast<void>(c.ScanConfiguration());  // a failed read leaves empty lists, not a half-made change
            // When both went wrong, the removal's own error is the one shown.
            if (rc != 0) ErrorBox(rc);
            else ShowMaintenanceRefusal(c);
            return false;
        }
    }
    return true;
}

// The level menu for the chosen drives: the level, or -1.
int ChooseLevel(const model::CController& c, int n, int mirrors) {
    const std::vector<int> enabled = CreateArrayLevels(c, n, mirrors);
    if (enabled.empty()) {
        ShowMessage(GetMessageText("M5026"));
        return -1;
    }
    CConMenu menu(kLevelMenu, true);
    // The menu always lists all five levels; those that the firmware, the number of drives or
    // their mirrors rule out are disabled.
    for (const DialogItem& item : kLevelItems)
        if (std::find(enabled.begin(), enabled.end(), item.id) == enabled.end()) menu.DisableItem(item.id);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 5);
    if (!opened) return -1;
    const DialogResult r = *opened;
    return r.value < 0 || r.ByKey() ? -1 : r.value;
}

// `numbers` are the chosen drives: a refusal of drives that another program took since the
// list was read says so.
bool MirrorArray(model::CController& c, int masterNumber, const std::vector<int>& numbers, const KeptHostDrives& kept) {
    // Turns the chosen drives into a RAID-1 drive under the master. The other drives must already
    // be in the master's selection, which CreateArrayDrive fills just before.
    model::CLogicalDrive* master =
        model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(masterNumber)));
    if (!master) return false;
    if (!EnterLogicalDriveMaintenance(c, masterNumber, false)) return false;
    const bool ok = Busy([&] { return master->AddMirrorComponents(false); });
    // Read at once, because the calls that follow work on the same controller and could change the
    // master or its status.
    const ctrlaccess::ResultCode status = master->status;
    if (!LeaveLogicalDriveMaintenance(c, masterNumber, false)) ErrorBox(c.status);
    if (!ok) {
        // SayDrivesTaken gives the clearer reason when another program has the drives; the plain
        // error appears only if it has nothing to say. The host drives are given back in both
        // cases.
        if (!SayDrivesTaken(c, numbers)) ErrorBox(status);
        kept.Restore(c);
    } else if (!c.ScanConfiguration()) {
        ErrorBox(c.status);
    }
    return ok;
}

// Asks the new array's capacity and sets it when it changed.
bool AskArrayCapacity(model::CLogicalDrive& master) {
    uint32_t reachable = 0, current = 0;
    // When the capacity cannot be read, the question is skipped and the array keeps the size it
    // was built with.
    if (!master.GetArrayCapacity(reachable, current)) return true;
    // Sectors become whole megabytes, 2048 to one, with the rest dropped: 2099200 sectors offer
    // 1025 MB, and a current 2098000 shows as 1024.
    const long high = static_cast<long>(reachable / 2048);
    const long now = std::min(high, static_cast<long>(current / 2048));
    if (high < kLowestCapacityMB) return true;
    const std::string prompt = twin::FormatString("Drive Size (%ld..%ld MB): ", kLowestCapacityMB, high);
    const long mb = AskNumber(prompt, 11, kLowestCapacityMB, high, now).value_or(now);
    // An unchanged answer, or none, sets nothing. This matters because writing the rounded value
    // back would cut off the sectors beyond the last full megabyte.
    if (mb == now || master.SetArrayCapacity(static_cast<uint32_t>(mb) * 2048)) return true;
    ErrorBox(master.status);
    return false;
}

// `numbers` as for MirrorArray.
bool BuildNewArray(model::CController& c, int masterNumber, uint8_t level, int stripe, const std::vector<int>& numbers,
                   const KeptHostDrives& kept) {
    // Finds the master afresh by number, as a pointer from before a scan may no longer be valid.
    auto masterAt = [&]() -> model::CLogicalDrive* {
        return model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(masterNumber)));
    };
    model::CLogicalDrive* master = masterAt();
    if (!master) return false;
    bool redundant = false;
    uint16_t arrayNumber = 0;
    // Older firmware creates the array in a single call. Newer firmware builds it first, then has
    // its capacity set and its host drive made as separate steps.
    if (FirmwareMinor(c) < model::FIRMWARE_MINOR_HOST_DRIVES) {
        if (!EnterLogicalDriveMaintenance(c, masterNumber, true)) return false;
        const bool ok = Busy(
            [&] { return master->CreateArray(level, redundant, arrayNumber, static_cast<uint32_t>(stripe), true); });
        // The master is searched again, since creating the array may have rebuilt the lists; if it
        // is gone, the controller's status serves instead.
        const ctrlaccess::ResultCode status = ok ? 0 : masterAt() ? masterAt()->status : c.status;
        if (!LeaveLogicalDriveMaintenance(c, masterNumber, true)) ErrorBox(c.status);
        if (!ok && !SayDrivesTaken(c, numbers)) ErrorBox(status);
        return ok;
    }
    if (!EnterLogicalDriveMaintenance(c, masterNumber, false)) return false;
    if (!Busy([&] { return master->BuildArray(level, redundant, arrayNumber, static_cast<uint32_t>(stripe)); })) {
        // Taken before maintenance is left, for the same reason as in MirrorArray.
        const ctrlaccess::ResultCode status = master->status;
        if (!LeaveLogicalDriveMaintenance(c, masterNumber, false)) ErrorBox(c.status);
        if (!SayDrivesTaken(c, numbers)) ErrorBox(status);
        kept.Restore(c);
        return false;
    }
    bool ok = AskArrayCapacity(*master);
    // The host drive is made only after the capacity is settled, so that it covers the final size;
    // a capacity error skips it.
    if (ok && !Busy([&] { return master->CreateArrayHostDrive(false); })) {
        ErrorBox(master->status);
        ok = false;
    }
    // Reached after success and after a failed capacity or host drive step alike, so the hold is
    // always given up.
    if (!LeaveLogicalDriveMaintenance(c, masterNumber, false)) ErrorBox(c.status);
    // After a failed step its own error box says why; the read's failure would only repeat it.
    if (!c.ScanConfiguration() && ok) ErrorBox(c.status);
    return ok;
}

}  // namespace

bool IsFreeLogicalDrive(const model::CController& c, const model::CLogicalDrive& ld) {
    if (ld.IsPoolHotFix() || ld.arrayIndex >= 0 || (ld.number & 0x8000) != 0 || ld.IsMissing()) return false;
    const model::CMirrorDrive* m = MirrorOf(c, ld);
    // A RAID-1 drive is represented by the one component that shares its number. With mirror 3
    // made of drives 3 and 7, drive 3 can be free and drive 7 cannot.
    return !m || m->number == ld.number;
}

// Returns indices into the current drive list, which are good only until the next scan. The
// minimum is in sectors and a drive of exactly that size qualifies.
std::vector<int> SelectableDrives(const model::CController& c, uint32_t minimumSectors) {
    std::vector<int> out;
    for (size_t i = 0; i < c.logicalDrives.size(); ++i) {
        const model::CLogicalDrive& ld = c.logicalDrives[i];
        if (IsFreeLogicalDrive(c, ld) && ld.record.capacity() >= minimumSectors) out.push_back(static_cast<int>(i));
    }
    return out;
}

// Runs the marking dialog. `chosen` gets logical drive indices, while `master` is a position
// within `chosen`, or -1. Only mode 0 demands two candidates and knows a master. False means
// cancelled or impossible; true can come with an empty choice, for instance when another mode
// finds no candidates.
bool SelectDrives(model::CController& c, int mode, uint32_t minimumSectors, std::vector<int>& chosen, int& master) {
    chosen.clear();
    master = -1;
    const std::vector<int> candidates = SelectableDrives(c, minimumSectors);
    if (mode == 0 && candidates.size() < 2) {
        ShowMessage(GetMessageText("M5006"));
        return false;
    }
    if (candidates.empty()) return true;
    std::vector<int> selected;  // logical drive indices in the order they were marked
    // This is a logical drive index, unlike the `master` handed back, and is translated at the
    // end.
    int masterIndex = -1;
    // The blank marks or unmarks a row; the two function keys make an already marked row the
    // master.
    static constexpr std::array<int, 3> kKeys = {' ', twin::KEY_F2, twin::KEY_F4};
    int row = 0;
    // Each of these keys closes the list, so it is built anew with the current marks and reopened
    // on the same row.
    for (;;) {
        CConList list(kDriveListTemplate, static_cast<int>(candidates.size()), false);
        for (size_t i = 0; i < candidates.size(); ++i) {
            const int l = candidates[i];
            const bool marked = std::find(selected.begin(), selected.end(), l) != selected.end();
            const char mark = l == masterIndex ? 'M' : marked ? '*' : ' ';
            if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, l))
                list.SetLine(static_cast<int>(i), SelectRow(c, *ld, mark));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {GetMessageText("M1016"), GetMessageText(mode == 0 ? "M1017" : "M1005")}, row, kKeys);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.value < 0) return false;
        row = r.value;
        const int l = candidates[static_cast<size_t>(row)];
        const auto at = std::find(selected.begin(), selected.end(), l);
        // Closing without one of the special keys accepts the marks as they stand; the row under
        // the cursor is not added.
        if (!r.ByKey()) break;
        if (r.key == ' ') {
            if (at != selected.end()) {
                selected.erase(at);
                // Unmarking the master leaves none. The drives still marked do not move up; the
                // next one newly marked takes the place, or a function key names one.
                if (masterIndex == l) masterIndex = -1;
            } else if (MaySelect(c, selected, l)) {
                selected.push_back(l);
                if (mode == 0 && masterIndex < 0) masterIndex = l;
            }
        } else if (at != selected.end() && mode == 0) {
            masterIndex = l;
        }
    }
    // The result follows the list and not the order of marking. With candidates 2, 5 and 7,
    // marking 7 and then 2 gives {2, 7} with master position 1.
    for (int l : candidates)
        if (std::find(selected.begin(), selected.end(), l) != selected.end()) {
            if (l == masterIndex) master = static_cast<int>(chosen.size());
            chosen.push_back(l);
        }
    return true;
}

// Checks the selection, asks level, stripe size and build type, and changes nothing before the
// confirmation. Then the host drives are recorded and removed, the master's selection is filled
// and the array is built. `drives` holds indices and `master` a position in it, as SelectDrives
// returns them.
bool CreateArrayDrive(model::CController& c, const std::vector<int>& drives, int master) {
    if (drives.size() < 2) {
        ShowMessage(GetMessageText("M5008"));
        return false;
    }
    if (master < 0 || static_cast<size_t>(master) >= drives.size()) {
        ShowMessage(GetMessageText("M5013"));
        return false;
    }
    uint32_t smallest = UINT32_MAX;
    int mirrors = 0;
    std::vector<int> numbers;
    uint32_t masterCapacity = 0;
    for (size_t i = 0; i < drives.size(); ++i) {
        const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, drives[i]);
        if (!ld) return false;
        smallest = std::min(smallest, ld->record.capacity());
        if (i == static_cast<size_t>(master)) masterCapacity = ld->record.capacity();
        // The count of RAID-1 drives helps to decide which levels the menu offers.
        if (ld->mirrorIndex >= 0) ++mirrors;
        // Kept in the same order as `drives`, so the master's position fits both. From here on the
        // numbers identify the drives, because indices do not survive a rescan.
        numbers.push_back(ld->number);
    }
    const int masterNumber = numbers[static_cast<size_t>(master)];
    const int level = ChooseLevel(c, static_cast<int>(drives.size()), mirrors);
    if (level < 0) return false;
    // The preset in sectors: 32 KB for firmware before large stripes, otherwise 128 KB. The user
    // can change it except for level 1, which has no stripes.
    int stripe = FirmwareMinor(c) < model::FIRMWARE_MINOR_LARGE_STRIPE ? 64 : 256;
    uint8_t code = static_cast<uint8_t>(level);
    if (level == 1) {
        // A mirror component must hold all of the master's data, so no drive may be smaller. A
        // master of 2048 sectors accepts one of 4096, but not the other way round.
        if (smallest < masterCapacity) {
            ShowMessage(GetMessageText("M5014"));
            return false;
        }
    } else {
        RunSimpleMenu(kStripeMenu, stripe);
    }
    // The build type is asked only for levels 4 and 5, and only if the option is on, the firmware
    // is newer than the named build and building is not switched off. Otherwise the code stays the
    // bare level.
    if ((level == 4 || level == 5) && DestructiveOption && FirmwareBuild(c) > model::FIRMWARE_BUILD_SAFE_BUILD_ONLY &&
        !NonBuildMode(c)) {
        int build = 0;
        RunSimpleMenu(kBuildMenu, build);
        if (build == 1) {
            // The flag goes into `code` alone; `level` stays a plain number for the comparisons
            // below.
            code |= model::ARRAY_BUILD_PROGRESS_33;
            ShowMessage(GetMessageText("M5041"));
        }
    }
    if (!Ask(level == 1 ? "M3012" : NonBuildMode(c) ? "M3040" : "M3011")) return false;
    // The master's selection names the other drives; it is rebuilt by every rescan below.
    std::vector<int> others;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (static_cast<int>(i) != master) others.push_back(numbers[i]);
    // A build the controller refuses gives back the host drives taken off for it: those of
    // the other drives here, the master's by the build itself.
    // A drive another console took since the list was read is named before anything is
    // taken off: its host drives now may be another array's.
    if (SayDrivesTaken(c, numbers)) return false;
    KeptHostDrives kept;
    // Must come before the removal, since afterwards there would be nothing left to record.
    if (!Busy([&] { return kept.Keep(c, numbers); })) return false;
    if (!Busy([&] { return RemoveComponentHostDrives(c, others); })) {
        kept.Restore(c);
        return false;
    }
    // Marked before the build, because the host drives are already off even if the build then
    // fails.
    MarkChanged(c);
    // The removals may have rebuilt the list, so the master is found by number again.
    model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(masterNumber)));
    if (!ld) return false;
    // Old entries are cleared, so that the selection holds exactly the drives confirmed here.
    ld->selected.clear();
    for (int n : others) ld->SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(n)));
    return level == 1 ? MirrorArray(c, masterNumber, numbers, kept)
                      : BuildNewArray(c, masterNumber, code, stripe, numbers, kept);
}

}  // namespace textconsole::screens
