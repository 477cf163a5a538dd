// The physical device list with its rescan and hot plug lines, the " Configure Disk " menu,
// the surface check window, the rescan target choice and the rewrite of every disk's
// configuration data.

#include "textconsole/screens/devices/device_screens.h"

#include <array>

#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/con_progress.h"
#include "textconsole/con_prompt.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/hot_plug_screens.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/enclosures/enclosure_screens.h"
#include "textconsole/twin/screen.h"

namespace textconsole::screens {
namespace {

// The wait for Esc in each pass of the surface check loop, which also sets the pace of the polls:
// about one a second.
constexpr unsigned kPollMs = 1000;
// Lies above any value a completion byte can have, so an aborted check cannot be mistaken for an
// error code of the controller.
constexpr uint32_t kSurfaceAborted = 1024;
// Stands for every ID of a channel. It is negative so that it cannot match a typed ID, which
// starts at 0.
constexpr int kAllIds = -2;

// The numbers are the cases of the switch in ConfigureDisk and the ones it disables, not positions
// in the menu. Both separator rows carry -1.
const DialogItem kDiskItems[] = {
    {"&SCSI Parameter/Initialize", 0},
    {"&Check Surface", 2},
    {"&View Defects/Status", 3},
    {"&Deinitialize Disk", 4},
    {"\xC4", -1},
    {"&Lock Disk", 5},
    {"&Unlock Disk", 6},
    {"\xC4", -1},
    {"&Enclosure Status", 7},
    {"E&nclosure Slot Configuration", 8},
};
const MenuTemplate kDiskMenu{30, 10, 0, " Configure Disk ", nullptr, kDiskItems};

// Callers test the result for null. The device list relies on that too: its two extra rows lie
// past the last device and are told apart by getting no device.
model::CDevice* DeviceAt(model::CController& c, int index) { return model::ChildAt(c.devices, index); }

// Only devices on a Fibre Channel have more to show. The I/O processor leads to the channel's
// data, another device to its port data if that is marked valid. Whatever does not qualify ends at
// the one message below.
void ExtendedInformation(model::CController& c, int deviceIndex) {
    model::CDevice* found = DeviceAt(c, deviceIndex);
    if (!found) return;
    model::CDevice& d = *found;
    if (OnFibreChannel(c, d)) {
        const model::ChannelRecord& ch = *ChannelOf(c, d);
        // Two leading bytes of 0xFF mean that the block was not read. The channel window needs
        // both blocks, the info and the link data.
        const bool read = ch.fcInfo[0] != 0xFF || ch.fcInfo[1] != 0xFF;
        const bool linkRead = ch.fcLink[0] != 0xFF || ch.fcLink[1] != 0xFF;
        if (d.IsIoProcessor() && read && linkRead) {
            ShowFibreChannelInfo(c, d.channel);
            return;
        }
        if (!d.IsIoProcessor() && d.params.fcPortValid() != 0) {
            ShowFcDeviceInfo(c, deviceIndex);
            return;
        }
    }
    ShowMessage(GetMessageText("M5028"));
}

// Asks for the target, then rescans one ID or, for the all-IDs value, the whole channel. Giving up
// the question leaves everything as it was.
void RescanLine(model::CController& c) {
    int channel = 0, id = 0;
    if (!AskRescanTarget(c, channel, id)) return;
    const size_t before = c.devices.size();
    const bool ok =
        Busy([&] { return id == kAllIds ? c.RescanChannel(channel, true) : c.RescanId(channel, id, true); });
    if (!ok) ErrorBox(c.status);
    // The count is compared after a failed rescan too, since the list may have changed before the
    // failure.
    if (c.devices.size() != before) MarkChanged(c);
}

// Decides whether Enter on a row may open the disk menu. Disks and enclosures go on; for the rest
// a message says why there is nothing to configure.
void EnterOnDevice(model::CController& c, int deviceIndex) {
    model::CDevice* found = DeviceAt(c, deviceIndex);
    if (!found) return;
    model::CDevice& d = *found;
    if (!d.IsDisk() && d.isEnclosure == 0) {
        if (d.IsIoProcessor()) ShowMessage(GetMessageText(OnFibreChannel(c, d) ? "M0007" : "M0002"));
        else if (FirmwareMinor(c) < model::FIRMWARE_MINOR_RAW_SERVICE) ShowMessage(GetMessageText("M5001"));
        else if ((DeviceFlags(d) & kFlagRawService) != 0) ShowMessage(GetMessageText("M5002"));
        else ShowMessage(GetMessageText("M5001"));
        return;
    }
    // The holder of the disk is checked only from the cluster firmware on. A disk mounted
    // elsewhere is refused, while one with another owner only gets a warning and the menu still
    // opens.
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER) {
        const DiskHolder holder = HolderOfDisk(c, d);
        if (holder == DiskHolder::MountedElsewhere) {
            ShowMessage(GetMessageText("M4048"), true);
            return;
        }
        if (holder == DiskHolder::OtherOwner) ShowMessage(GetMessageText("M4049"), true);
    }
    ConfigureDisk(c, deviceIndex);
}

}  // namespace

// Shows the devices with two more rows below them and runs the action of the chosen row or key
// until Esc. The list is built again after each action, because a rescan or a hot plug can change
// the number of devices. Returns true in each case; failures are shown where they happen.
bool ConfigurePhysicalDevices(model::CController& c) {
    static_cast<void>(Busy([&] { return c.ScanDevices(); }));  // a failed read shows what the last one left
    static constexpr std::array<int, 4> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F5, twin::KEY_F8};
    int row = 0;
    for (;;) {
        const int devices = static_cast<int>(c.devices.size());
        // With 5 devices there are 7 rows: 0 to 4 are the devices, 5 is the rescan and 6 the hot
        // plug of a new disk.
        CConList list(kDeviceListTemplate, devices + 2, true);
        for (int i = 0; i < devices; ++i) list.SetRow(i, ' ', FormatDeviceRow(c, c.devices[static_cast<size_t>(i)]));
        list.SetLine(devices, GetMessageText("M1004"));
        list.SetLine(devices + 1, std::string(" ") + GetMessageText("M1069"));
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {nullptr, GetMessageText("M1023"), UnusableRun::Said}, row, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        // A negative value without a key means the list was left. A key comes with the row it was
        // pressed on, which is kept for the next pass.
        if (r.value < 0 && !r.ByKey()) return true;
        row = r.value;
        model::CDevice* device = DeviceAt(c, row);
        const bool onDevice = device != nullptr;
        if (r.ByKey()) {
            // Only the identify light: nothing to undo.
            if (r.key == twin::KEY_F5 && onDevice) static_cast<void>(device->Identify());
            else if ((r.key == twin::KEY_F4 || r.key == twin::KEY_F2) && onDevice) ExtendedInformation(c, row);
            else if (r.key == twin::KEY_F8) RewriteDiskConfiguration(c);
            continue;
        }
        if (onDevice) {
            EnterOnDevice(c, row);
        } else if (row == devices) {
            RescanLine(c);
        } else {
            // Named as every other new drive is, not left with an empty name.
            int number = -1;
            static_cast<void>(HotPlugNewDisk(c, true, number, -1, 0));  // the procedure shows its own failures
        }
    }
}

// Opens the menu for one device, with the lines that do not fit its state disabled, and runs a
// single choice. Each test below only takes lines away, so a line that one of them has disabled
// stays off. Returns true on each path, also for an index without a device.
bool ConfigureDisk(model::CController& c, int deviceIndex) {
    model::CDevice* d = DeviceAt(c, deviceIndex);
    if (!d) return true;
    CConMenu menu(kDiskMenu, true);
    auto disable = [&](std::initializer_list<int> ids) {
        for (int id : ids) menu.DisableItem(id);
    };
    // An enclosure that is no disk keeps just its two enclosure lines; a disk that is no enclosure
    // loses exactly those two.
    if (!d->IsDisk()) disable({0, 2, 3, 4, 5, 6});
    if (d->isEnclosure == 0) disable({7, 8});
    // A fixed disk has no medium to lock. If it is not present either, its parameters, surface
    // check, defects and deinitialize go too.
    if (!IsRemovable(*d)) {
        disable({5, 6});
        if (!IsPresent(*d)) disable({0, 2, 3, 4});
    } else if (IsMediumLocked(*d)) {
        disable({0, 1, 2, 3, 4, 6});
    } else {
        disable({5});
    }
    // A disk that is part of a drive or write protected must not be checked or deinitialized. Its
    // parameters and defect counts can still be opened.
    if (InDrive(*d) || IsWriteProtected(*d)) disable({2, 4});
    if (!IsInitialised(*d)) disable({4});
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0);
    if (!opened) return true;
    const DialogResult r = *opened;
    if (r.value < 0 || r.ByKey()) return true;
    switch (r.value) {
        case 0:
            if (OnFibreChannel(c, *d)) InitializeFcDisk(c, deviceIndex);
            else InitializeDisk(c, deviceIndex);
            break;
        case 2:
            if (Ask("M3004", true)) SurfaceCheckWindow(c, deviceIndex);
            break;
        case 3: {
            const int32_t grown = d->GetGrownDefects();
            const int32_t primary = d->GetPrimaryDefects();
            ShowMessage(
                Message("M5000", static_cast<long>(grown), static_cast<long>(primary), d->params.U32(kLastStatusAt)));
            break;
        }
        case 4:
            // The question comes first, so a no neither touches the disk nor shows an error.
            if (Ask("M3005") && !d->Deinitialize()) ErrorBox(d->status);
            break;
        case 5:
        case 6:
            // The menu opened next shows the medium's state as the record read again gives it.
            if (!Busy([&] { return (r.value == 5 ? d->Lock() : d->Unlock()) && d->Refresh(); })) ErrorBox(d->status);
            break;
        case 7: ShowEnclosureStatus(c, deviceIndex); break;
        case 8:
            // The devices are scanned again only when the slot screen returns true.
            if (ShowEnclosureSlots(c, deviceIndex) && !c.ScanDevices()) ErrorBox(c.status);
            break;
        default: break;
    }
    return true;
}

// Starts the check on the device, then polls it about once a second and draws the progress until
// it ends, Esc stops it or a poll goes unanswered. The check runs in the controller, so leaving
// the loop does not end it by itself; Esc has to send a stop. Returns true in each case, the
// outcome being told by message boxes alone.
bool SurfaceCheckWindow(model::CController& c, int deviceIndex) {
    model::CDevice* d = DeviceAt(c, deviceIndex);
    if (!d) return true;
    model::SurfaceCheckProgress progress;
    progress.mode = model::SURFACE_START;
    if (!d->CheckSurface(progress)) {
        ErrorBox(d->status);
        return true;
    }
    CConProgress window(ProgressTemplate{15, 8, 0, 50, " Progress Information: Surface Check ", " Press ESC to quit "});
    if (!window.Open() || !window.Show()) {
        SayDialogUnusable();
        return true;
    }
    const uint64_t start = twin::TickCount();
    int previous = 0;
    // No estimate exists before the first progress; -1 is passed to the window until then.
    long estimate = -1;
    uint32_t result = 0;
    bool unanswered = false;
    {
        // Lives only as long as this block, so it is gone before the result boxes below wait for
        // their own key.
        const FlushWhileWaiting flush;
        for (;;) {
            const long elapsed = static_cast<long>((twin::TickCount() - start) / 1000);
            window.Update(previous, elapsed, estimate);
            if (EscWithin(kPollMs)) {
                // The stop goes out in a record of its own. A refused stop is shown, but the
                // window is left all the same and no result is reported.
                model::SurfaceCheckProgress stop;
                stop.mode = model::SURFACE_STOP;
                if (!d->CheckSurface(stop)) ErrorBox(d->status);
                return true;
            }
            model::SurfaceCheckProgress poll;
            poll.mode = model::SURFACE_POLL;
            const bool running = d->CheckSurface(poll);
            // Only "already/not active" tells that the check ended. Any other failure is a
            // read the controller did not answer: the completion byte is then the one of the
            // last read, 0 while the check runs, and must not pass for "finished".
            if (!running && d->status != model::AbsResult(model::ABS_ALREADY_ACTIVE)) {
                unanswered = true;
                break;
            }
            // The check is over when the controller says it is not active, or when the percentage
            // leaves the range 0 to 99. Completion 2 stands for an abort and is mapped to the
            // value that shows no message.
            if (!running || poll.percent < 0 || poll.percent >= 100) {
                result = poll.completion == 2 ? kSurfaceAborted : static_cast<uint32_t>(poll.completion);
                // The word of how it ended is shown over the window: its bar shows the end too.
                if (result != kSurfaceAborted) {
                    const long total = static_cast<long>((twin::TickCount() - start) / 1000);
                    window.Update(100, total, total);
                }
                break;
            }
            // The estimate moves only with real progress, which also keeps the divisor above 0.
            // After 30 seconds at 12 percent the whole check is put at 30 * 100 / 12 = 250
            // seconds.
            if (poll.percent > previous) {
                previous = poll.percent;
                const long now = static_cast<long>((twin::TickCount() - start) / 1000);
                estimate = now * 100 / previous;
            }
        }
    }
    // An unanswered poll comes first, because the result is still 0 then and would otherwise be
    // reported as a good end.
    if (unanswered) ErrorBox(d->status);
    else if (result == 0) ShowMessage(GetMessageText("M5004"));
    else if (result != kSurfaceAborted) ShowMessage(GetMessageText("M5005"));
    return true;
}

// Asks for a channel, then for an ID on it or '*' for all. Both outputs are written together and
// only on success, so a caller that gets false must not use them.
bool AskRescanTarget(model::CController& c, int& channel, int& targetId) {
    std::vector<std::string> texts;
    std::vector<DialogItem> items;
    for (int ch = 0; ch < c.channelCount && ch < static_cast<int>(model::CONTROLLER_CHANNELS); ++ch)
        texts.push_back(twin::FormatString(" %-7s ", ChannelLabel(c, ch)));
    // The items point into the strings, so they are made only after the last text is added. A
    // vector that grows moves its strings, and pointers taken earlier could dangle.
    for (size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i].c_str(), static_cast<int>(i)});
    if (items.empty()) return false;
    const MenuTemplate tmpl{15, 11, 0, " Channel ", nullptr, items};
    CConMenu menu(tmpl, true);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.value < 0 || r.ByKey()) return false;
    const int chosen = r.value;
    const model::ChannelRecord* record = model::ChannelAt(c, chosen);
    if (!record) return false;
    const bool fc = record->kind == model::CHANNEL_KIND_FIBRE;
    // The highest ID is 127 on a Fibre Channel and 15 otherwise. Three characters in the prompt
    // are enough for either.
    const long bound = fc ? 127 : 15;
    const std::string title = twin::FormatString(" Select scan ID on %s ", ChannelLabel(c, chosen));
    const std::string prompt = twin::FormatString("'*' to scan all, or '0'..'%d':  ", bound);
    // Kept outside the loop, so that a refused entry is handed to the next prompt instead of an
    // empty one.
    std::string text;
    for (;;) {
        CConPrompt box(PromptTemplate{20, 11, 0, prompt.c_str(), 3});
        if (!OpenAndRead(box, title.c_str(), text)) return false;
        // Only '*' or a number within the bound names a target; anything else is asked again.
        std::string_view t = text;
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        if (t == "*") {
            channel = chosen;
            targetId = kAllIds;
            return true;
        }
        if (auto id = ParseBoundedNumber(t, 0, bound)) {
            channel = chosen;
            targetId = static_cast<int>(*id);
            return true;
        }
    }
}

// Sends each usable, initialised disk the settings already held in its record, so the values stay
// the same and only the writing is repeated. It stops at the first disk that fails; disks before
// it are already rewritten and stay so. Without a matching disk a message says so and the result
// is false.
bool RewriteDiskConfiguration(model::CController& c) {
    if (!Ask("M3071", true)) return false;
    bool any = false;
    for (model::CDevice& d : c.devices) {
        if (!IsUsableDisk(c, d) || !IsInitialised(d)) continue;
        any = true;
        // Each field must be filled from the disk's own record, since the encoded block carries
        // them together and a field left out would go to the disk with its default.
        DeviceSettings s;
        s.mode = d.params.U8(kWidthAt);
        s.syncTransfer = d.params.U8(kSyncTransferAt);
        s.rate = d.params.U32(kRateAt);
        s.disconnect = d.params.U8(kDisconnectAt);
        s.flags = DeviceFlags(d);
        s.caches = d.params.U8(kCacheAt);
        s.taggedQueues = d.params.U8(kTaggedQueuesAt);
        s.format = 2;
        if (!Busy([&] { return d.SetParameters(EncodeSettings(s)); })) {
            ErrorBox(d.status);
            return false;
        }
    }
    if (!any) {
        ShowMessage(GetMessageText("M5003"));
        return false;
    }
    return true;
}

}  // namespace textconsole::screens
