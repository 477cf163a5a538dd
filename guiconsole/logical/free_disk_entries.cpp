// The left-over drives of the lists of free disks: listed above the disks, said for what
// they are, and removed on request so that their disks are free again.

#include "guiconsole/logical/free_disk_entries.h"

#include <string>

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/log_drive_change.h"
#include "guiconsole/logical/raid1_dialogs.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/library_error.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/drives/left_over_drive.h"
#include "platform/gui/c_string.h"

namespace guiconsole {

const char* const kLeftOverText =
    "A Log. Drive listed here is a single disk that belongs to no array drive or\n"
    "RAID-1 drive and carries no host drive: a change that was stopped before it\n"
    "ended may have left it. Select it to use it as a disk, or remove it so that\n"
    "its disk is free again.";

std::vector<uintptr_t> SelectedData(const CListCtrl& list) {
    std::vector<uintptr_t> out;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = list.GetNextItem(item, LVNI_SELECTED))
        out.push_back(list.GetItemData(item));
    return out;
}

// Adds the left-over drives to a list that already holds the free disks. The text and the remove
// button are shown only if at least one drive was added, so they are also hidden without a
// controller.
void CFreeDiskDlg::ListLeftOverDrives() {
    bool listed = false;
    if (m_list.IsAttached() && SelectedController && TakesLeftOverDrives()) {
        const model::CController& c = *SelectedController;
        const std::vector<int32_t> found = model::LeftOverDiskDrives(c, LeftOverMinimum());
        // Inserted from the last, so that they stand above the disks in drive order.
        for (auto i = found.rbegin(); i != found.rend(); ++i) {
            const model::CLogicalDrive& ld = c.logicalDrives[size_t(*i)];
            // The drive numbered m_target is never offered as a disk for itself.
            if (int32_t(ld.number) == m_target) continue;
            const model::CDevice* disk = model::ChildAt(c.devices, ld.members.front());
            CString text;
            text.Format("Log. Drive %d (left over)\n", int(ld.number));
            const std::string entry = std::string(text) + (disk ? devfield::DiskEntryText(c, *disk) : std::string());
            const int item = m_list.InsertItem(0, entry.c_str(), 0);
            // Drive 5 is stored as 1048576 + 5 = 1048581. The marker bit lies above the 16 bits of
            // a drive number, so a cast to uint16_t gives the number back.
            m_list.SetItemData(item, kLeftOverEntry | ld.number);
            listed = true;
        }
    }
    ShowDlgItem(IDC_LEFT_OVER_TEXT, listed);
    ShowDlgItem(IDC_REMOVE_LEFT_OVER, listed);
}

void CFreeDiskDlg::OnListChanged() {
    bool chosen = false;
    // One left-over drive in the selection is enough to enable removal, even with plain disks
    // selected too; OnRemoveLeftOver skips those.
    for (const uintptr_t data : SelectedData(m_list)) chosen = chosen || IsLeftOverEntry(data);
    EnableDlgItem(IDC_REMOVE_LEFT_OVER, chosen);
}

void CFreeDiskDlg::OnRemoveLeftOver() {
    if (!SelectedController) return;
    // Numbers are collected before anything is removed, because each change can rebuild the drive
    // array and shift its indices.
    std::vector<uint16_t> chosen;
    for (const uintptr_t data : SelectedData(m_list))
        if (IsLeftOverEntry(data)) chosen.push_back(uint16_t(data));
    if (chosen.empty() || !AskQuestion("M3007")) return;
    model::CController& c = *SelectedController;
    // Each drive is a change of its own, and a failure is reported without ending the loop, so the
    // remaining drives are still tried.
    for (const uint16_t number : chosen) {
        // The rescan after it reads the disk's record again, which names no drive any more.
        RunDriveChange(c, {number, true}, [&] {
            // Looked up inside the change, as the removal before it may have moved the drives. A
            // number that no longer exists is reported as an invalid parameter.
            model::CLogicalDrive* ld = LogicalDriveNumbered(c, number);
            if (ld && ld->Remove(false)) return true;
            ReportLibraryError(ld ? ld->status : model::AbsResult(model::ABS_INVALID_PARAMETER));
            return false;
        });
    }
    // Must come first: a derived dialog renews its pointers here, as CExpandDriveDlg does with
    // m_array, before the calls below use them. The left-over drives follow the disks because they
    // are inserted at the top.
    OnRescanned();
    m_list.DeleteAllItems();
    ListFreeDisks();
    ListLeftOverDrives();
    OnListChanged();
}

}  // namespace guiconsole
