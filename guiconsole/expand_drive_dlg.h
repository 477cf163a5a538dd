#pragma once
// The Expand Drive dialog (168): the free disks that can join an array drive, and the RAID
// levels the array can reach with the disks selected so far.

#include <cstdint>
#include <vector>

#include "guiconsole/expand_plan.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_ctrl.h"

namespace model {
class CArrayDrive;
}

namespace guiconsole {

inline constexpr UINT IDD_EXPAND_DRIVE = 168;
inline constexpr UINT IDC_EXPAND_LIST = 1172;
inline constexpr UINT IDC_EXPAND_RAID0 = 1173;
inline constexpr UINT IDC_EXPAND_RAID4 = 1174;
inline constexpr UINT IDC_EXPAND_RAID5 = 1175;
inline constexpr UINT IDC_EXPAND_RAID10 = 1176;

// Registers dialog 168 (idempotent).
void RegisterExpandDriveResources();

// Whether every component of the array is a RAID-1 drive (true without components).
bool ComponentsAreMirrored(const model::CArrayDrive& array);

class CExpandDriveDlg : public CDialog {
public:
    CExpandDriveDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Offers the levels for the current selection and checks the first of them.
    void OfferLevels();

    model::CArrayDrive* m_array = nullptr;
    uint32_t m_minCapacity = 0;
    int32_t m_level = -1;
    std::vector<int32_t> m_devices;
    CListCtrl m_list;
    int32_t m_levelChoice = -1;
    CImageList m_images;
};

}  // namespace guiconsole
