// The " Expand " menu of an array: its free logical drive space, a level change, new hard
// disks, and the expansion run of one or two passes with its progress window.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/devices/hot_plug.h"
#include "model/drives/array_record.h"
#include "textconsole/access_loss.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_progress_watch.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/hot_plug_screens.h"
#include "textconsole/screens/arrays/left_over_drives.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/disk_selection.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

constexpr auto kStartPause = std::chrono::milliseconds(100);

const DialogItem kExpandItems[] = {
    {"&Use free Logical Drive space", 0}, {"&Change RAID type", 1}, {"&Add hard disk to array", 2}};
const MenuTemplate kExpandMenu{10, 3, 0, " Expand ", nullptr, kExpandItems};
const DialogItem kTypeItems[] = {{"  RAID &0   ", 0}, {"  RAID &4   ", 4}, {"  RAID &5   ", 5}};
const MenuTemplate kTypeMenu{0, 0, 0, "Choose Type", nullptr, kTypeItems};

bool AlreadyActive(ctrlaccess::ResultCode rc) {
    return rc == ctrlaccess::MakeResult(ctrlaccess::LAYER_ABSTRACTION, model::ABS_ALREADY_ACTIVE);
}

// A pass the controller refused: when work another program started on the array runs now
// (its own level change or expansion), that is said instead of the controller's code.
void SayRefusalOrOthersWork(model::CArrayDrive& a, ctrlaccess::ResultCode refusal) {
    // Read again first: the polls go by the array's record as it is now.
    const bool read = !AccessGone(refusal) && a.Refresh();
    const ArrayOperation op = read ? PollArrayOperation(a) : ArrayOperation{};
    if (op.kind < 0) {
        ErrorBox(refusal);
        return;
    }
    ShowMessage(twin::FormatString("Array Drive %d is being changed by another program:\n"
                                   "its %sruns. Choose the change again once it has ended.",
                                   int{a.number}, op.title.c_str()),
                true);
}

// Starts one pass to `level` under the array's maintenance hold.
bool StartPass(model::CController& c, model::CArrayDrive& a, int level, int& percent) {
    bool ok = false;
    ctrlaccess::ResultCode status = 0;
    static_cast<void>(Busy([&] {  // `ok` and `status` keep what the expand answered
        if (!EnterArrayDriveMaintenance(c, a, false)) return false;
        model::ProgressRecord p{model::PROGRESS_START, level, 0, 0};
        ok = a.Expand(p);
        status = a.status;
        percent = p.percent;
        std::this_thread::sleep_for(kStartPause);
        if (!LeaveArrayDriveMaintenance(c, a, false)) ErrorBox(c.status);
        return ok;
    }));
    if (!ok && status != 0) SayRefusalOrOthersWork(a, status);
    return ok;
}

// Lost: access went during the pass and could not be opened again.
enum class PassWatch { Ended, Closed, Failed, Lost };

// Follows a pass: the build it starts, else the expansion, until neither runs. The window
// closes before a word of how the pass ended: the library's refusal, and the array's state
// when the pass left it failed (a disk lost during it). A pass whose controller or server
// went away is followed again once access is opened anew, as the firmware goes on with it.
PassWatch WatchPass(model::CArrayDrive& a, int pass, int passes) {
    const std::string title = twin::FormatString("%sPass %d/%d ", kProgressInformationTemplate.title, pass, passes);
    const bool last = pass == passes;
    ctrlaccess::ResultCode end = 0;
    std::string work = "Expansion";  // what ran at the last poll
    bool over = false;
    for (bool again = true; again;) {
        again = false;
        end = 0;
        {
            ProgressWatch watch(title, last ? kProgressInformationTemplate.bottomText : "", 0);
            over = watch.Follow(
                [&](int& percent) {
                    model::ProgressRecord p{model::PROGRESS_POLL, 0, 0, 0};
                    if (a.BuildProgress(p)) {
                        const bool destructive = (a.record.arrayFlags() & model::ARRAY_FLAG_PROGRESS_33) != 0;
                        work = destructive ? "Destructive Array Build" : "Non-destructive Array Build";
                        percent = p.percent;
                        return true;
                    }
                    p = {model::PROGRESS_POLL, 0, 0, 0};
                    if (a.Expand(p)) {
                        work = "Expansion";
                        percent = p.percent;
                        return true;
                    }
                    end = a.status;
                    return false;
                },
                last);
        }
        if (over && AccessGone(end)) {
            ErrorBox(end);  // the loss, said once
            if (!RegainAccess()) return PassWatch::Lost;
            again = true;
        }
    }
    if (!over) return PassWatch::Closed;
    const bool refused = !AlreadyActive(end) && end != 0;
    if (refused) ErrorBox(end);
    if (SayWorkEndedInAFailedState(a, work) || refused) return PassWatch::Failed;
    return PassWatch::Ended;
}

// The new component a level change from RAID-0 needs, not yet made.
std::optional<Candidate> ChooseNewComponent(model::CController& c, int number) {
    return ChooseComponent(c, {TargetRecord::Kind::Array, number}, kOfferDisks | kOfferHotPlug, false);
}

// A later pass refused: the array keeps what the passes before made of it, which the user
// must know, as the level asked for was not reached.
void SayWhereTheArrayStays(model::CController& c, int number, int pass, int passes) {
    model::CArrayDrive* a = ArrayNumbered(c, number);
    std::string text = twin::FormatString("Pass %d of %d of the level change did not start.", pass, passes);
    if (a && Busy([&] { return a->Refresh(); }))
        text +=
            twin::FormatString("\nArray Drive %d stays %s, as the first pass left it.", number, a->levelText.data());
    ShowMessage(text, true);
}

// Access went during a pass that is not the last and is still away: the array is left as
// far as the firmware takes the pass, the next one was not started, and the change is to be
// chosen again.
void SayLevelChangeCut(int number, int pass, int passes) {
    ShowMessage(twin::FormatString("Pass %d of %d of the level change of Array Drive %d was not started.\n"
                                   "Choose the change again once the controller can be reached.",
                                   pass + 1, passes, number),
                true);
}

bool Rescanned(model::CController& c) {
    if (Busy([&] { return c.Rescan(); })) return true;
    ErrorBox(c.status);
    return false;
}

}  // namespace

bool RunExpansion(model::CController& c, int arrayIndex, int target) {
    const model::CArrayDrive* expanded = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!expanded) return false;
    const int number = expanded->number;
    const int from = expanded->record.level();
    const std::vector<int> passes = ExpansionPasses(from, target);
    const int count = static_cast<int>(passes.size());
    for (int i = 0; i < count; ++i) {
        model::CArrayDrive* a = ArrayNumbered(c, number);
        if (!a) return false;
        int percent = 0;
        if (!StartPass(c, *a, passes[static_cast<size_t>(i)], percent)) {
            if (i > 0) SayWhereTheArrayStays(c, number, i + 1, count);
            return false;
        }
        MarkChanged(c);
        if (percent < 100) {
            const PassWatch w = WatchPass(*a, i + 1, count);
            if (w == PassWatch::Lost && i + 1 < count) SayLevelChangeCut(number, i + 1, count);
            if (w == PassWatch::Failed || w == PassWatch::Lost) return false;
            if (w == PassWatch::Closed) break;
        }
        // The drive that joined in the first pass from RAID-0 is a component now.
        if (count == 2 && i == 0 && from == 0 && !a->selected.empty()) a->UnselectDrive(0);
    }
    model::CArrayDrive* a = ArrayNumbered(c, number);
    // The name is a courtesy: the drive is made either way.
    if (a && a->Refresh() && a->record.name().substr(0, 4) == "RAID")
        static_cast<void>(a->SetName(twin::FormatString("RAID%d", target)));
    return true;
}

// `checked` is the record of the menu's check, which carries the capacity the array can
// reach.
bool ExpandFreeSpace(model::CController& c, int arrayIndex, const model::ProgressRecord& checked) {
    model::CArrayDrive* expanded = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!expanded || !Ask("M3028")) return false;
    model::CArrayDrive& a = *expanded;
    bool ok = false;
    ctrlaccess::ResultCode status = 0;
    static_cast<void>(Busy([&] {  // `ok` and `status` keep what the expand answered
        if (!EnterArrayDriveMaintenance(c, a, false)) return false;
        model::ProgressRecord p{model::PROGRESS_START, a.record.level(), 0, checked.word};
        ok = a.Expand(p);
        status = a.status;
        if (!LeaveArrayDriveMaintenance(c, a, false)) ErrorBox(c.status);
        return ok;
    }));
    if (!ok && status != 0) ErrorBox(status);
    if (!c.Rescan() && ok) ErrorBox(c.status);
    static_cast<void>(c.NotifyConfigChange(-1, false));  // the driver's notice: the change itself is made and shown
    return ok;
}

bool RemoveNewLogicalDrive(model::CController& c, int logicalIndex) {
    model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!ld) {
        ShowMessage("Internal inconsistence error!\n");
        return false;
    }
    const int number = ld->number;
    if (!EnterLogicalDriveMaintenance(c, number, false)) return false;
    const bool ok = ld->Remove(false);
    const ctrlaccess::ResultCode status = ld->status;
    if (!LeaveLogicalDriveMaintenance(c, number, false)) ErrorBox(c.status);
    if (!c.ScanConfiguration() && ok) ErrorBox(c.status);
    if (!ok) ErrorBox(status);
    return ok;
}

void RemoveUnjoinedDrive(model::CController& c, uint16_t number) {
    if (!Busy([&] { return c.ScanConfiguration(); })) {
        ErrorBox(c.status);
        return;
    }
    const int index = c.FindLogicalDrive(number);
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, index);
    if (!ld || ld->arrayIndex >= 0 || ld->mirrorIndex >= 0 || ld->IsAnyHotFix()) return;
    static_cast<void>(Busy([&] { return RemoveNewLogicalDrive(c, index); }));  // its refusal has its own box
}

int ChangeRaidType(model::CController& c, int arrayIndex) {
    const model::CArrayDrive* changed = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!changed) return 1;
    const int number = changed->number;
    const int level = changed->record.level();
    const std::vector<int> levels = ChangeRaidTypeLevels(c, level);
    if (levels.empty()) {
        ShowMessage("No other RAID type is possible for this Array Drive !");
        return 0;
    }
    int target = -1;
    {
        CConMenu menu(kTypeMenu, false);
        for (const DialogItem& item : kTypeItems)
            if (std::find(levels.begin(), levels.end(), item.id) == levels.end()) menu.DisableItem(item.id);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, levels.front());
        if (!opened) return 0;
        const DialogResult r = *opened;
        if (r.value < 0 || r.ByKey()) return 1;  // Esc counts as done
        target = r.value;
    }
    if (target == 0 || level != 0) {
        if (!Ask("M3028")) return 0;
        return RunExpansion(c, c.FindArrayDrive(static_cast<uint16_t>(number)), target) ? 1 : 0;
    }
    const std::optional<Candidate> choice = ChooseNewComponent(c, number);
    if (!choice) return 0;
    const model::CLogicalDrive* chosen =
        model::ChildAt(c.logicalDrives, MakeChosenComponent(c, {TargetRecord::Kind::Array, number}, *choice));
    if (!chosen) return 0;
    // A drive made of a free disk is linked to the host drive it got only by a scan; the
    // migration takes that host drive off before the drive joins.
    const auto addedNumber = static_cast<uint16_t>(chosen->number);
    if (!Busy([&] { return c.ScanConfiguration(); })) ErrorBox(c.status);
    const int added = c.FindLogicalDrive(addedNumber);
    model::CArrayDrive* a = ArrayNumbered(c, number);
    if (!a || added < 0) return 0;
    const int position = a->SelectDrive(added);
    if (Ask("M3028") && RunExpansion(c, IndexIn(c.arrayDrives, a), target)) return 1;
    // Left at the question or refused before it joined: the drive made for it goes again.
    if ((a = ArrayNumbered(c, number)) != nullptr) a->UnselectDrive(position);
    if (MakesNewDrive(*choice)) RemoveUnjoinedDrive(c, addedNumber);
    return 0;
}

namespace {

std::vector<int> DisksToAdd(model::CController& c, uint32_t minimumSectors, int format) {
    std::vector<int> candidates;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const model::CDevice& d = c.devices[i];
        if (IsUsableDisk(c, d) && DiskHasCapacity(c, d, minimumSectors, format))
            candidates.push_back(static_cast<int>(i));
    }
    return candidates;
}

}  // namespace

bool SelectDisks(model::CController& c, std::vector<int>& selection, uint32_t minimumSectors, int format) {
    const std::vector<int> candidates = DisksToAdd(c, minimumSectors, format);
    if (candidates.empty()) {
        ShowMessage(GetMessageText("M5003"));
        return false;
    }
    return RunDiskSelection(c, candidates, nullptr, [&](const std::vector<int>& marked) {
        selection = marked;
        return true;
    });
}

bool AddDisksToArray(model::CController& c, int arrayIndex) {
    model::CArrayDrive* a = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!a) return false;
    const int number = a->number;
    const int level = a->record.level();
    size_t parts = a->logicalIndices.size();
    if (level == 5 && parts > 1) --parts;
    const uint32_t minimum = parts == 0 ? 0 : static_cast<uint32_t>(a->record.capacity() / parts);
    const int format = a->HasOldDiskFormat() ? model::DISK_FORMAT_OLD : model::DISK_FORMAT_NEW;
    // Drives a stopped expansion made of free disks come first; the disk list follows when
    // there are free disks besides.
    const std::vector<uint16_t> taken = OfferLeftOverDrives(c, minimum, c.logicalDrives.size());
    std::vector<int> disks;
    if ((taken.empty() || !DisksToAdd(c, minimum, format).empty()) && !SelectDisks(c, disks, minimum, format))
        return false;
    if ((disks.empty() && taken.empty()) || !Ask("M3028")) return false;
    a = ArrayNumbered(c, number);
    if (!a) return false;
    std::vector<int> made(taken.begin(), taken.end());
    bool ok = disks.empty() || Busy([&] {
                  if (!EnterArrayDriveMaintenance(c, *a, true)) return false;
                  bool all = true;
                  for (int d : disks) {
                      int driveNumber = -1;
                      if (!MakeDiskDrive(c, d, driveNumber, true, 0, format)) {
                          all = false;
                          break;
                      }
                      made.push_back(driveNumber);
                  }
                  if (!LeaveArrayDriveMaintenance(c, *a, true)) ErrorBox(c.status);
                  if (!c.ScanConfiguration() && all) ErrorBox(c.status);
                  return all;
              });
    a = ArrayNumbered(c, number);
    if (!ok || !a) return false;
    for (int n : made) a->SelectDrive(c.FindLogicalDrive(static_cast<uint16_t>(n)));
    return RunExpansion(c, IndexIn(c.arrayDrives, a), level);
}

bool ExpandArrayMenu(model::CController& c, int arrayIndex) {
    const model::CArrayDrive* expanded = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!expanded) return false;
    const int number = expanded->number;
    int last = 0;
    for (;;) {
        model::CArrayDrive* a = ArrayNumbered(c, number);
        if (!a) return false;
        DialogResult r;
        model::ProgressRecord test{model::PROGRESS_START | model::PROGRESS_CHECK_ONLY, a->record.level(), 0, 0};
        {
            CConMenu menu(kExpandMenu, true);
            if (!a->Expand(test)) menu.DisableItem(0);
            if (a->record.level() == 0) menu.DisableItem(2);
            const std::optional<DialogResult> opened = OpenAndRun(menu, {}, last);
            if (!opened) return false;
            r = *opened;
        }
        if (r.value < 0 || r.ByKey()) return false;
        last = r.value;
        const int index = IndexIn(c.arrayDrives, a);
        bool done = false;
        switch (r.value) {
            case 0: done = ExpandFreeSpace(c, index, test); break;
            case 1: done = ChangeRaidType(c, index) != 0; break;
            case 2: done = AddDisksToArray(c, index); break;
            default: break;
        }
        if (done) {
            Rescanned(c);
            return true;
        }
    }
}

}  // namespace textconsole::screens
