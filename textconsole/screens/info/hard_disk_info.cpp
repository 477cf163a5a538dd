// View Hard Disk Info: every disk with its transfer settings, retry, reassign and defect
// counts and last status, and one disk in detail.

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/devices/device_screens.h"
#include "textconsole/screens/info/info_screens.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
namespace {

// The titles stand over the fields of FormatDiskRow, whose rows take 74 of the 76 places; a
// changed field width there needs the same change here.
const ListTemplate kDiskList{0,
                             1,
                             0,
                             1,
                             76,
                             -1,
                             " Hard Disk Information ",
                             " F10: Refresh ",
                             " Chn    ID  Vendor  Product           Sync. Retr./Reass. GrDef. Last Status",
                             kTextRow};

const char* OnOff(bool on) { return on ? "On" : "Off"; }
const char* EnabledText(bool on) { return on ? "Enabled" : "Disabled"; }

// Gives positions in c.devices instead of pointers, because a rescan can replace the devices. The
// place of an entry in this vector is its row in the list.
std::vector<int> Disks(const model::CController& c) {
    std::vector<int> out;
    for (size_t i = 0; i < c.devices.size(); ++i)
        if (c.devices[i].IsDisk()) out.push_back(static_cast<int>(i));
    return out;
}

// One valid part, port or WWN, is enough here to open the port screen, while the star in
// FormatDiskRow needs both.
bool HasPortData(const model::CController& c, const model::CDevice& d) {
    return OnFibreChannel(c, d) && !d.IsIoProcessor() && (d.params.fcPortValid() != 0 || d.params.fcWwnValid() != 0);
}

// The devices are scanned only when the status read succeeded.
void Refresh(model::CController& c) {
    static_cast<void>(
        Busy([&] { return c.RefreshStatus(false) && c.ScanDevices(); }));  // a failed read shows what the last one left
}

}  // namespace

std::string FormatDiskRow(model::CController& c, model::CDevice& d) {
    std::string label = ChannelLabel(c, d.channel);
    // The star replaces the last character of the label, so the column keeps its width; back()
    // needs the test for an empty label.
    if (OnFibreChannel(c, d) && d.params.fcPortValid() != 0 && d.params.fcWwnValid() != 0 && !label.empty())
        label.back() = '*';
    // The rate is held in thousandths of the MB shown: 320000 gives "320MB". A disk that is not
    // initialised or has no synchronous transfer shows "--" instead, whatever its rate field
    // holds.
    const uint32_t rate = d.params.U32(kRateAt);
    const std::string sync = IsInitialised(d) && d.params.U8(kSyncTransferAt) != 0
                                 ? twin::FormatString("%3uMB", rate / 1000)
                                 : std::string("--");
    // Padding outward from the slash, 5 + 1 + 5 characters, keeps the slashes of all rows in one
    // column.
    const std::string counts = twin::FormatString(
        "%5lu/%-5lu", static_cast<unsigned long>(d.stats[model::DeviceStatisticsWords::kRetriesWord]),
        static_cast<unsigned long>(d.stats[model::DeviceStatisticsWords::kReassignsWord]));
    // The count is signed and may be negative; shown as 0, since the unsigned cast below would
    // turn -1 into a huge number.
    const int32_t grown = d.GetGrownDefects();
    return twin::FormatString(" %-6s %-3d %-24s %5s  %-11s  %5lu  0x%08lX", label, d.targetId, FormatInquiryName(d),
                              sync, counts, static_cast<unsigned long>(grown < 0 ? 0 : grown),
                              static_cast<unsigned long>(d.params.U32(kLastStatusAt)));
}

// Only formats what the device already holds and asks the user nothing. In admin mode there is one
// line more, so the lines after it have no fixed position.
std::vector<std::string> DiskDetailLines(const model::CController& c, model::CDevice& d, bool adminMode) {
    const auto& p = d.params;
    const bool sync = p.U8(kSyncTransferAt) == 1;
    const uint32_t rate = p.U32(kRateAt);
    const uint8_t width = p.U8(kWidthAt);
    const uint8_t cache = p.U8(kCacheAt);
    // From this firmware on, the read and write cache each have their own bit. Before it, bit 0
    // stands for both, so the two cache lines then always show the same state.
    const bool splitCaches = FirmwareMinor(c) >= model::FIRMWARE_MINOR_SPLIT_CACHES;
    // Capacity counts 2048 blocks to the MB, so 4194304 blocks give 2048 MB. The rate is cut to
    // one decimal, not rounded: 160580 gives "160.5 MB/s", from 160580 / 1000 and 580 / 100.
    // Domain validation is on only when every bit of its mask is set.
    std::vector<std::string> lines = {
        "Name ...............: " + FormatInquiryName(d),
        twin::FormatString("Capacity ...........: %ld MB", static_cast<long>(p.capacityBlocks() / 2048)),
        "",
        std::string("Sync. Transfer .....: ") + EnabledText(sync),
        "Sync. Transfer Rate : " + (sync ? twin::FormatString("%lu.%lu MB/s", static_cast<unsigned long>(rate / 1000),
                                                              static_cast<unsigned long>(rate % 1000 / 100))
                                         : std::string("---")),
        std::string("Sync. Transfer Mode.: ") + ((width & 0x20) ? "DT" : "ST"),
        std::string("Data Path Width ....: ") + ((width & 0x10) ? "Wide" : "Narrow"),
        std::string("Domain Validation ..: ") +
            OnOff((DeviceFlags(d) & kFlagDomainValidation) == kFlagDomainValidation),
        std::string("Disconnect .........: ") + EnabledText(p.U8(kDisconnectAt) == 1),
        std::string("Disk Read Cache ....: ") + OnOff(splitCaches ? (cache & kReadCacheBit) != 0 : (cache & 1) != 0),
        std::string("Disk Write Cache ...: ") + OnOff(splitCaches ? (cache & kWriteCacheBit) != 0 : (cache & 1) != 0),
        std::string("Tagged queues ......: ") + OnOff(p.U8(kTaggedQueuesAt) != 0),
        "",
    };
    // A negative defect count is shown as 0, as in the disk list.
    auto count = [](int32_t v) { return static_cast<unsigned long>(v < 0 ? 0 : v); };
    if (adminMode) lines.push_back(twin::FormatString("Primary defects ....: %lu", count(d.GetPrimaryDefects())));
    lines.push_back(twin::FormatString("Grown defects ......: %lu", count(d.GetGrownDefects())));
    lines.push_back(
        twin::FormatString("Last status ........: 0x%08lX", static_cast<unsigned long>(p.U32(kLastStatusAt))));
    lines.push_back(twin::FormatString(
        "Retries ............: %lu", static_cast<unsigned long>(d.stats[model::DeviceStatisticsWords::kRetriesWord])));
    lines.push_back(
        twin::FormatString("Reassigns ..........: %lu",
                           static_cast<unsigned long>(d.stats[model::DeviceStatisticsWords::kReassignsWord])));
    return lines;
}

// The lines are made once, so the window shows the disk as it was at opening. Choosing a line does
// nothing but keep it selected; the loop ends only when the user leaves. An index without a device
// returns at once.
bool ShowDiskDetails(model::CController& c, int deviceIndex) {
    model::CDevice* d = model::ChildAt(c.devices, deviceIndex);
    if (!d) return true;
    const std::vector<std::string> lines = DiskDetailLines(c, *d, AdminMode);
    const ListTemplate tmpl{3, 8, 1, 0, 50, -1, " Hard disk Information ", nullptr, nullptr, kTextRow};
    CConList list(tmpl, static_cast<int>(lines.size()), true);
    for (size_t i = 0; i < lines.size(); ++i) list.SetLine(static_cast<int>(i), lines[i]);
    if (!OpenOrSay(list)) return true;
    int row = 0;
    for (;;) {
        const DialogResult r = list.Run(row);
        if (r.value < 0 && !r.ByKey()) return true;
        row = r.value;
    }
}

// Reads the disks afresh on entry and on F10 only; between these, each pass redraws from what the
// controller object holds.
bool ViewHardDiskInfo(model::CController& c) {
    Refresh(c);
    static constexpr std::array<int, 3> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F10};
    int row = 0;
    for (;;) {
        // Collected again on each pass, since F10 can change the number and the order of the
        // devices.
        const std::vector<int> disks = Disks(c);
        CConList list(kDiskList, static_cast<int>(disks.size()), true);
        for (size_t i = 0; i < disks.size(); ++i)
            if (model::CDevice* d = model::ChildAt(c.devices, disks[i]))
                list.SetLine(static_cast<int>(i), FormatDiskRow(c, *d));
        const std::optional<DialogResult> opened = OpenAndRun(list, {}, row, kKeys);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (!r.ByKey() && r.value < 0) return true;
        // A key can come back without a selected row; row 0 is then used, which the lookup below
        // still checks against an empty list.
        row = std::max(r.value, 0);
        const int* disk = model::ChildAt(disks, row);
        // These pointers are good for this pass only: Refresh can replace the devices behind them.
        const model::CDevice* d = disk ? model::ChildAt(c.devices, *disk) : nullptr;
        // Tested before the other keys because a refresh needs no disk and must work on an empty
        // list too.
        if (r.key == twin::KEY_F10) {
            Refresh(c);
        } else if (r.ByKey()) {
            // d is set only when disk is, so the dereference of disk needs no test of its own.
            if (d && HasPortData(c, *d)) ShowFcDeviceInfo(c, *disk);
            else ShowMessage(GetMessageText("M5028"));
        } else if (disk) {
            ShowDiskDetails(c, *disk);
        }
    }
}

}  // namespace textconsole::screens
