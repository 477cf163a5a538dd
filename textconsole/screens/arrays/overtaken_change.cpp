/*
 * Tells whether a change is still possible after the configuration has been read again, and gives
 * the user the reason when it is not. One path checks a failed array component before its
 * replacement; the other looks, after a refusal, for the first chosen disk or drive that is no
 * longer free. What must be known from before the scan, such as the pool hot fix numbers, the
 * places of disks and the message texts, is collected first, because the scan rebuilds the lists.
 * Device pointers and indices held by a caller must therefore be looked up again afterwards.
 */
#include "textconsole/screens/arrays/overtaken_change.h"

#include <functional>
#include <string>

#include "model/controller/child_index.h"
#include "model/drives/failed_component.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/disk_selection.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {

const char* const kTakenByHotFixText = "The failed Drive was already replaced by a Hot Fix Drive !";
const char* const kNoLongerFailedText =
    "The Array Drive was changed meanwhile:\nthe Drive is no longer its failed component !";
const char* const kDiskTakenText = "The disk %s\nat channel %s, ID %d is no longer free !";
const char* const kDriveTakenText = "The Logical Drive %d is no longer free !";

// On false `logicalIndex` is left untouched and the reason has already been shown, so a caller
// only has to stop.
bool StillFailedComponent(model::CController& c, int arrayNumber, int number, int& logicalIndex) {
    // Must be read before the scan: HotFixTookAPlace below compares this earlier state with the
    // new one.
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

// One free disk or drive of a refused change: whether the configuration read again still has
// it free, and the words that say it is not.
struct Chosen {
    // Runs after the scan, so it may hold places or numbers to search by, but no pointer or index
    // from before.
    std::function<bool()> stillFree;
    std::string takenText;
};

// Reads the configuration again and names the first of `chosen` that is no longer free.
bool SayFirstTaken(model::CController& c, const std::vector<Chosen>& chosen) {
    // When the scan fails no error is shown and the answer is false, so the caller still shows the
    // controller's refusal. An empty choice costs no scan.
    if (chosen.empty() || !Busy([&] { return c.ScanConfiguration(); })) return false;
    for (const Chosen& k : chosen) {
        if (k.stillFree()) continue;
        ShowMessage(k.takenText, true);
        return true;
    }
    return false;
}

}  // namespace

bool SayDisksTaken(model::CController& c, const std::vector<int>& devices) {
    // The text is made now, while the disk's old record can still be read; after the scan the disk
    // may have disappeared.
    std::vector<Chosen> chosen;
    // Found again by place: the scan rebuilds the device list.
    for (int i : devices)
        if (const model::CDevice* d = model::ChildAt(c.devices, i))
            chosen.push_back(
                {[&c, channel = d->channel, id = d->targetId, lun = d->lun] {
                     model::CDevice* now = model::ChildAt(c.devices, c.FindDevice(channel, id, lun));
                     // A disk that is not found at its place any more counts as taken too.
                     return now && !IsDiskTaken(c, *now);
                 },
                 twin::FormatString(kDiskTakenText, FormatInquiryName(*d), ChannelLabel(c, d->channel), d->targetId)});
    return SayFirstTaken(c, chosen);
}

bool SayDrivesTaken(model::CController& c, const std::vector<int>& numbers) {
    std::vector<Chosen> chosen;
    for (int n : numbers)
        chosen.push_back({[&c, n] {
                              const model::CLogicalDrive* now =
                                  model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(n)));
                              // As with disks, a number that no longer exists is reported as not
                              // free.
                              return now && IsFreeLogicalDrive(c, *now);
                          },
                          twin::FormatString(kDriveTakenText, n)});
    return SayFirstTaken(c, chosen);
}

}  // namespace textconsole::screens
