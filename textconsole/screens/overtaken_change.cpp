/*
 * Checks, after a new scan, whether what was chosen on a screen still holds, and tells the user
 * when it does not. One check is for a failed component about to be replaced, the other for free
 * disks picked for a new drive. Both remember what they need before the scan and compare it with
 * the configuration afterwards.
 */
#include "textconsole/screens/overtaken_change.h"

#include <string>

#include "model/controller/child_index.h"
#include "model/drives/failed_component.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/device_fields.h"
#include "textconsole/screens/inquiry_name.h"
#include "textconsole/screens/screen_support.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {

const char* const kTakenByHotFixText = "The failed Drive was already replaced by a Hot Fix Drive !";
const char* const kNoLongerFailedText = "The Array Drive was changed meanwhile:\nthe Drive is no longer its failed component !";
const char* const kDiskTakenText = "The disk %s\nat channel %s, ID %d is no longer free !";

bool StillFailedComponent(model::CController& c, int arrayNumber, int number, int& logicalIndex) {
    // Taken before the scan, so that a hot fix drive that stepped in can be told from another
    // change of the array.
    const std::vector<uint16_t> hotFixes = model::PoolHotFixNumbers(c);
    if (!Busy([&] { return c.ScanConfiguration(); })) {
        ErrorBox(c.status);
        return false;
    }
    int32_t now = -1;
    if (model::IsFailedComponent(c, static_cast<uint16_t>(arrayNumber), static_cast<uint16_t>(number), now)) {
        logicalIndex = now;
        return true;
    }
    ShowMessage(model::HotFixTookAPlace(c, hotFixes) ? kTakenByHotFixText : kNoLongerFailedText, true);
    return false;
}

namespace {

struct DiskPosition {
    int channel, id, lun;
    std::string name;
};

}  // namespace

// True only when a message was shown; false also stands for an empty choice or a failed scan.
// Positions are kept because indices may shift in the scan.
bool SayDisksTaken(model::CController& c, const std::vector<int>& devices) {
    std::vector<DiskPosition> chosen;
    for (int i : devices)
        if (const model::CDevice* d = model::ChildAt(c.devices, i))
            chosen.push_back({d->channel, d->targetId, d->lun, FormatInquiryName(*d)});
    if (chosen.empty() || !Busy([&] { return c.ScanConfiguration(); })) return false;
    for (const DiskPosition& p : chosen) {
        model::CDevice* d = model::ChildAt(c.devices, c.FindDevice(p.channel, p.id, p.lun));
        const bool free = d && !InDrive(*d) && !(FirmwareMinor(c) >= 30 && IsInitialised(*d) && ReportedInUse(*d));
        if (free) continue;
        ShowMessage(twin::FormatString(kDiskTakenText, p.name, ChannelLabel(c, p.channel), p.id), true);
        return true;
    }
    return false;
}

}  // namespace textconsole::screens
