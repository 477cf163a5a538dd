#pragma once
// The Expand Drive dialog (168): the free disks that can join an array drive, and the RAID
// levels the array can reach with the disks selected so far.

#include <cstdint>
#include <vector>

#include "guiconsole/logical/expand_plan.h"
#include "guiconsole/logical/raid1_dialogs.h"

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
inline constexpr UINT IDC_EXPAND_LEFT_OVER_TEXT = 1194;
inline constexpr UINT IDC_EXPAND_REMOVE_DRIVE = 1195;

// Registers dialog 168 (idempotent).
void RegisterExpandDriveResources();

// Whether every component of the array is a RAID-1 drive (true without components).
bool ComponentsAreMirrored(const model::CArrayDrive& array);

// The free disks are listed as for a new RAID-1 member (m_minCapacity, m_devices); a RAID-10
// array takes no disks. Above them stand the single-disk drives a stopped expansion left
// behind (model::LeftOverDiskDrives): one selected joins the array as a selected disk does
// (m_leftOver), and Remove Drive gives its disk back to the list.
class CExpandDriveDlg : public CFreeDiskDlg {
public:
    CExpandDriveDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Offers the levels for the current selection and checks the first of them.
    void OfferLevels();

    model::CArrayDrive* m_array = nullptr;
    int32_t m_level = -1;
    int32_t m_levelChoice = -1;
    std::vector<uint16_t> m_leftOver;  // result: the left-over drives selected, in list order

protected:
    bool OffersEnough(const model::CDevice& d) const override;

private:
    void ListLeftOverDrives();
    void OnRemoveDrive();
};

}  // namespace guiconsole
