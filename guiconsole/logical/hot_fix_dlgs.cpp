/*
 * Runs the hot fix dialogs: pool access, adding spares and removing them. The two list dialogs
 * fill their lists from SelectedController when they open and store a device or logical drive
 * index as each row's item data. OnOK turns the selected rows back into those indices for the
 * caller to act on, so the dialogs themselves change nothing on the controller.
 * RegisterHotFixDialogs supplies the templates whose control IDs the dialog code uses.
 */
#include "guiconsole/logical/hot_fix_dlgs.h"

#include <algorithm>

#include "guiconsole/logical/free_disk_entries.h"
#include "guiconsole/logical/log_item.h"
#include "guiconsole/logical/log_nodes.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/ddx.h"
#include "platform/gui/list_ctrl.h"
#include "platform/gui/message_box.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// A list's two 32 x 32 pictures, black the mask colour; filled on first use.
const CImageList& TwoImages(CImageList& images, UINT first, UINT second) {
    // The image count doubles as the "already filled" mark, so a failed Create is tried again on
    // the next call. The order of the two Add calls fixes the picture numbers 0 and 1 that the
    // lists pass to InsertItem.
    if (images.GetImageCount() == 0 && images.Create(32, 32)) {
        images.Add(first, RGB(0, 0, 0));
        images.Add(second, RGB(0, 0, 0));
    }
    return images;
}

const CImageList& DiskImages() {
    static CImageList images;
    return TwoImages(images, IDB_DISK, IDB_REMOVABLE_DISK);
}

const CImageList& SpareImages() {
    static CImageList images;
    return TwoImages(images, IDB_LOG_HOT_FIX, IDB_LOG_FAILED);
}

// The caller must have checked logicalIndex against logicalDrives; it is used here unchecked. The
// index goes into the item data because the text shows the drive's number, which need not equal
// its index.
void AddSpareItem(CListCtrl& list, const model::CController& c, int32_t logicalIndex) {
    const model::CLogicalDrive& l = c.logicalDrives[size_t(logicalIndex)];
    CString text;
    text.Format("Log. Drive %d", int(l.number));
    const bool missing = l.IsMissing();
    const int item = list.InsertItem(list.GetItemCount(), text.c_str(), missing ? 1 : 0);
    list.SetItemData(item, uintptr_t(logicalIndex));
}

}  // namespace

uint32_t SpareMinimumCapacity(uint8_t level, uint32_t dataCount, uint32_t capacity) {
    // With capacity 3000 and dataCount 4, level 5 gives 3000 / 3 = 1000 and another level 3000 / 4
    // = 750. The lower bound of 1 prevents a division by zero, and for level 5 also the unsigned
    // wrap of 0 - 1.
    const uint32_t divisor = level == 5 ? (dataCount > 1 ? dataCount - 1 : 1) : std::max<uint32_t>(dataCount, 1);
    return capacity / divisor;
}

std::string DiskItemText(const model::CController& c, const model::CDevice& d) {
    CString text;
    // The precision cuts long names and the width pads short ones, so vendor and product take 8
    // and 16 characters whatever the disk reports.
    text.Format("%s/%d/%d\n%-8.8s%-16.16s", devfield::ChannelLabel(c, d.channel).c_str(), int(d.targetId), int(d.lun),
                devfield::TrimmedField(d.params.vendor()).c_str(), devfield::TrimmedField(d.params.product()).c_str());
    return text;
}

void CHotFixPoolDlg::DoDataExchange(CDataExchange* dx) { DDX_Check(dx, IDC_HOT_FIX_POOL_ENABLED, m_enabled); }

bool CAddHotFixDlg::IsCandidate(const model::CController& c, size_t i) const {
    const model::CDevice& d = c.devices[i];
    // Only the low 16 bits of the logical drive field tell whether the disk is unassigned; the
    // upper bits are masked off before the comparison.
    if (!d.IsDisk() || (d.params.logicalDrive() & 0xFFFF) != devfield::kNoLogicalDrive || d.params.ready() == 0)
        return false;
    uint64_t usable = d.params.capacityBlocks();
    // A disk not yet initialised is judged by what initialisation will leave: 100000 blocks count
    // as 100000 - 66736 = 33264. A disk of 66736 blocks or fewer counts as 0, because the unsigned
    // subtraction would otherwise wrap to a huge capacity.
    if (devfield::Byte(d, devfield::kInitializedAt) == 0)
        usable = usable > kInitialisationBlocks ? usable - kInitialisationBlocks : 0;
    return usable >= m_minCapacity;
}

BOOL CAddHotFixDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The old format allows private spares only, so the pool button is disabled. Otherwise pool is
    // preselected, and a RAID-1 drive gets no private choice.
    if (m_oldFormat) {
        SetCheckedRadio(IDC_HOT_FIX_POOL_TYPE, kPrivateHotFix);
        EnableDlgItem(IDC_HOT_FIX_POOL_TYPE, false);
    } else {
        SetCheckedRadio(IDC_HOT_FIX_POOL_TYPE, kPoolHotFix);
        if (m_kind == ITEM_RAID1_DRIVE) EnableDlgItem(IDC_HOT_FIX_PRIVATE_TYPE, false);
    }
    CListCtrl list;
    if (!list.Attach(*this, IDC_ADD_HOT_FIX_LIST) || !SelectedController) return TRUE;
    list.SetImageList(&DiskImages());
    const model::CController& c = *SelectedController;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        if (!IsCandidate(c, i)) continue;
        const model::CDevice& d = c.devices[i];
        const int item = list.InsertItem(list.GetItemCount(), DiskItemText(c, d).c_str(),
                                         devfield::Byte(d, devfield::kRemovableAt) ? 1 : 0);
        // Rows skip the devices that are no candidates, so a row's position differs from its
        // device index; OnOK relies on the index kept here.
        list.SetItemData(item, uintptr_t(i));
    }
    return TRUE;
}

void CAddHotFixDlg::OnOK() {
    m_hotFixType = GetCheckedRadio(IDC_HOT_FIX_POOL_TYPE);
    // The type is read before this test, so m_hotFixType is set even when a pool spare is refused
    // for a cluster drive. The return skips the selection, leaving m_devices untouched.
    if (m_hotFixType == kPoolHotFix && m_clusterDrive) {
        AfxMessageBox(GetMessageText("M5030"), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDOK);  // nothing chosen: the command does nothing
        return;
    }
    CListCtrl list;
    if (list.Attach(*this, IDC_ADD_HOT_FIX_LIST)) {
        m_devices.clear();
        for (const uintptr_t data : SelectedData(list)) m_devices.push_back(int32_t(data));
    }
    EndDialog(IDOK);
}

BOOL CRemoveHotFixDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CListCtrl list;
    if (!list.Attach(*this, IDC_REMOVE_HOT_FIX_LIST) || !SelectedController) return TRUE;
    list.SetImageList(&SpareImages());
    const model::CController& c = *SelectedController;
    // Private spares are listed only for the array being edited, while the loop after this one
    // offers the pool spares of the whole controller, whichever node was selected.
    if (m_kind == ITEM_ARRAY_DRIVE && m_array)
        for (int32_t l : m_array->logicalIndices)
            if (l >= 0 && size_t(l) < c.logicalDrives.size() && c.logicalDrives[size_t(l)].IsPrivateHotFix())
                AddSpareItem(list, c, l);
    for (size_t l = 0; l < c.logicalDrives.size(); ++l)
        if (c.logicalDrives[l].IsPoolHotFix()) AddSpareItem(list, c, int32_t(l));
    return TRUE;
}

void CRemoveHotFixDlg::OnOK() {
    CListCtrl list;
    if (list.Attach(*this, IDC_REMOVE_HOT_FIX_LIST)) {
        // This list allows a single selection, so one lookup is enough. With no row selected
        // m_drives stays as it was and the dialog still closes with IDOK; the caller has to handle
        // an empty result.
        const int item = list.GetNextItem(-1, LVNI_SELECTED);
        if (item >= 0) m_drives.push_back(int32_t(list.GetItemData(item)));
    }
    EndDialog(IDOK);
}

void RegisterHotFixDialogs() {
    static bool done = false;
    if (done) return;
    done = true;
    ControlResource addList{ControlKind::ListIcon, IDC_ADD_HOT_FIX_LIST};
    addList.multiple = true;
    addList.columns = 60;
    addList.lines = 8;
    ControlResource removeList{ControlKind::ListIcon, IDC_REMOVE_HOT_FIX_LIST};
    removeList.columns = 50;
    removeList.lines = 6;
    // The pool button stands before the private one, matching kPoolHotFix 0 and kPrivateHotFix 1,
    // the positions that CAddHotFixDlg sets and reads relative to IDC_HOT_FIX_POOL_TYPE.
    static const DialogResource dialogs[] = {
        {IDD_HOT_FIX_POOL,
         "Hot Fix Pool Access",
         {{ControlKind::Check, IDC_HOT_FIX_POOL_ENABLED, "Enabled"},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_ADD_HOT_FIX,
         "Add Hot Fix Drive",
         {addList,
          {ControlKind::Radio, IDC_HOT_FIX_POOL_TYPE, "&Pool Hot Fix", true},
          {ControlKind::Radio, IDC_HOT_FIX_PRIVATE_TYPE, "P&rivate Hot Fix"},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_REMOVE_HOT_FIX,
         "Remove Hot Fix Drive",
         {removeList, {ControlKind::Button, IDOK, "OK"}, {ControlKind::Button, IDCANCEL, "Cancel"}}},
    };
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
