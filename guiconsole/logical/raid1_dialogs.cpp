/*
 * Fills the lists of free disks and of mirror members, and turns the selection back into indices
 * when OK is pressed. What an entry stands for travels as its item data (a device index, a
 * left-over drive or a member's position), so the row it is shown in does not matter. The lists
 * are filled from SelectedController while the dialog opens; without one they stay empty.
 */
#include "guiconsole/logical/raid1_dialogs.h"

#include "guiconsole/logical/free_disk_entries.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/resources.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

// A 32 x 32 image list of two bitmaps, black their mask colour.
class ImagePair {
public:
    ImagePair(UINT first, UINT second) {
        // After a failed Create the list stays empty, and Get still returns its address, never
        // null.
        if (!images_.Create(32, 32)) return;
        images_.Add(first, RGB(0, 0, 0));
        images_.Add(second, RGB(0, 0, 0));
    }
    const CImageList* Get() const { return &images_; }

private:
    CImageList images_;
};

const CImageList* FreeDiskImages() {
    // Built at the first call and kept until the program ends, so it outlives the dialogs that are
    // handed its address.
    static const ImagePair images(IDB_DISK, IDB_REMOVABLE_DISK);
    return images.Get();
}

const CImageList* MemberImages() {
    static const ImagePair images(IDB_RAID1_MEMBER, IDB_RAID1_MEMBER);
    return images.Get();
}

DialogResource ListDialog(UINT id, const char* title, UINT list, bool leftOver = false) {
    ControlResource entries{ControlKind::ListIcon, list, "List1"};
    entries.multiple = true;
    entries.columns = 60;
    entries.lines = 8;
    DialogResource dialog{id, title, {entries}};
    if (leftOver) {
        dialog.controls.push_back({ControlKind::Label, IDC_LEFT_OVER_TEXT, kLeftOverText});
        dialog.controls.push_back({ControlKind::Button, IDC_REMOVE_LEFT_OVER, "&Remove Drive", true});
    }
    dialog.controls.push_back({ControlKind::Button, IDOK, "OK"});
    dialog.controls.push_back({ControlKind::Button, IDCANCEL, "Cancel"});
    return dialog;
}

}  // namespace

bool IsFreeDisk(const model::CDevice& d) {
    return d.IsDisk() && d.params.logicalDrive() == devfield::kNoLogicalDrive && d.params.ready() != 0;
}

uint32_t UsableCapacity(const model::CDevice& d) {
    const uint32_t capacity = d.params.capacityBlocks();
    if (devfield::Byte(d, devfield::kInitializedAt) != 0) return capacity;
    // The comparison keeps the unsigned subtraction from wrapping: a disk of 1000 sectors would
    // otherwise seem to offer more than four billion.
    return capacity > kInitialisationSectors ? capacity - kInitialisationSectors : 0;
}

CFreeDiskDlg::CFreeDiskDlg(UINT templateId, UINT listId) : CDialog(templateId), m_listId(listId) {
    MapNotify(listId, ControlNotify::ItemChanged, [this] { OnListChanged(); });
    MapCommand(IDC_REMOVE_LEFT_OVER, [this] { OnRemoveLeftOver(); });
}

BOOL CFreeDiskDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_list.Attach(*this, m_listId) && SelectedController) {
        m_list.SetImageList(FreeDiskImages());
        ListFreeDisks();
    }
    // Has to follow ListFreeDisks, which inserts at the top and would push the left-over drives
    // below the disks.
    ListLeftOverDrives();
    OnListChanged();
    return TRUE;
}

void CFreeDiskDlg::ListFreeDisks() {
    if (!m_list.IsAttached() || !SelectedController) return;
    const model::CController& c = *SelectedController;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const model::CDevice& d = c.devices[i];
        if (!IsFreeDisk(d) || !OffersEnough(d)) continue;
        // Row 0 each time is what reverses the order: devices 3, 5 and 8 are shown as 8, 5, 3.
        const int item = m_list.InsertItem(0, devfield::DiskEntryText(c, d).c_str(),
                                           devfield::Byte(d, devfield::kRemovableAt) ? 1 : 0);
        m_list.SetItemData(item, uintptr_t(i));
    }
}

void CFreeDiskDlg::OnOK() {
    m_devices.clear();
    m_leftOver.clear();
    for (const uintptr_t data : SelectedData(m_list)) {
        // The cast keeps the low 16 bits as the drive number; the test must come first, as a plain
        // entry's data is a device index.
        if (IsLeftOverEntry(data)) m_leftOver.push_back(uint16_t(data));
        else m_devices.push_back(int32_t(data));
    }
    EndDialog(IDOK);
}

BOOL CRemoveRaid1ComponentDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_list.Attach(*this, IDC_REMOVE_RAID1_LIST) || !m_mirror || !SelectedController) return TRUE;
    m_list.SetImageList(MemberImages());
    const model::CController& c = *SelectedController;
    for (size_t position = 0; position < m_mirror->logicalIndices.size(); ++position) {
        const int32_t l = m_mirror->logicalIndices[position];
        // An index outside the drives gets no row, but its position still counts: for members 4,
        // -1, 7 the two rows carry positions 0 and 2. Reading row numbers as positions would pick
        // the wrong member.
        if (l < 0 || size_t(l) >= c.logicalDrives.size()) continue;
        CString text;
        text.Format("Log. Drive %d", int(c.logicalDrives[size_t(l)].number));
        const int item = m_list.InsertItem(m_list.GetItemCount(), text.c_str(), 0);
        m_list.SetItemData(item, uintptr_t(position));
    }
    return TRUE;
}

void CRemoveRaid1ComponentDlg::OnOK() {
    m_positions.clear();
    for (const uintptr_t data : SelectedData(m_list)) m_positions.push_back(int32_t(data));
    EndDialog(IDOK);
}

void RegisterRaid1Dialogs() {
    static bool done = false;
    if (done) return;
    done = true;
    static const DialogResource dialogs[] = {
        ListDialog(IDD_ADD_RAID1_COMPONENT, "Add RAID1 Component", IDC_ADD_RAID1_LIST, true),
        ListDialog(IDD_REMOVE_RAID1_COMPONENT, "Remove RAID1 Component", IDC_REMOVE_RAID1_LIST),
        ListDialog(IDD_REPLACE_DRIVE, "Replace Drive", IDC_REPLACE_DRIVE_LIST, true)};
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
