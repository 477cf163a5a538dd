// The replacement of an array component, and the hot plug procedures that put a new disk
// in the place of a failed one or into a RAID-1 drive.

#include "model/controller/child_index.h"
#include "model/devices/hot_plug.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/hot_plug_screens.h"
#include "textconsole/screens/arrays/overtaken_change.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

constexpr uint32_t kDetectValue = 2;

// The array a logical drive belongs to, as a component or as its private hot fix drive.
model::CArrayDrive* ArrayOf(model::CController& c, const model::CLogicalDrive& ld) {
    return model::ChildAt(c.arrayDrives, ld.arrayIndex);
}

// The last flagged component of `a` that is no private hot fix drive: its logical index,
// -1 when none.
int FlaggedComponent(const model::CController& c, const model::CArrayDrive& a) {
    int found = -1;
    for (size_t i = 0; i < a.logicalIndices.size(); ++i) {
        const int entry = a.FindComponent(static_cast<int32_t>(i));
        const int32_t l = a.logicalIndices[i];
        const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, l);
        if (entry < 0 || !ld) continue;
        if (a.record.ComponentState(static_cast<size_t>(entry)) == 0) continue;
        if (ld->IsPrivateHotFix()) continue;
        found = l;
    }
    return found;
}

// M5017 when another component than `logicalIndex` has failed: the failed one goes first.
bool OtherComponentFailed(model::CController& c, int logicalIndex, bool& failedExists) {
    failedExists = false;
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!ld || ld->IsPrivateHotFix()) return false;
    const model::CArrayDrive* a = ArrayOf(c, *ld);
    const int failed = a ? FlaggedComponent(c, *a) : -1;
    failedExists = failed >= 0;
    if (failed >= 0 && failed != logicalIndex) {
        ShowMessage(GetMessageText("M5017"), true);
        return true;
    }
    return false;
}

std::string InquiryAt(const model::CController& c, int channel, int id) {
    const model::CDevice* d = model::ChildAt(c.devices, c.FindDevice(channel, id, 0));
    return d ? FormatInquiryName(*d) + " " : std::string();
}

void ResumeAndRescan(model::CController& c) {
    static_cast<void>(Busy([&] {  // the resume has no answer to give
        c.HotPlugResume();
        return true;
    }));
    if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
}

// A new private hot fix drive of the disk plugged in at `channel`, `id`.
bool AddPrivateHotFix(model::CController& c, int arrayNumber, int channel, int id) {
    model::CArrayDrive* a = ArrayNumbered(c, arrayNumber);
    model::HotPlugAddRecord record;
    record.channel = channel;
    record.targetId = id;
    record.value = a && a->HasOldDiskFormat() ? model::DISK_FORMAT_OLD : model::DISK_FORMAT_NEW;
    record.rescan = true;
    if (!Busy([&] { return c.HotPlugAddDisk(record); })) {
        ErrorBox(c.status);
        c.HotPlugResume();
        return false;
    }
    a = ArrayNumbered(c, arrayNumber);
    const int added = c.FindLogicalDrive(static_cast<uint16_t>(record.driveNumber));
    if (!a || added < 0) return false;
    a->SelectDrive(added);
    if (!EnterArrayDriveMaintenance(c, *a, false)) return false;
    const bool ok = Busy([&] { return a->AddHotFix(false, false); });
    const ctrlaccess::ResultCode status = a->status;
    if (!LeaveArrayDriveMaintenance(c, *a, false)) ErrorBox(c.status);
    if (!c.ScanConfiguration() && ok) ErrorBox(c.status);
    if (!ok) ErrorBox(status);
    return ok;
}

// The disk found at `channel` (`id` in and out) replaces logical drive `logicalIndex`.
bool ReplaceWithDetectedDisk(model::CController& c, int logicalIndex, int channel, int id, bool failedExists,
                             int arrayNumber) {
    const model::CLogicalDrive* replaced = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!replaced) return false;
    const uint32_t minimum = replaced->record.capacity();
    int32_t found = id;
    if (!Busy([&] { return c.HotPlugDetectDisk(channel, found, minimum, kDetectValue); })) {
        ErrorBox(c.status);
        ResumeAndRescan(c);
        return false;
    }
    static_cast<void>(c.ScanDevices());  // a failed read leaves empty lists, not a half-made change
    const std::string label = ChannelLabel(c, channel);
    if (failedExists) {
        const std::string text = found == id ? Message("M2025", InquiryAt(c, channel, found), found, label)
                                             : Message("M2027", InquiryAt(c, channel, found), found, label);
        if (!AskYesNo(text)) {
            ResumeAndRescan(c);
            return false;
        }
    }
    // The firmware may have changed the array while the questions were open (a hot fix drive
    // taking the failed component's place): read it again and replace only a drive that is
    // still its failed component.
    const model::CLogicalDrive* still = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!still) {
        ResumeAndRescan(c);
        return false;
    }
    const int number = still->number;
    if (failedExists && !StillFailedComponent(c, arrayNumber, number, logicalIndex)) {
        ResumeAndRescan(c);
        return false;
    }
    if (!Busy([&] { return c.HotPlugReplaceDrive(channel, found, logicalIndex, true); })) {
        ErrorBox(c.status);
        return false;
    }
    if (ArrayNumbered(c, arrayNumber)) {
        const int at = c.FindDevice(channel, found, 0);
        for (model::CLogicalDrive& ld : c.logicalDrives)
            if (at >= 0 && !ld.members.empty() && ld.members.front() == at)
                // The name is a courtesy: the drive is made either way.
                static_cast<void>(ld.SetName(twin::FormatString("PD_%c%03d", static_cast<char>('A' + channel), found)));
    }
    return true;
}

}  // namespace

bool HotPlugReplaceEntry(model::CController& c, int logicalIndex) {
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!ld) return false;
    bool failedExists = false;
    if (OtherComponentFailed(c, logicalIndex, failedExists)) return false;
    int channel = -1, id = 0;
    const model::CDevice* d =
        ld->IsMissing() || ld->members.empty() ? nullptr : model::ChildAt(c.devices, ld->members.front());
    if (d) {
        channel = d->channel;
        id = d->targetId;
    }
    if (channel < 0 || !FibreChannel(c, channel)) {
        const model::CArrayDrive* a = ArrayOf(c, *ld);
        const bool cluster = a && a->IsClusterDrive();
        if (!SelectFreeTarget(c, channel, id, cluster)) return false;
    }
    return HotPlugReplaceDisk(c, logicalIndex, channel, id);
}

bool HotPlugReplaceDisk(model::CController& c, int logicalIndex, int channel, int targetId) {
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, logicalIndex);
    if (!ld) return false;
    bool failedExists = false;
    if (OtherComponentFailed(c, logicalIndex, failedExists)) return false;
    const bool hotFix = ld->IsPrivateHotFix();
    const model::CArrayDrive* a = ArrayOf(c, *ld);
    const int arrayNumber = a ? a->number : -1;
    // The user is asked to pull the failed disk only while it is still failed: the firmware
    // may have let a hot fix drive take its place since the array was read.
    if (failedExists && !hotFix && !StillFailedComponent(c, arrayNumber, ld->number, logicalIndex)) return false;
    const int drive = hotFix ? -1 : logicalIndex;
    if (!Busy([&] { return c.HotPlugStart(channel, targetId, drive, drive < 0, LockOption); })) {
        ShowMessage(GetMessageText("M4054"), true);
        c.HotPlugResume();
        return false;
    }
    const std::string label = ChannelLabel(c, channel);
    ShowMessageForKey(
        Message(FibreChannel(c, channel) ? "M2024" : "M2023", InquiryAt(c, channel, targetId), label, targetId), true);
    if (hotFix) return AddPrivateHotFix(c, arrayNumber, channel, targetId);
    return ReplaceWithDetectedDisk(c, logicalIndex, channel, targetId, failedExists, arrayNumber);
}

bool HotPlugMirrorDisk(model::CController& c, int mirrorIndex, int channel, int targetId) {
    const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, mirrorIndex);
    return m && HotPlugIntoMirror(c, m->number, channel, targetId);
}

bool HotPlugIntoMirror(model::CController& c, int mirrorNumber, int channel, int targetId) {
    int driveNumber = -1;
    // A failed plug leaves nothing to add: the procedure has shown why.
    if (!HotPlugNewDisk(c, true, driveNumber, channel, targetId)) return false;
    const int added = c.FindLogicalDrive(static_cast<uint16_t>(driveNumber));
    model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(mirrorNumber)));
    if (added < 0 || !ld) return false;
    if (!EnterLogicalDriveMaintenance(c, mirrorNumber, true)) return false;
    bool ok = false;
    ctrlaccess::ResultCode status = 0;
    static_cast<void>(Busy([&] {  // `ok` and `status` keep what the add answered
        if (ld->mirrorIndex < 0) {
            ld->SelectDrive(added);
            ok = ld->AddMirrorComponents(false);
            status = ld->status;
        } else if (model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld->mirrorIndex)) {
            m->SelectDrive(added);
            ok = m->AddComponents(false);
            status = m->status;
        }
        return ok;
    }));
    if (!LeaveLogicalDriveMaintenance(c, mirrorNumber, true)) ErrorBox(c.status);
    if (!c.ScanConfiguration() && ok) ErrorBox(c.status);
    if (!ok) ErrorBox(status);
    return ok;
}

bool ChooseReplacement(model::CController& c, int arrayIndex, int position) {
    model::CArrayDrive* a = model::ChildAt(c.arrayDrives, arrayIndex);
    const int32_t* component = a ? model::ChildAt(a->logicalIndices, position) : nullptr;
    if (!component) return false;
    const uint8_t state = a->record.state();
    if (state == model::ARRAY_STATE_IDLE) {
        ShowMessage(GetMessageText("M5006"));
        return false;
    }
    const int number = a->number;
    const int old = *component;
    const bool rebuilding = state == model::ARRAY_STATE_REBUILD || state == model::ARRAY_STATE_REBUILD_2;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    int added = ChooseComponentDrive(c, {TargetRecord::Kind::Array, number},
                                     rebuilding ? kOfferDisks : kOfferDisks | kOfferHotPlug, true, old);
    bool ok = added == kReplacedByHotPlug;
    // The replacement takes the new drive's host drive off before the drive joins.
    added = RescanForChosenDrive(c, added);
    a = ArrayNumbered(c, number);
    const int entry = a ? a->FindComponent(position) : -1;
    if (added >= 0 && a && entry >= 0) {
        if (EnterArrayDriveMaintenance(c, *a, false)) {
            ok = Busy([&] { return a->ReplaceComponent(entry, added, false); });
            const ctrlaccess::ResultCode status = a->status;
            if (!LeaveArrayDriveMaintenance(c, *a, false)) ErrorBox(c.status);
            if (!ok) ErrorBox(status);
            else if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
        }
        MarkChanged(c);
    }
    static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
    bool alarm = false;
    if (ok && c.GetAlarm(alarm) && alarm) static_cast<void>(c.SetAlarm(false));  // silencing the alarm is a courtesy
    return ok;
}

bool ReplaceArrayMember(model::CController& c, int arrayIndex) {
    int flagged = -1;
    const int row = ShowComponentList(c, arrayIndex, flagged, false);
    bool ok = false;
    if (row >= 0) {
        if (flagged >= 0 && row != flagged) {
            ShowMessage(GetMessageText("M5017"));
        } else if (flagged >= 0 && PatchArrayState(c, arrayIndex)) {
            MarkChanged(c);
        } else {
            ok = ChooseReplacement(c, arrayIndex, row);
        }
    }
    ShowComponentList(c, -1, flagged, true);
    return ok;
}

}  // namespace textconsole::screens
