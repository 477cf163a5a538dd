/*
 * Finds the disks of a controller that a drive can use and offers them in a list control.
 * FillFreeDiskList tests each device with IsFreeDiskFor, which takes the room from UsableSectors,
 * and stores the device index as item data. SelectedDevices reads those indices back, so they are
 * good only while the controller's device list stays as it was at the fill.
 */
#include "guiconsole/candidate_disks.h"

#include "guiconsole/device_fields.h"
#include "guiconsole/enclosure_slot_dlgs.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

constexpr size_t kReadyAt = 46;  // non-zero: the disk keeps its defect lists

}  // namespace

uint32_t UsableSectors(const model::CDevice& disk) {
    const uint32_t capacity = disk.params.capacityBlocks();
    if (devfield::Byte(disk, devfield::kInitializedAt) != 0) return capacity;
    // Compared before subtracting because the numbers are unsigned: 66736 blocks or fewer give 0
    // instead of wrapping, and 100000 give 33264.
    return capacity > kInitialisationSectors ? capacity - kInitialisationSectors : 0;
}

bool IsFreeDiskFor(const model::CDevice& disk, uint32_t minimum, uint32_t slack) {
    // Added in 64 bits so that the sum cannot wrap. With a slack of 2048, 47952 usable sectors
    // meet a minimum of 50000.
    return disk.IsDisk() && disk.params.logicalDrive() == devfield::kNoLogicalDrive &&
           devfield::Byte(disk, kReadyAt) != 0 && uint64_t{UsableSectors(disk)} + slack >= minimum;
}

std::string DiskEntryText(const model::CController& c, const model::CDevice& disk) {
    CString text;
    const std::string vendor = devfield::TrimmedField(disk.params.vendor());
    const std::string product = devfield::TrimmedField(disk.params.product());
    text.Format("%s/%d/%d\n%-8.8s%-16.16s", devfield::ChannelLabel(c, disk.channel).c_str(), int(disk.targetId),
                int(disk.lun), vendor.c_str(), product.c_str());
    return text;
}

void CreateDiskImages(CImageList& images) {
    // Images already present are kept, so a repeated call does not add the pair twice. The order
    // below fixes the indices 0 and 1 that FillFreeDiskList passes.
    if (images.GetImageCount() != 0 || !images.Create(32, 32)) return;
    images.Add(IDB_SELECT_DISK, RGB(0, 0, 0));
    images.Add(IDB_SELECT_REMOVABLE_DISK, RGB(0, 0, 0));
}

void FillFreeDiskList(CListCtrl& list, const model::CController& c, uint32_t minimum, uint32_t slack) {
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const model::CDevice& d = c.devices[i];
        if (!IsFreeDiskFor(d, minimum, slack)) continue;
        const int item = list.InsertItem(0, DiskEntryText(c, d).c_str(), devfield::Byte(d, devfield::kRemovableAt) ? 1 : 0);
        list.SetItemData(item, uintptr_t(i));
    }
}

std::vector<int32_t> SelectedDevices(const CListCtrl& list) {
    std::vector<int32_t> out;
    // Starting at -1 lets the search find row 0 too.
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = list.GetNextItem(item, LVNI_SELECTED))
        out.push_back(int32_t(list.GetItemData(item)));
    return out;
}

}  // namespace guiconsole
