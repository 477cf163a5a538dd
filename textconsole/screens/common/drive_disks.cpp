/*
 * Shows the disks of a logical drive in a list and tells whether a host drive carries partitions.
 * Both look the drive up in the controller's lists and treat one that isn't there as nothing to
 * show or nothing to protect.
 */
#include "textconsole/screens/common/drive_disks.h"

#include <optional>

#include "model/controller/child_index.h"
#include "textconsole/con_list.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_table.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {

bool ShowLogicalDriveDisks(model::CController& c, int logicalIndex) {
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, logicalIndex);
    // A missing drive or one without disks opens no list and still returns true.
    if (!ld || ld->members.empty()) return true;
    for (;;) {
        CConList list(kDeviceListTemplate, static_cast<int>(ld->members.size()), false);
        for (size_t i = 0; i < ld->members.size(); ++i)
            if (const model::CDevice* d = model::ChildAt(c.devices, ld->members[i]))
                list.SetRow(static_cast<int>(i), ' ', FormatDeviceRow(c, *d));
        const std::optional<DialogResult> opened = OpenAndRun(list, {GetMessageText("M1031")}, 0);
        // Enter on a row does nothing but build the list afresh from its first row; Esc or a list
        // that couldn't be opened ends the loop.
        if (!opened || opened->value < 0) return true;
    }
}

// A single entry not marked empty is enough for false. With PartitionOption set, the entries
// aren't looked at.
bool HasNoPartitions(const model::CController& c, int hostNumber) {
    if (PartitionOption) return true;
    const model::CHostDrive* h = model::ChildAt(c.hostDrives, c.FindHostDrive(static_cast<uint16_t>(hostNumber)));
    if (!h) return true;
    for (const model::PartitionInfo& p : h->partitions.entries)
        if (p.empty == 0) return false;
    return true;
}

}  // namespace textconsole::screens
