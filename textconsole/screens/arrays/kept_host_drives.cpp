/*
 * Saves the host drive lists of logical drives before an array is built from them and writes them
 * back when the build does not happen. Keep must run while the host drives still exist, because
 * Restore works only from what Keep stored. Restore checks each drive against the rescanned
 * configuration, writes its list under maintenance, and ends with one message naming the host
 * drives that returned and those that were lost.
 */
#include "textconsole/screens/arrays/kept_host_drives.h"

#include <string>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "model/wire_number.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// Adds the host drive numbers of a kept list to `text`: " 3, 4".
void AddHostNumbers(std::string& text, const model::RawHostDriveList& list) {
    for (size_t i = 0; i < list.Count(); ++i)
        text += twin::FormatString("%s %d", text.empty() ? "" : ",", list.Entry(i).hostNumber());
}

}  // namespace

bool KeptHostDrives::Keep(model::CController& c, const std::vector<int>& numbers) {
    // Emptied first, so lists from an earlier build cannot be restored by a later one.
    kept_.clear();
    if (!model::HasHostDriveLists(FirmwareMinor(c))) return true;  // older firmware drops none
    for (int number : numbers) {
        const model::CLogicalDrive* ld =
            model::ChildAt(c.logicalDrives, c.FindLogicalDrive(static_cast<uint16_t>(number)));
        if (!ld || ld->hostDriveIndices.empty()) continue;
        // Whether the drive was in a mirror is kept with the list, for Restore to compare.
        Kept k{static_cast<uint16_t>(number), ld->mirrorIndex >= 0, {}};
        const ctrlaccess::ResultCode rc = model::ReadRawHostDriveList(model::WireNumber(c.number), k.drive, k.list);
        if (rc != ctrlaccess::RESULT_OK) {
            ErrorBox(rc);
            return false;
        }
        if (k.list.Count() > 0) kept_.push_back(std::move(k));
    }
    return true;
}

void KeptHostDrives::Restore(model::CController& c) const {
    if (kept_.empty()) return;
    std::string back, lost;
    ctrlaccess::ResultCode failure = ctrlaccess::RESULT_OK;
    static_cast<void>(Busy([&] {  // what came back is said below
        // Without a current configuration no drive can be checked, so nothing is written and every
        // kept host drive is reported as lost.
        if (!c.ScanConfiguration()) {
            failure = c.status;
            for (const Kept& k : kept_) AddHostNumbers(lost, k.list);
            return false;
        }
        for (const Kept& k : kept_) {
            const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, c.FindLogicalDrive(k.drive));
            // A drive that is gone, sits in an array, or has joined or left a mirror is no longer
            // the one the list was read from, so its list is not written.
            if (!ld || ld->arrayIndex >= 0 || (ld->mirrorIndex >= 0) != k.mirrored) {
                AddHostNumbers(lost, k.list);
                continue;
            }
            ctrlaccess::ResultCode rc = ctrlaccess::RESULT_OK;
            if (!EnterLogicalDriveMaintenance(c, k.drive, false)) {
                rc = c.status;
            } else {
                model::RawHostDriveList list = k.list;
                rc = model::WriteRawHostDriveList(model::WireNumber(c.number), k.drive, list);
                if (!LeaveLogicalDriveMaintenance(c, k.drive, false)) ErrorBox(c.status);
            }
            // One failure does not stop the others; the last code is shown once after the loop.
            if (rc != ctrlaccess::RESULT_OK) failure = rc;
            AddHostNumbers(rc == ctrlaccess::RESULT_OK ? back : lost, k.list);
        }
        // Scans again so that the model shows the host drives just written back.
        return c.ScanConfiguration();
    }));
    if (failure != ctrlaccess::RESULT_OK) ErrorBox(failure);
    std::string text = "The Array Drive was not built.";
    if (!back.empty()) text += "\nHost Drive(s)" + back + " are back as they were.";
    if (!lost.empty()) text += "\nHost Drive(s)" + lost + " could not be made again.";
    ShowMessage(text, !lost.empty());
}

}  // namespace textconsole::screens
