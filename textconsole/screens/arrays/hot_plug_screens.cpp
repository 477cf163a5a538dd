/*
 * Finds the drive that a change to an array, mirror or logical drive needs, and makes it if it
 * does not exist yet. ChooseComponent gathers the candidates, with TargetCapacity as the least
 * size, and returns the user's pick; MakeChosenComponent turns that pick into a logical drive
 * index, building on a free disk or running the hot plug dialogue. Indices hold only for the lists
 * they were taken from, so drives are carried by number across steps that change the lists and
 * looked up again afterwards.
 */
#include "textconsole/screens/arrays/hot_plug_screens.h"
#include "textconsole/screens/common/maintenance.h"

#include <algorithm>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "textconsole/con_list.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/left_over_drives.h"
#include "textconsole/screens/arrays/overtaken_change.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

constexpr uint32_t kNewDiskValue = 2;
constexpr int kScsiIds = 16;

const char* const kTargetRow[] = {"Channel: %s  ID: %s"};
const ListTemplate kTargetList{30,        5, 0, 1, 30, -1, " Select Target ID ", nullptr, " SCSI Coords. of new disk ",
                               kTargetRow};
const char* const kAddRow[] = {" %-6s %-9s  %-24s%7ld MB  %-13s"};
const ListTemplate kAddList{
    3,      5, 0, 1, 70, -1, nullptr, nullptr, " Type   Chn-ID/No  Name                     Capacity  belongs to   ",
    kAddRow};

// Keeps the order of first insertion and drops duplicates, so a preset position added first stays
// at the top of the list.
void AddPosition(std::vector<uint16_t>& list, uint16_t position) {
    if (std::find(list.begin(), list.end(), position) == list.end()) list.push_back(position);
}

// Channel 1 with id 5 gives 1 * 256 + 5 = 261. On a Fibre Channel channel the id is dropped, so
// channel 1 gives 256 whatever the id, and AddPosition then folds its disks into one entry.
uint16_t Position(const model::CController& c, int channel, int id) {
    return FibreChannel(c, channel) ? static_cast<uint16_t>(channel << 8) : static_cast<uint16_t>(channel * 256 + id);
}

std::string JoinedStoppedChannels(const model::CController& c) {
    std::string text;
    // The reported count and the size of the list both bound the loop, so a count larger than the
    // list cannot read past its end.
    for (size_t i = 0; i < c.hotPlug->channelCount && i < c.hotPlug->channelList.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += ChannelLabel(c, c.hotPlug->channelList[i]);
    }
    return text;
}

std::string JoinedAffectedDrives(const model::CController& c) {
    std::string text;
    for (size_t i = 0; i < c.hotPlug->driveCount && i < c.hotPlug->driveList.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += std::to_string(c.hotPlug->driveList[i]);
    }
    return text;
}

}  // namespace

// Joins three sources in order: the preset position (none when the channel is -1), disks that
// belong to no drive, and the ids the controller reports as free. `clusterOnly` narrows only the
// last of them.
std::vector<uint16_t> CollectFreeTargets(model::CController& c, int presetChannel, int presetId, bool clusterOnly) {
    std::vector<uint16_t> list;
    if (presetChannel != -1) AddPosition(list, Position(c, presetChannel, presetId));
    for (const model::CDevice& d : c.devices)
        if (d.IsDisk() && !InDrive(d) && d.targetId >= 0) AddPosition(list, Position(c, d.channel, d.targetId));
    const uint32_t cluster = c.settings.clusterChannels();
    for (int ch = 0; ch < c.channelCount && ch < static_cast<int>(model::CONTROLLER_CHANNELS); ++ch) {
        // One bit stands for each channel: channel 2 is tested with 1 << 2 = 4.
        if (clusterOnly && (cluster & (1u << ch)) == 0) continue;
        if (FibreChannel(c, ch)) {
            AddPosition(list, Position(c, ch, 0));
            continue;
        }
        model::FreeIdRecord record;
        record.setChannel(static_cast<uint8_t>(ch));
        record.setIdCount(kScsiIds);
        record.setExamined(kScsiIds);
        // A channel whose query fails adds no ids, and the other channels are still examined.
        if (!c.GetFreeIds(record)) continue;
        for (int id = 0; id < kScsiIds; ++id)
            if (record.IsFree(static_cast<size_t>(id))) AddPosition(list, Position(c, ch, id));
    }
    return list;
}

// `channel` and `targetId` go in as the preset and come out as the choice; they are left as they
// were when this returns false.
bool SelectFreeTarget(model::CController& c, int& channel, int& targetId, bool clusterOnly) {
    const std::vector<uint16_t> positions = CollectFreeTargets(c, channel, targetId, clusterOnly);
    if (positions.empty()) {
        ShowMessage("No free SCSI Targets!", true);
        return false;
    }
    CConList list(kTargetList, static_cast<int>(positions.size()), true);
    for (size_t i = 0; i < positions.size(); ++i) {
        const int ch = positions[i] >> 8;
        const std::string id = FibreChannel(c, ch) ? std::string("* (any)") : std::to_string(positions[i] & 0xFF);
        list.SetRow(static_cast<int>(i), ChannelLabel(c, ch), id);
    }
    const std::optional<DialogResult> opened = OpenAndRun(list, {}, 0);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.value < 0 || r.ByKey()) return false;
    // Undoes Position: 261 gives channel 1 and id 5, and a Fibre Channel entry gives id 0.
    channel = positions[static_cast<size_t>(r.value)] >> 8;
    targetId = positions[static_cast<size_t>(r.value)] & 0xFF;
    return true;
}

// Runs the whole dialogue in a fixed order: start at the position, wait for the user to plug the
// disk, detect it, confirm it, create its drive. A channel of -1 asks for the position first.
// `driveNumber` is written only on success.
bool HotPlugNewDisk(model::CController& c, bool nameIt, int& driveNumber, int channel, int targetId) {
    if (channel == -1 && !SelectFreeTarget(c, channel, targetId, false)) return false;
    if (!Busy([&] { return c.HotPlugStart(channel, targetId, -1, true, LockOption); })) {
        ShowMessage(GetMessageText("M4054"), true);
        // The resume is sent after a failed start too, as on the other paths that give up before
        // the drive is created.
        c.HotPlugResume();
        return false;
    }
    if (LockOption) ShowMessage(Message("M2009", JoinedStoppedChannels(c), JoinedAffectedDrives(c)), true);
    const std::string label = ChannelLabel(c, channel);
    const bool fc = FibreChannel(c, channel);
    std::string instruction =
        fc ? Message(LockOption ? "M2011" : "M2016", label) : Message(LockOption ? "M2010" : "M2015", label, targetId);
    // 27 is the Escape key. It cancels only while LockOption is off; with LockOption on, any key
    // goes on to the detection.
    if (ShowMessageForKey(instruction, true) == 27 && !LockOption) {
        c.HotPlugResume();
        return false;
    }
    // Starts as the chosen id; the steps after the detection use `found` and no longer `targetId`.
    int32_t found = targetId;
    if (!Busy([&] { return c.HotPlugDetectDisk(channel, found, 0, kNewDiskValue); })) {
        c.HotPlugResume();
        ErrorBox(c.status);
        return false;
    }
    static_cast<void>(c.ScanDevices());  // a failed read leaves empty lists, not a half-made change
    // A disk that is not in the scanned list only leaves the name in the question empty; the user
    // is still asked.
    const model::CDevice* at = model::ChildAt(c.devices, c.FindDevice(channel, found, 0));
    const std::string inquiry = at ? FormatInquiryName(*at) + " " : std::string();
    if (!AskYesNo(Message("M2026", inquiry, found, label))) {
        static_cast<void>(Busy([&] {  // the resume has no answer to give
            c.HotPlugResume();
            return true;
        }));
        // The resume comes before this scan, which reads the configuration again now that the disk
        // has been declined.
        if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
        return false;
    }
    int32_t number = -1;
    if (!Busy([&] { return c.HotPlugCreateDrive(channel, found, number, false, !nameIt, kNewDiskValue); })) {
        ErrorBox(c.status);
        return false;
    }
    if (nameIt) {
        // The new drive has to be in c.logicalDrives before it can be found by number and named.
        // Channel 1 with id 5 gets the name PD_B005.
        if (!c.ScanConfiguration()) ErrorBox(c.status);
        if (model::CLogicalDrive* ld =
                model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(number))))
            // The name is a courtesy: the drive is made either way.
            static_cast<void>(ld->SetName(twin::FormatString("PD_%c%03d", static_cast<char>('A' + channel), found)));
    }
    driveNumber = number;
    return true;
}

// A channel without a record counts as not Fibre Channel, so its positions keep their id.
bool FibreChannel(const model::CController& c, int channel) {
    const model::ChannelRecord* record = model::ChannelAt(c, channel);
    return record && record->kind == model::CHANNEL_KIND_FIBRE;
}

int TargetNumber(const TargetRecord& target) { return target.number; }

// The least capacity a drive added to the target must have. A target that is no longer found gives
// 0, which excludes no logical drive in CollectFreeDrives.
uint32_t TargetCapacity(const model::CController& c, const TargetRecord& target) {
    const uint16_t n = static_cast<uint16_t>(target.number);
    switch (target.kind) {
        case TargetRecord::Kind::Array: {
            const model::CArrayDrive* array = model::ChildAt(c.arrayDrives, c.FindArrayDrive(n));
            if (!array) return 0;
            size_t count = array->logicalIndices.size();
            // At level 5 one drive's worth of space holds parity, so an array of 4 drives with a
            // capacity of 6000000 needs 6000000 / 3 = 2000000 from each. The count > 1 test keeps
            // the divisor from becoming 0.
            if (array->record.level() == 5 && count > 1) --count;
            return count == 0 ? 0 : static_cast<uint32_t>(array->record.capacity() / count);
        }
        case TargetRecord::Kind::Mirror: {
            const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(n));
            const model::CLogicalDrive* master = m ? MasterOf(c, *m) : nullptr;
            return master ? master->record.capacity() : 0;
        }
        case TargetRecord::Kind::Logical: {
            const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, c.FindLogicalDrive(n));
            return ld ? ld->record.capacity() : 0;
        }
    }
    return 0;
}

// A target that is not found counts as not old, which makes the callers choose format 2 instead of
// 1.
bool TargetHasOldFormat(const model::CController& c, const TargetRecord& target) {
    const uint16_t n = static_cast<uint16_t>(target.number);
    if (target.kind == TargetRecord::Kind::Array) {
        const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, c.FindArrayDrive(n));
        return a && a->HasOldDiskFormat();
    }
    if (target.kind == TargetRecord::Kind::Mirror) {
        const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(n));
        return m && m->HasOldDiskFormat();
    }
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, c.FindLogicalDrive(n));
    return ld && ld->HasOldDiskFormat();
}

// An array or mirror that is not found gives false before maintenance is requested. Each
// successful entry needs a matching LeaveTargetMaintenance with the same target.
bool EnterTargetMaintenance(model::CController& c, const TargetRecord& target) {
    const uint16_t n = static_cast<uint16_t>(target.number);
    if (target.kind == TargetRecord::Kind::Array) {
        const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, c.FindArrayDrive(n));
        return a && EnterArrayDriveMaintenance(c, *a, false);
    }
    if (target.kind == TargetRecord::Kind::Mirror) {
        const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(n));
        return m && EnterMirrorDriveMaintenance(c, *m, false);
    }
    return EnterLogicalDriveMaintenance(c, target.number, true);
}

// Looks the target up again by number, so it does not depend on the lists being unchanged since
// the entry.
bool LeaveTargetMaintenance(model::CController& c, const TargetRecord& target) {
    const uint16_t n = static_cast<uint16_t>(target.number);
    if (target.kind == TargetRecord::Kind::Array) {
        const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, c.FindArrayDrive(n));
        return a && LeaveArrayDriveMaintenance(c, *a, false);
    }
    if (target.kind == TargetRecord::Kind::Mirror) {
        const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, c.FindMirrorDrive(n));
        return m && LeaveMirrorDriveMaintenance(c, *m, false);
    }
    return LeaveLogicalDriveMaintenance(c, target.number, true);
}

std::vector<Candidate> CollectFreeDrives(const model::CController& c, uint32_t minimumSectors) {
    std::vector<Candidate> out;
    for (size_t i = 0; i < c.logicalDrives.size(); ++i) {
        const model::CLogicalDrive& ld = c.logicalDrives[i];
        // A drive is free only if it belongs to no array or mirror, has the 0x8000 bit of its
        // number clear, is present and is no pool hot fix. A capacity equal to the minimum is
        // enough.
        if (ld.arrayIndex >= 0 || ld.mirrorIndex >= 0 || (ld.number & 0x8000) != 0 || ld.IsMissing() ||
            ld.IsPoolHotFix() || ld.record.capacity() < minimumSectors)
            continue;
        out.push_back({Candidate::Kind::Drive, static_cast<int>(i)});
    }
    return out;
}

std::vector<Candidate> CollectFreeDisks(model::CController& c, uint32_t minimumSectors, int format) {
    std::vector<Candidate> out;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        model::CDevice& d = c.devices[i];
        if (!d.IsDisk() || InDrive(d) || !IsPresent(d) || !DiskHasCapacity(c, d, minimumSectors, format)) continue;
        // From this firmware level on, a disk that is initialised and reported in use is left out
        // even though no drive here holds it.
        if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && IsInitialised(d) && ReportedInUse(d)) continue;
        out.push_back({Candidate::Kind::Disk, static_cast<int>(i)});
    }
    return out;
}

// Offers drives, then disks, then the hot plug line, as `flags` allow. List rows and `candidates`
// must keep the same order, because the chosen row number is used as the index. `choice` is
// untouched when this returns false.
bool SelectDriveToAdd(model::CController& c, const TargetRecord& target, Candidate& choice, int flags) {
    const uint32_t needed = TargetCapacity(c, target);
    std::vector<Candidate> candidates;
    if (flags & kOfferDrives) candidates = CollectFreeDrives(c, needed);
    if (flags & kOfferDisks) {
        const auto disks = CollectFreeDisks(c, needed, TargetHasOldFormat(c, target) ? 1 : 2);
        candidates.insert(candidates.end(), disks.begin(), disks.end());
    }
    if (flags & kOfferHotPlug) candidates.push_back({Candidate::Kind::HotPlug, -1});
    if (candidates.empty()) {
        ShowMessage(GetMessageText("M5006"));
        return false;
    }
    CConList list(kAddList, static_cast<int>(candidates.size()), true);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& k = candidates[i];
        const int row = static_cast<int>(i);
        const model::CLogicalDrive* ld =
            k.kind == Candidate::Kind::Drive ? model::ChildAt(c.logicalDrives, k.index) : nullptr;
        const model::CDevice* d = k.kind == Candidate::Kind::Disk ? model::ChildAt(c.devices, k.index) : nullptr;
        if (ld) {
            // Capacity is counted in 512-byte sectors, 2048 to the megabyte: 4096000 sectors show
            // as 2000 MB.
            list.SetRow(row, "Log", twin::FormatString("No. %3d", ld->number & 0x7FFF), ld->record.name(),
                        ld->record.capacity() / 2048, FormatDriveLabel(c, *ld));
        } else if (d) {
            // The block size differs between disks, so it enters the sum: 4096000 blocks of 512
            // bytes give 512 * 4000 / 1024 = 2000 MB. The 64-bit product leaves room for large
            // disks.
            const uint64_t mb = uint64_t{d->params.blockSize()} * (d->params.capacityBlocks() / 1024) / 1024;
            list.SetRow(row, "Disk", twin::FormatString("%s %-2d", ChannelLabel(c, d->channel), d->targetId),
                        FormatInquiryName(*d), static_cast<long>(mb), "---");
        } else if (k.kind == Candidate::Kind::HotPlug) {
            list.SetLine(row, GetMessageText("M1069"));
        }
    }
    const std::optional<DialogResult> opened = OpenAndRun(list, {GetMessageText("M1019")}, 0);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.value < 0 || r.ByKey()) return false;
    choice = candidates[static_cast<size_t>(r.value)];
    return true;
}

// Brings the disk to the wanted format, then builds a one-disk drive on it and adds that to the
// model. A bad device or builder index returns false with nothing changed and no box.
bool MakeDiskDrive(model::CController& c, int deviceIndex, int& driveNumber, bool refresh, int builder, int format) {
    model::CDevice* disk = model::ChildAt(c.devices, deviceIndex);
    model::CDriveBuilder* b = model::ChildAt(c.builders, builder);
    if (!disk || !b) return false;
    model::CDevice& d = *disk;
    // Only an initialised disk in the other format is reset here; one already in the wanted format
    // skips both this and the SetParameters step.
    if (FirmwareBuild(c) >= model::FIRMWARE_BUILD_DISK_FORMAT && IsInitialised(d) &&
        (HasOldFormat(d) ? 1 : 2) != format) {
        // Whether the disk lost its format is read back: the check after the read decides.
        static_cast<void>(d.Deinitialize());
        static_cast<void>(d.Refresh());
    }
    // A refusal of a disk that another program took since the list was read says so.
    if (!IsInitialised(d) &&
        !Busy([&] { return d.SetParameters(EncodeSettings(NewDriveDefaults(c, d, static_cast<uint8_t>(format)))); })) {
        // Copied first, so the box shows the refusal's own code whatever SayDisksTaken does in
        // between.
        const ctrlaccess::ResultCode status = d.status;
        if (!SayDisksTaken(c, {deviceIndex})) ErrorBox(status);
        return false;
    }
    // Marked before the build, because the disk may already have new parameters even if the build
    // then fails.
    MarkChanged(c);
    const int number = b->number;
    b->AddDevice(deviceIndex);
    if (!Busy([&] { return b->CreateAndName(0, false); })) {
        const ctrlaccess::ResultCode status = b->status;
        if (!SayDisksTaken(c, {deviceIndex})) ErrorBox(status);
        return false;
    }
    // The number was read from the builder before the build; the new drive enters the model under
    // it and the caller finds it by it.
    c.AppendLogicalDrive(static_cast<uint16_t>(number), refresh);
    driveNumber = number;
    return true;
}

std::optional<Candidate> ChooseComponent(model::CController& c, const TargetRecord& target, int flags, bool ask) {
    // A drive a stopped change made of a free disk holds that disk: it is offered first,
    // unless the list offers free logical drives anyway.
    if ((flags & kOfferDisks) != 0 && (flags & kOfferDrives) == 0) {
        const std::vector<uint16_t> taken = OfferLeftOverDrives(c, TargetCapacity(c, target), 1);
        // A left-over drive is returned at once, without the list and without the confirmation
        // that `ask` requests.
        if (!taken.empty()) return Candidate{Candidate::Kind::Drive, c.FindLogicalDrive(taken.front())};
    }
    Candidate choice;
    if (!SelectDriveToAdd(c, target, choice, flags)) return std::nullopt;
    const bool plugged = choice.kind == Candidate::Kind::HotPlug;
    // Hot plugging has a confirmation text of its own; a refusal of either ends the choice with
    // nothing made.
    if (ask && !Ask(plugged ? "M3039" : "M3008")) return std::nullopt;
    return choice;
}

// A chosen drive needs no work. A disk is built inside the target's maintenance, and the hot plug
// line either replaces the drive at `replaceIndex` or adds a new one.
int MakeChosenComponent(model::CController& c, const TargetRecord& target, const Candidate& choice, int replaceIndex) {
    if (choice.kind == Candidate::Kind::Drive) return choice.index;
    if (choice.kind == Candidate::Kind::Disk) {
        if (!EnterTargetMaintenance(c, target)) return -1;
        const int format = TargetHasOldFormat(c, target) ? 1 : 2;
        int number = -1;
        const bool made = MakeDiskDrive(c, choice.index, number, true, 0, format);
        // Maintenance is left whether or not the drive was made. A failure to leave is shown but
        // does not discard a drive that was made.
        if (!Busy([&] { return LeaveTargetMaintenance(c, target); })) ErrorBox(c.status);
        return made ? c.FindLogicalDrive(static_cast<uint16_t>(number)) : -1;
    }
    // A replacement makes no new drive to point at, so success is told by kReplacedByHotPlug (-2),
    // which callers must keep apart from the -1 of a failure.
    if (replaceIndex >= 0) return HotPlugReplaceEntry(c, replaceIndex) ? kReplacedByHotPlug : -1;
    int number = -1;
    // Channel -1 makes the dialogue ask for the position. Asking for a name also makes it scan the
    // configuration, so the lookup below can find the new number.
    if (!HotPlugNewDisk(c, true, number, -1, 0)) return -1;
    return c.FindLogicalDrive(static_cast<uint16_t>(number));
}

int ChooseComponentDrive(model::CController& c, const TargetRecord& target, int flags, bool ask, int replaceIndex) {
    const std::optional<Candidate> choice = ChooseComponent(c, target, flags, ask);
    return choice ? MakeChosenComponent(c, target, *choice, replaceIndex) : -1;
}

int RescanForChosenDrive(model::CController& c, int added) {
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, added);
    if (!ld) return added;
    // The number is saved because the scan may move or remove the drive; `ld` and `added` are not
    // used after it.
    const uint16_t number = ld->number;
    if (!Busy([&] { return c.ScanConfiguration(); })) ErrorBox(c.status);
    return c.FindLogicalDrive(number);
}

}  // namespace textconsole::screens
