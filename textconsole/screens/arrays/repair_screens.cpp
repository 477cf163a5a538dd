// Repair Array Drives: the drives are classified, summed up, and those that need work are
// offered one at a time until nothing is left or the user stops.

#include <array>
#include <memory>

#include "access/byte_order.h"
#include "model/controller/child_index.h"
#include "model/drives/array_record.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screen_setup.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/overtaken_change.h"
#include "textconsole/screens/arrays/repair_lists.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

using ErrorInfo = model::ErrorInfoLayout;
// Stands for a failed disk whose place nobody can tell; RepairArray turns it into -1 before
// handing it on.
constexpr uint8_t kUnknownChannel = 255;

// Serves both as the row of the list template and as the format string in RowText, so its fields
// must keep the order number, name, type, state.
const char* const kRepairRow[] = {" %3d  %-8s  %-6s   %-10s     "};
const ListTemplate kRepairList{
    3, 8, 0, 1, 40, -1, " Select Drive to repair ", nullptr, " No.  Name      Type     State     ", kRepairRow};

// ---- the repair list ----

class RepairList {
public:
    // The chosen entry; nothing on Esc.
    std::optional<RepairEntry> Select(model::CController& c, RepairLists& lists);
    // Select leaves the list object alive when it returns, so it lasts through the repair that
    // follows until the next Select or this call.
    void Close() { list_.reset(); }

private:
    std::vector<RepairEntry> Rows(const RepairLists& lists) const;
    std::string RowText(model::CController& c, const RepairEntry& e) const;

    std::unique_ptr<CConList> list_;
    int row_ = 0;
};

// The order failed, error, missing hot fix is relied on by Select, which tells the first two
// groups from the third by the row number alone.
std::vector<RepairEntry> RepairList::Rows(const RepairLists& lists) const {
    std::vector<RepairEntry> rows(lists.fail);
    rows.insert(rows.end(), lists.error.begin(), lists.error.end());
    rows.insert(rows.end(), lists.missingHotFix.begin(), lists.missingHotFix.end());
    return rows;
}

// An entry whose drive can no longer be found gives an empty row, so the rows keep matching the
// entries by position.
std::string RepairList::RowText(model::CController& c, const RepairEntry& e) const {
    if (e.kind == RepairEntry::Kind::Mirror) {
        const model::CMirrorDrive* m = MirrorNumbered(c, e.number);
        if (!m) return {};
        // The drive's own state text tells only of a missing member; a failed one puts the
        // drive in this list just as well, and the row says why it is here.
        const std::string state = HasFailedMember(c, *m) ? std::string("fail") : Text(m->stateText);
        return twin::FormatString(kRepairRow[0], m->number, std::string(m->GetName()), Text(m->levelText), state);
    }
    const model::CArrayDrive* a = ArrayNumbered(c, e.number);
    if (!a) return {};
    const std::string state = e.kind == RepairEntry::Kind::MissingHotFix ? "missing HotFix" : Text(a->stateText);
    return twin::FormatString(kRepairRow[0], a->number, std::string(a->record.name()), Text(a->levelText), state);
}

// Shows the list until an entry is chosen with Enter or the user leaves. The function keys are
// handled inside, and `lists` is refilled when a state was patched. An empty result also comes
// when there is no row to show or the list cannot be opened.
std::optional<RepairEntry> RepairList::Select(model::CController& c, RepairLists& lists) {
    static constexpr std::array<int, 4> kKeys = {twin::KEY_F4, twin::KEY_CTRL_F2, twin::KEY_CTRL_F4, twin::KEY_CTRL_P};
    for (;;) {
        const std::vector<RepairEntry> rows = Rows(lists);
        if (rows.empty()) return std::nullopt;
        // The lists may have become shorter since the last call: with the cursor on row 2 and one
        // row left, it goes back to row 0.
        if (row_ < 0 || static_cast<size_t>(row_) >= rows.size()) row_ = 0;
        bool alarm = false;
        // If the alarm cannot be read it counts as off, and the key hint for silencing it is not
        // offered.
        const bool alarmOn = c.GetAlarm(alarm) && alarm;
        // The old list is destroyed before the new one is constructed; assignment alone would have
        // both alive for a moment.
        list_.reset();
        list_ = std::make_unique<CConList>(kRepairList, static_cast<int>(rows.size()), true);
        for (size_t i = 0; i < rows.size(); ++i) list_->SetLine(static_cast<int>(i), RowText(c, rows[i]));
        const std::optional<DialogResult> opened =
            OpenAndRun(*list_, {nullptr, alarmOn ? GetMessageText("M1022") : ""}, row_, kKeys);
        if (!opened) return std::nullopt;
        const DialogResult r = *opened;
        if (r.value < 0) return std::nullopt;
        row_ = r.value;
        const RepairEntry entry = rows[static_cast<size_t>(row_)];
        if (!r.ByKey()) return entry;
        if (r.key == twin::KEY_F4) {
            if (alarmOn) static_cast<void>(c.SetAlarm(false));  // silencing the alarm is a courtesy
            continue;
        }
        // The hidden state patch, on the arrays of the fail and error groups.
        const bool patchable = entry.kind == RepairEntry::Kind::Array &&
                               static_cast<size_t>(row_) < lists.fail.size() + lists.error.size();
        // All three remaining keys lead here. Array entries in the first two groups qualify, while
        // RAID-1 drives and missing hot fix entries fall through and the list is shown again.
        model::CArrayDrive* a = patchable ? ArrayNumbered(c, entry.number) : nullptr;
        if (a && a->IsConfigAllowed() && PatchArrayState(c, IndexIn(c.arrayDrives, a))) {
            MarkChanged(c);
            ClassifyArrays(c, lists);
        }
    }
}

// ---- repair of one drive ----

// The device of a logical drive of one disk, or the disk the error information names.
struct FailedDisk {
    // -1 means not known. A disk that is gone can still have a channel and an ID from the error
    // information while `device` stays -1.
    int device = -1;
    int channel = -1;
    int id = -1;
};

// Finds the disk behind a failed array component. False only for a drive of two or more disks;
// otherwise `out` holds either a present device, a place from the array's error information, or
// kUnknownChannel.
bool LocateArrayFailure(model::CController& c, model::CArrayDrive& a, int position, const model::CLogicalDrive& ld,
                        FailedDisk& out) {
    if (ld.members.size() >= 2) return false;
    // A drive marked missing is not looked up by its member, even if it still lists one; its place
    // then comes from the error information.
    const model::CDevice* d =
        ld.members.size() == 1 && !ld.IsMissing() ? model::ChildAt(c.devices, ld.members.front()) : nullptr;
    if (d) {
        out.device = ld.members.front();
        out.channel = d->channel;
        out.id = d->targetId;
        return true;
    }
    std::vector<uint8_t> record(ErrorInfo::kHeadSize + ErrorInfo::kEntrySize, 0);
    // The component's entry number has to be in the record before the call, as the same buffer
    // carries the question and receives the answer.
    record[ErrorInfo::kPositionAt] = static_cast<uint8_t>(a.FindComponent(position));
    if (!a.ReadErrorInfo(record) || record[ErrorInfo::kEntryCountAt] == 0) {
        // No information is not a failure of this method: the repair goes on and asks a question
        // that names only the logical drive.
        out.channel = kUnknownChannel;
        return true;
    }
    out.channel = record[ErrorInfo::kHeadSize + ErrorInfo::kEntryChannelAt];
    out.id = record[ErrorInfo::kHeadSize + ErrorInfo::kEntryTargetAt];
    return true;
}

// Gives the first position that is missing or has one of the three lowest state bits set, or -1. A
// component state of 0x04 counts as failed, 0x08 does not. With several failed components, only
// the first is dealt with in one repair.
int FailedPosition(const model::CController& c, const model::CArrayDrive& a) {
    for (size_t i = 0; i < a.logicalIndices.size(); ++i) {
        const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, a.logicalIndices[i]);
        if (ld && ld->IsMissing()) return static_cast<int>(i);
        const int entry = a.FindComponent(static_cast<int32_t>(i));
        if (entry >= 0 && (a.record.ComponentState(static_cast<size_t>(entry)) & 0x07) != 0) return static_cast<int>(i);
    }
    return -1;
}

const model::CLogicalDrive* FailedComponentOf(const model::CController& c, const model::CArrayDrive& a) {
    // The -1 for "none failed" is passed straight on; ChildAt is relied on to give null for it.
    const int32_t* component = model::ChildAt(a.logicalIndices, FailedPosition(c, a));
    return component ? model::ChildAt(c.logicalDrives, *component) : nullptr;
}

// Replaces the failed disk of one array. The failure is located twice, before and after a fresh
// scan, and the user is asked only if both agree on the component. The result tells whether the
// replacement went through.
bool RepairArray(model::CController& c, int number) {
    model::CArrayDrive* a = ArrayNumbered(c, number);
    if (!a) return false;
    if (!a->IsConfigAllowed()) {
        ShowMessage(GetMessageText("M4045"), true);
        return false;
    }
    const model::CLogicalDrive* failed = FailedComponentOf(c, *a);
    if (!failed) return false;
    // The list was classified from an earlier read: the firmware may have let a hot fix drive
    // take the failed component's place since. Read it again before the user is asked.
    int li = -1;
    if (!StillFailedComponent(c, number, failed->number, li)) return false;
    // The scan inside StillFailedComponent may have rebuilt the objects, so `a` and `failed` are
    // fetched again before they are used.
    a = ArrayNumbered(c, number);
    failed = a ? FailedComponentOf(c, *a) : nullptr;
    // The component checked by number must also be the first failed one now; otherwise the
    // question would name one drive and the repair would touch another.
    if (!failed || IndexIn(c.logicalDrives, failed) != li) return false;
    const int position = FailedPosition(c, *a);
    const model::CLogicalDrive& ld = *failed;
    FailedDisk disk;
    if (!LocateArrayFailure(c, *a, position, ld, disk)) {
        // A drive of several disks does not tell which of them failed.
        ShowMessage(GetMessageText("M5053"), true);
        return false;
    }
    // The top bit of the number is masked off for display: 0x8005 is shown as 5.
    const int logical = ld.number & 0x7FFF;
    std::string question;
    // Three questions by what is known: the disk itself, only the logical drive, or only the place
    // the disk had. A `device` of -1 finds nothing and leads to one of the last two.
    if (const model::CDevice* d = model::ChildAt(c.devices, disk.device))
        question = Message("M3033", FormatInquiryName(*d), ChannelLabel(c, disk.channel), disk.id, logical);
    else if (disk.channel == kUnknownChannel) question = Message("M3034", logical);
    else question = Message("M3035", ChannelLabel(c, disk.channel), disk.id);
    if (!AskYesNo(question)) return false;
    // What is not known goes on as channel -1 with ID 0.
    return HotPlugReplaceDisk(c, li, disk.channel == kUnknownChannel ? -1 : disk.channel, disk.id < 0 ? 0 : disk.id);
}

// Takes the failed disk from the RAID-1 drive's error information: the first entry with a nonzero
// error. False when the information cannot be read or no entry has one.
bool LocateMirrorFailure(model::CMirrorDrive& m, FailedDisk& out, int& logical) {
    std::vector<uint8_t> record(ErrorInfo::kHeadSize + ErrorInfo::kEntrySize, 0);
    if (!m.ReadErrorInfo(record)) return false;
    const size_t count = record[ErrorInfo::kEntryCountAt];
    // The first read has room for one entry and serves to learn the count; with a count of 3 the
    // buffer is enlarged to the head and three entries and read again.
    if (count > 1) {
        record.assign(ErrorInfo::kHeadSize + ErrorInfo::kEntrySize * count, 0);
        if (!m.ReadErrorInfo(record)) return false;
    }
    // The count may have changed between the two reads, so it is limited by what the buffer holds:
    // if the second read reports 5 entries in a buffer for 3, only 3 are looked at.
    const size_t n = std::min<size_t>(record[ErrorInfo::kEntryCountAt],
                                      (record.size() - ErrorInfo::kHeadSize) / ErrorInfo::kEntrySize);
    for (size_t i = 0; i < n; ++i) {
        const std::span<const uint8_t> e(record.data() + ErrorInfo::kHeadSize + ErrorInfo::kEntrySize * i,
                                         ErrorInfo::kEntrySize);
        // No read/write error: not the failed disk.
        if (ctrlaccess::GetU32(e, ErrorInfo::kEntryErrorAt) == 0) continue;
        logical = static_cast<int>(ctrlaccess::GetU32(e, ErrorInfo::kEntryLogicalAt));
        out.channel = e[ErrorInfo::kEntryChannelAt];
        out.id = e[ErrorInfo::kEntryTargetAt];
        return true;
    }
    return false;
}

// Takes the failed members out of the RAID-1 drive before a new disk is brought in. True also when
// there was none to take out.
bool RemoveFailedMirrorDisks(model::CController& c, model::CMirrorDrive& m) {
    // The same failed members that put the drive in the fail list.
    if (!HasFailedMember(c, m)) return true;
    bool ok = false;
    ShowBusy(GetMessageText("M2021"));
    if (EnterMirrorDriveMaintenance(c, m, true)) {
        ok = m.RemoveFailedComponents(false);
        // Saved before the hold is left and shown only at the end, once the busy box is gone.
        const ctrlaccess::ResultCode status = m.status;
        if (!LeaveMirrorDriveMaintenance(c, m, true)) ErrorBox(c.status);
        // The lists are classified again from the objects: they must show the drive
        // without its failed members, whether or not the new disk comes.
        if (ok && !c.ScanConfiguration()) ErrorBox(c.status);
        HideBusy();
        if (!ok) ErrorBox(status);
    } else {
        // The busy box must be taken down on this path as well; no removal was tried, so there is
        // no status of one to show.
        HideBusy();
    }
    return ok;
}

// Replaces the failed disk of one RAID-1 drive. Unlike RepairArray it does not scan first: which
// disk failed is read from the controller's error information at this moment.
bool RepairMirror(model::CController& c, int number) {
    model::CMirrorDrive* m = MirrorNumbered(c, number);
    if (!m) return false;
    if (!m->IsConfigAllowed()) {
        ShowMessage(GetMessageText("M4045"), true);
        return false;
    }
    FailedDisk disk;
    int logical = -1;
    if (!LocateMirrorFailure(*m, disk, logical)) {
        ShowMessage(GetMessageText("M5053"), true);
        return false;
    }
    // Only LUN 0 is searched. If no device answers to that place any more, the question names
    // channel and ID alone.
    const model::CDevice* device = model::ChildAt(c.devices, c.FindDevice(disk.channel, disk.id, 0));
    const std::string question =
        device ? Message("M3033", FormatInquiryName(*device), ChannelLabel(c, disk.channel), disk.id, logical)
               : Message("M3035", ChannelLabel(c, disk.channel), disk.id);
    if (!AskYesNo(question)) return false;
    // The result is not used: the new disk is offered even if the old members could not be
    // removed. `m` must not be used after this call, since a scan may have replaced it, which is
    // why the next step takes the number.
    RemoveFailedMirrorDisks(c, *m);
    return HotPlugIntoMirror(c, number, disk.channel, disk.id);
}

// Attaches a new private hot fix drive to the array first and only then removes the entry of the
// missing one. True as soon as the new drive is attached.
bool RepairMissingHotFix(model::CController& c, const RepairEntry& e) {
    model::CArrayDrive* a = ArrayNumbered(c, e.number);
    if (!a) return false;
    if (!a->IsConfigAllowed()) {
        ShowMessage(GetMessageText("M4045"), true);
        return false;
    }
    const model::CLogicalDrive* hotFix =
        model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(e.logicalNumber)));
    // The number is the fallback name; it is replaced by the disk's inquiry text if the missing
    // drive still has exactly one known disk.
    std::string missing = std::to_string(e.logicalNumber & 0x7FFF);
    if (const model::CDevice* d =
            hotFix && hotFix->members.size() == 1 ? model::ChildAt(c.devices, hotFix->members.front()) : nullptr)
        missing = FormatInquiryName(*d);
    if (!AskYesNo(Message("M3104", std::string(a->record.name()), missing))) return false;
    if (!AttachArrayHotFix(c, IndexIn(c.arrayDrives, a), 1)) return false;
    // Attaching may have rebuilt the lists, so both the old drive and the array are looked up
    // again by number. If the old drive is no longer listed, nothing is left to tidy.
    const int old = c.FindLogicalDrive(static_cast<uint16_t>(e.logicalNumber));
    a = ArrayNumbered(c, e.number);
    if (old < 0 || !a) return true;
    // The new hot fix drive stands either way: taking the missing one's entry off is tidying.
    static_cast<void>(Busy([&] {
        if (!EnterArrayDriveMaintenance(c, *a, false)) return false;
        const bool ok = a->RemoveHotFix(old, true, false);
        if (!LeaveArrayDriveMaintenance(c, *a, false)) ErrorBox(c.status);
        // The scan runs whether or not the removal worked, so that the caller classifies current
        // objects; its failure is shown only after a removal that succeeded.
        if (!c.ScanConfiguration() && ok) ErrorBox(c.status);
        return ok;
    }));
    return true;
}

// RAID-1 drives are counted among the "Array Drives" in each line but the last, as they share the
// fail, error and build lists and are part of `installed`.
void ShowSummary(const RepairLists& l, size_t installed) {
    std::string text = "            Summary            \n\n";
    text += twin::FormatString(" %d Array Drives installed\n\n", static_cast<int>(installed));
    text += twin::FormatString(" %d Array Drives in FAIL state\n", static_cast<int>(l.fail.size()));
    text += twin::FormatString(" %d Array Drives in ERROR state\n", static_cast<int>(l.error.size()));
    text += twin::FormatString(" %d Array Drives in BUILD state\n", static_cast<int>(l.build.size()));
    text += twin::FormatString(" %d Array Drives in REBUILD state\n", static_cast<int>(l.rebuild.size()));
    text += twin::FormatString(" %d missing Private HotFix Drives\n", static_cast<int>(l.missingHotFix.size()));
    text += "\n         Press any key.";
    // Failed, error and missing entries raise the warning flag; drives that are merely building or
    // rebuilding do not.
    ShowMessage(text, !l.fail.empty() || !l.error.empty() || !l.missingHotFix.empty(), false);
}

// Wraps one repair in the change notice. The results of the repairs are dropped on purpose:
// RepairArrayDrives classifies again and sees from the lists what is still to do.
void RepairOne(model::CController& c, const RepairEntry& e, const RepairLists& lists) {
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    switch (e.kind) {
        case RepairEntry::Kind::Array: RepairArray(c, e.number); break;
        case RepairEntry::Kind::Mirror: RepairMirror(c, e.number); break;
        case RepairEntry::Kind::MissingHotFix:
            // A missing hot fix drive has to wait until no drive is failed or in error; until then
            // only a message is shown.
            if (lists.fail.empty() && lists.error.empty()) RepairMissingHotFix(c, e);
            else ShowMessage(GetMessageText("M5061"), true);
            break;
    }
    static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
}

// Kind and number are compared together, because array 2 and RAID-1 drive 2 are different drives.
// A missing hot fix entry of an array in error does not match, since its kind differs.
bool InErrorList(const RepairLists& l, const RepairEntry& e) {
    for (const RepairEntry& x : l.error)
        if (x.kind == e.kind && x.number == e.number) return true;
    return false;
}

}  // namespace

// Runs the whole repair: read, classify, sum up, then choose and repair until no failed drive or
// missing hot fix drive is left or the user confirms leaving. It gives true on each path, so the
// result does not tell whether a repair worked.
bool RepairArrayDrives(model::CController& c) {
    // A failed read is reported but does not stop the repair, which then works with the objects at
    // hand.
    if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    if (c.arrayDrives.empty() && c.mirrorDrives.empty()) {
        ShowMessage(GetMessageText("M5045"));
        return true;
    }
    RepairLists lists;
    ShowBusy(GetMessageText("M2014"));
    const bool classified = ClassifyArrays(c, lists);
    HideBusy();
    if (!classified) return true;
    ShowSummary(lists, c.arrayDrives.size() + c.mirrorDrives.size());
    // The list is opened only if something needs work. Drives that are building or rebuilding
    // finish without the user and are just counted in a message.
    if (lists.fail.empty() && lists.error.empty() && lists.missingHotFix.empty()) {
        const size_t busy = lists.build.size() + lists.rebuild.size();
        if (busy != 0) ShowMessage(Message("M5044", static_cast<int>(busy)));
        else ShowMessage(GetMessageText("M5043"));
        return true;
    }
    RepairList list;
    for (;;) {
        const std::optional<RepairEntry> e = list.Select(c, lists);
        if (!e) {
            // Leaving is questioned only while failed drives or missing hot fix drives remain.
            // With nothing but error entries left, Esc ends the repair at once.
            if (lists.fail.empty() && lists.missingHotFix.empty()) break;
            if (Ask("M3032")) break;
            continue;
        }
        // Drives in error are listed, so the user sees them, but choosing one only shows a message
        // and returns to the list.
        if (InErrorList(lists, *e)) {
            ShowMessage(Message("M5056", MakerFullName), true);
            continue;
        }
        RepairOne(c, *e, lists);
        // This reads the loaded objects and not the controller, so it depends on the repair steps
        // having scanned after their changes.
        ClassifyArrays(c, lists);
        // Error entries do not keep the loop running. With no failed drive, no missing hot fix
        // drive and one error entry left, the alarm is silenced and the repair ends.
        if (lists.fail.empty() && lists.missingHotFix.empty()) {
            bool alarm = false;
            if (c.GetAlarm(alarm) && alarm) static_cast<void>(c.SetAlarm(false));  // silencing the alarm is a courtesy
            break;
        }
    }
    list.Close();
    return true;
}

}  // namespace textconsole::screens
