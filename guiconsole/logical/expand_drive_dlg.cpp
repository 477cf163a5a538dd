#include "guiconsole/logical/expand_drive_dlg.h"

#include <array>
#include <string>

#include "guiconsole/app/app_globals.h"
#include "guiconsole/app/library_error.h"
#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/log_drive_change.h"
#include "guiconsole/shared/device_fields.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/drives/left_over_drive.h"
#include "platform/gui/c_string.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

constexpr std::array<UINT, 4> kRadios = {IDC_EXPAND_RAID0, IDC_EXPAND_RAID4, IDC_EXPAND_RAID5, IDC_EXPAND_RAID10};
constexpr std::array<int32_t, 4> kRadioLevels = {0, 4, 5, 10};

// Item data of a left-over drive's entry: this bit and the drive's number; a disk's entry
// holds its device index.
constexpr uintptr_t kLeftOverEntry = uintptr_t{1} << 20;

constexpr const char* kLeftOverText =
    "A Log. Drive listed here is a single disk that belongs to no array drive or\n"
    "RAID-1 drive and carries no host drive: a change that was stopped before it\n"
    "ended may have left it. Select it to add it to the array, or remove it so\n"
    "that its disk is free again.";

UINT RadioOf(int32_t level) {
    for (size_t i = 0; i < kRadios.size(); ++i)
        if (kRadioLevels[i] == level) return kRadios[i];
    return 0;
}

}  // namespace

void RegisterExpandDriveResources() {
    static bool done = false;
    if (done) return;
    done = true;
    static const DialogResource dialogs[] = {
        {IDD_EXPAND_DRIVE,
         "Expand Drive",
         {{ControlKind::ListIcon, IDC_EXPAND_LIST, "List1", false, 0, true, 60, 8},
          {ControlKind::Radio, IDC_EXPAND_RAID0, "RAID&0", true},
          {ControlKind::Radio, IDC_EXPAND_RAID4, "RAID&4"},
          {ControlKind::Radio, IDC_EXPAND_RAID5, "RAID&5"},
          {ControlKind::Radio, IDC_EXPAND_RAID10, "RAID&10"},
          {ControlKind::Label, IDC_EXPAND_LEFT_OVER_TEXT, kLeftOverText},
          {ControlKind::Button, IDC_EXPAND_REMOVE_DRIVE, "&Remove Drive", true},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
}

bool ComponentsAreMirrored(const model::CArrayDrive& array) {
    const model::CController* c = array.controller;
    if (!c) return true;
    for (const int32_t i : array.logicalIndices)
        if (i < 0 || size_t(i) >= c->logicalDrives.size() || c->logicalDrives[size_t(i)].mirrorIndex == -1) return false;
    return true;
}

CExpandDriveDlg::CExpandDriveDlg() : CFreeDiskDlg(IDD_EXPAND_DRIVE, IDC_EXPAND_LIST) {
    MapNotify(IDC_EXPAND_LIST, ControlNotify::ItemChanged, [this] { OfferLevels(); });
    MapCommand(IDC_EXPAND_REMOVE_DRIVE, [this] { OnRemoveDrive(); });
}

bool CExpandDriveDlg::OffersEnough(const model::CDevice& d) const {
    return m_array && m_array->record.level() != 10 && UsableCapacity(d) >= m_minCapacity;
}

BOOL CExpandDriveDlg::OnInitDialog() {
    CFreeDiskDlg::OnInitDialog();
    ListLeftOverDrives();
    OfferLevels();
    return TRUE;
}

void CExpandDriveDlg::ListLeftOverDrives() {
    bool listed = false;
    if (m_list.IsAttached() && SelectedController && m_array && m_array->record.level() != 10) {
        const model::CController& c = *SelectedController;
        const std::vector<int32_t> found = model::LeftOverDiskDrives(c, m_minCapacity);
        // Inserted from the last, so that they stand above the disks in drive order.
        for (auto i = found.rbegin(); i != found.rend(); ++i) {
            const model::CLogicalDrive& ld = c.logicalDrives[size_t(*i)];
            const model::CDevice* disk = model::ChildAt(c.devices, ld.members.front());
            CString text;
            text.Format("Log. Drive %d (left over)\n", int(ld.number));
            const std::string entry = std::string(text) + (disk ? devfield::DiskEntryText(c, *disk) : std::string());
            const int item = m_list.InsertItem(0, entry.c_str(), 0);
            m_list.SetItemData(item, kLeftOverEntry | ld.number);
            listed = true;
        }
    }
    ShowDlgItem(IDC_EXPAND_LEFT_OVER_TEXT, listed);
    ShowDlgItem(IDC_EXPAND_REMOVE_DRIVE, listed);
}

void CExpandDriveDlg::OnRemoveDrive() {
    if (!m_array || !SelectedController) return;
    std::vector<uint16_t> chosen;
    for (int item = m_list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = m_list.GetNextItem(item, LVNI_SELECTED))
        if ((m_list.GetItemData(item) & kLeftOverEntry) != 0) chosen.push_back(uint16_t(m_list.GetItemData(item)));
    if (chosen.empty() || !AskQuestion("M3007")) return;
    model::CController& c = *SelectedController;
    const uint16_t arrayNumber = m_array->number;
    for (const uint16_t number : chosen) {
        // The rescan after it reads the disk's record again, which names no drive any more.
        RunDriveChange(c, {number, true}, [&] {
            model::CLogicalDrive* ld = LogicalDriveNumbered(c, number);
            if (ld && ld->Remove(false)) return true;
            ReportLibraryError(ld ? ld->status : model::AbsResult(model::ABS_INVALID_PARAMETER));
            return false;
        });
    }
    m_array = ArrayDriveNumbered(c, arrayNumber);
    m_list.DeleteAllItems();
    ListFreeDisks();
    ListLeftOverDrives();
    OfferLevels();
}

void CExpandDriveDlg::OfferLevels() {
    for (const UINT id : kRadios) EnableDlgItem(id, false);
    // Unchecking the checked radio alone would not clear an exclusive group.
    SetCheckedRadio(IDC_EXPAND_RAID0, -1);
    if (!m_array || !SelectedController) return;
    const size_t selected = m_list.IsAttached() ? size_t(m_list.GetSelectedCount()) : 0;
    const LevelOffer offer = OfferedLevels(SelectedController->raidFlags, m_array->record.level(),
                                           ComponentsAreMirrored(*m_array), selected);
    EnableDlgItem(IDC_EXPAND_RAID0, offer.raid0);
    EnableDlgItem(IDC_EXPAND_RAID4, offer.raid4);
    EnableDlgItem(IDC_EXPAND_RAID5, offer.raid5);
    EnableDlgItem(IDC_EXPAND_RAID10, offer.raid10);
    if (const UINT first = RadioOf(FirstOfferedLevel(offer))) CheckDlgButton(first, 1);
    bool leftOverSelected = false;
    for (int item = m_list.IsAttached() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1; item >= 0;
         item = m_list.GetNextItem(item, LVNI_SELECTED))
        leftOverSelected = leftOverSelected || (m_list.GetItemData(item) & kLeftOverEntry) != 0;
    EnableDlgItem(IDC_EXPAND_REMOVE_DRIVE, leftOverSelected);
}

void CExpandDriveDlg::OnOK() {
    m_levelChoice = GetCheckedRadio(IDC_EXPAND_RAID0);
    m_level = m_levelChoice >= 0 && size_t(m_levelChoice) < kRadioLevels.size() ? kRadioLevels[size_t(m_levelChoice)] : -1;
    m_devices.clear();
    m_leftOver.clear();
    for (int item = m_list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = m_list.GetNextItem(item, LVNI_SELECTED)) {
        const uintptr_t data = m_list.GetItemData(item);
        if ((data & kLeftOverEntry) != 0)
            m_leftOver.push_back(uint16_t(data));
        else
            m_devices.push_back(int32_t(data));
    }
    EndDialog(IDOK);
}

}  // namespace guiconsole
