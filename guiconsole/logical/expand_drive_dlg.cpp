/*
 * Lets the user choose free disks and left-over drives for an array drive, together with the RAID
 * level to reach. Each change of the selection runs OfferLevels, which passes the controller's
 * flags, the array's level and the number of selected entries to OfferedLevels and sets the radio
 * buttons from the answer. OnOK turns the checked button back into a level. The array is held by
 * pointer and also by number, because a rescan invalidates the pointer.
 */
#include "guiconsole/logical/expand_drive_dlg.h"

#include <array>

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// Both tables share one index, which is also the button's position in the radio group: index 2 is
// the RAID-5 button and level 5. Reordering one means reordering the other and the dialog
// template.
constexpr std::array<UINT, 4> kRadios = {IDC_EXPAND_RAID0, IDC_EXPAND_RAID4, IDC_EXPAND_RAID5, IDC_EXPAND_RAID10};
constexpr std::array<int32_t, 4> kRadioLevels = {0, 4, 5, 10};

UINT RadioOf(int32_t level) {
    for (size_t i = 0; i < kRadios.size(); ++i)
        if (kRadioLevels[i] == level) return kRadios[i];
    // Zero means no button: when FirstOfferedLevel returns -1, OfferLevels checks nothing.
    return 0;
}

}  // namespace

void RegisterExpandDriveResources() {
    static bool done = false;
    if (done) return;
    done = true;
    static const DialogResource dialogs[] = {{IDD_EXPAND_DRIVE,
                                              "Expand Drive",
                                              {{ControlKind::ListIcon, IDC_EXPAND_LIST, "List1", false, 0, true, 60, 8},
                                               {ControlKind::Radio, IDC_EXPAND_RAID0, "RAID&0", true},
                                               {ControlKind::Radio, IDC_EXPAND_RAID4, "RAID&4"},
                                               {ControlKind::Radio, IDC_EXPAND_RAID5, "RAID&5"},
                                               {ControlKind::Radio, IDC_EXPAND_RAID10, "RAID&10"},
                                               {ControlKind::Label, IDC_LEFT_OVER_TEXT, kLeftOverText},
                                               {ControlKind::Button, IDC_REMOVE_LEFT_OVER, "&Remove Drive", true},
                                               {ControlKind::Button, IDOK, "OK"},
                                               {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
}

bool ComponentsAreMirrored(const model::CArrayDrive& array) {
    const model::CController* c = array.controller;
    if (!c) return true;
    // An index outside the controller's drives counts as not mirrored, so a stale list withholds
    // RAID-10 instead of reading past the end.
    for (const int32_t i : array.logicalIndices)
        if (i < 0 || size_t(i) >= c->logicalDrives.size() || c->logicalDrives[size_t(i)].mirrorIndex == -1)
            return false;
    return true;
}

bool CExpandDriveDlg::OffersEnough(const model::CDevice& d) const {
    return m_array && m_array->record.level() != 10 && UsableCapacity(d) >= m_minCapacity;
}

BOOL CExpandDriveDlg::OnInitDialog() {
    // Saved while the pointer is still good; OnRescanned has only this number to find the array
    // again.
    m_arrayNumber = m_array ? m_array->number : 0;
    return CFreeDiskDlg::OnInitDialog();
}

void CExpandDriveDlg::OnListChanged() {
    CFreeDiskDlg::OnListChanged();
    OfferLevels();
}

void CExpandDriveDlg::OnRescanned() {
    // Becomes null when the array is gone, after which OfferLevels leaves every level disabled and
    // no disk is accepted.
    m_array = SelectedController ? ArrayDriveNumbered(*SelectedController, m_arrayNumber) : nullptr;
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
}

void CExpandDriveDlg::OnOK() {
    m_levelChoice = GetCheckedRadio(IDC_EXPAND_RAID0);
    // A position outside the table, such as -1, gives level -1.
    m_level =
        m_levelChoice >= 0 && size_t(m_levelChoice) < kRadioLevels.size() ? kRadioLevels[size_t(m_levelChoice)] : -1;
    CFreeDiskDlg::OnOK();
}

}  // namespace guiconsole
