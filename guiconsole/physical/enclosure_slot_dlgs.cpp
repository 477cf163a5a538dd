/*
 * Shows the slots of an enclosure that has its own processor, lets the user free or fill them, and
 * offers the disks that suit one slot. CSepSlotsDlg works on its own copy of the slot table and
 * sends it to the device at OK. Select Disk only reads the table it is given and returns a device
 * index in `m_result`; it holds the table by reference, so the table must outlive it and keep its
 * size. Slots refer to disks by position in the controller's device list, so that list must not be
 * reordered meanwhile.
 */
#include "guiconsole/physical/enclosure_slot_dlgs.h"

#include <algorithm>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/list_ctrl.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

std::string Identity(const model::CDevice& d) { return devfield::FixedWidthIdentity(d); }

// The flag alone isn't enough: the index may be -1 or lie beyond the device list, and both must
// count as an empty slot before anyone indexes with it.
bool HoldsDevice(const model::SepSlot& s, size_t devices) {
    return s.inUse && s.deviceIndex >= 0 && size_t(s.deviceIndex) < devices;
}

}  // namespace

// `slot` must be within the table, as it is not checked here. The device index inside the slot is
// checked, and one that fits no device gives the text for an empty slot.
std::string SlotLine(const model::CController& c, const SlotTable& table, size_t slot) {
    CString line;
    line.Format("Slot #%02d:     ", int(slot));
    const model::SepSlot& s = table[slot];
    if (!HoldsDevice(s, c.devices.size())) return line + GetMessageText("M1032");
    const model::CDevice& d = c.devices[size_t(s.deviceIndex)];
    CString where;
    where.Format("%s ID: %d LUN: %d  ", devfield::ChannelLabel(c, d.channel).c_str(), int(d.targetId), int(d.lun));
    return line + where + Identity(d);
}

// ---- Select Disk ----

CSelectDiskDlg::CSelectDiskDlg(SelectDiskMode mode, size_t slot, const SlotTable& table)
    : CDialog(IDD_SELECT_DISK), m_mode(mode), m_slot(slot), m_table(table) {}

// The first test applies to both modes: an initialized disk that is not yet tied to an enclosure
// or slot. After that the processor mode goes by target id alone, while the other mode goes by
// channel and by the rest of the table.
bool CSelectDiskDlg::IsCandidate(const model::CController& c, size_t i) const {
    const model::CDevice& d = c.devices[i];
    if (!d.IsDisk() || devfield::Byte(d, devfield::kInitializedAt) == 0 || d.enclosureIndex != -1 || d.slotWord != -1)
        return false;
    // The slot's id fixes the target id: a slot with `slotId` 4 offers only disks with target id
    // 4.
    if (m_mode == SelectDiskMode::Processor) return m_slot < m_table.size() && d.targetId == m_table[m_slot].slotId;
    const model::ChannelRecord* channel = devfield::ChannelOf(c, d.channel);
    if (!channel || channel->kind == model::CHANNEL_KIND_FIBRE) return false;
    // Keeps one disk from being put into two slots. The slot being filled is left out of the
    // comparison, so its own old index doesn't rule a disk out.
    for (size_t s = 0; s < m_table.size(); ++s)
        if (s != m_slot && m_table[s].inUse && m_table[s].deviceIndex == int32_t(i)) return false;
    return true;
}

BOOL CSelectDiskDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_result = -1;
    // Static, so the images are loaded once and the pointer given to the list control stays valid
    // after this method returns. The count test lets a later opening try again if nothing was
    // loaded.
    static CImageList images;
    if (images.GetImageCount() == 0 && images.Create(32, 32)) {
        images.Add(IDB_DISK, RGB(0, 0, 0));
        images.Add(IDB_REMOVABLE_DISK, RGB(0, 0, 0));
    }
    CListCtrl list;
    if (!list.Attach(*this, IDC_SELECT_DISK_LIST) || !SelectedController) return TRUE;
    list.SetImageList(&images);
    const model::CController& c = *SelectedController;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        if (!IsCandidate(c, i)) continue;
        const model::CDevice& d = c.devices[i];
        // Each disk is inserted at the top and unsuitable ones are skipped, so the row number says
        // nothing about the device; its index is stored as item data instead.
        const int item = list.InsertItem(0, devfield::DiskEntryText(c, d).c_str(),
                                         devfield::Byte(d, devfield::kRemovableAt) ? 1 : 0);
        list.SetItemData(item, uintptr_t(i));
    }
    return TRUE;
}

// Reads the device index back from the item data of the selected row. With no selection the result
// is -1, and the dialog still ends with IDOK.
void CSelectDiskDlg::OnOK() {
    CListCtrl list;
    if (list.Attach(*this, IDC_SELECT_DISK_LIST)) {
        const int item = list.GetNextItem(-1, LVNI_SELECTED);
        m_result = item >= 0 ? int32_t(list.GetItemData(item)) : -1;
    }
    EndDialog(IDOK);
}

// ---- Configure Slots of an enclosure processor ----

CSepSlotsDlg::CSepSlotsDlg(int32_t deviceIndex) : CDialog(IDD_SEP_SLOTS), m_device(deviceIndex) {
    MapCommand(IDC_SEP_CONFIGURE, [this] { OnConfigure(); });
}

BOOL CSepSlotsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_changed = false;
    m_slots.clear();
    if (!SelectedController || m_device < 0 || size_t(m_device) >= SelectedController->devices.size()) return TRUE;
    model::CDevice& d = SelectedController->devices[size_t(m_device)];
    // The table gets its size from the enclosure's configuration before the read fills it.
    m_slots.resize(d.enclosureConfig.slotCount());
    size_t count = 0;
    if (!d.ReadSepSlots(m_slots, count)) {
        ReportLibraryError(d.status);
        // Half-read slots must not be shown or written back, so a failure empties the table;
        // OnConfigure then finds no row to change and `m_changed` stays false.
        m_slots.clear();
    }
    FillList();
    // An enclosure-services device only shows its slots.
    if (d.isEnclosure == 2) {
        EnableDlgItem(IDC_SEP_CONFIGURE, false);
        EnableDlgItem(IDOK, false);
    }
    return TRUE;
}

void CSepSlotsDlg::FillList() {
    ResetItemContent(IDC_SEP_SLOT_LIST);
    if (!SelectedController) return;
    for (size_t s = 0; s < m_slots.size(); ++s)
        AddItemString(IDC_SEP_SLOT_LIST, SlotLine(*SelectedController, m_slots, s));
}

// Changes only the local table, not the devices' own links, which is why this dialog needs no
// special Cancel.
void CSepSlotsDlg::OnConfigure() {
    const int selected = GetCurSel(IDC_SEP_SLOT_LIST);
    if (selected < 0 || size_t(selected) >= m_slots.size() || !SelectedController) return;
    model::SepSlot& slot = m_slots[size_t(selected)];
    if (HoldsDevice(slot, SelectedController->devices.size())) {
        slot.inUse = 0;
    } else {
        CSelectDiskDlg select(SelectDiskMode::Processor, size_t(selected), m_slots);
        if (select.DoModal() != IDOK) return;
        slot.deviceIndex = select.m_result;
        slot.inUse = 1;
    }
    m_changed = true;
    FillList();
    SetCurSel(IDC_SEP_SLOT_LIST, selected);
}

// Writes the whole table, and only after a change and a Yes. The device index is checked again
// before use. A failed write is reported, but the dialog closes all the same.
void CSepSlotsDlg::OnOK() {
    if (m_changed && SelectedController && m_device >= 0 && size_t(m_device) < SelectedController->devices.size() &&
        AfxMessageBox(GetMessageText("M3013"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        model::CDevice& d = SelectedController->devices[size_t(m_device)];
        if (!d.WriteSepSlots(m_slots)) ReportLibraryError(d.status);
    }
    EndDialog(IDOK);
}

}  // namespace guiconsole
