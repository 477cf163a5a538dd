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

// Registers dialog 168 (idempotent).
void RegisterExpandDriveResources();

// Whether every component of the array is a RAID-1 drive (true without components).
bool ComponentsAreMirrored(const model::CArrayDrive& array);

// The free disks are listed as for a new RAID-1 member (m_minCapacity, m_devices), and the
// left-over drives with them (m_leftOver), each counted as a selected disk in the levels
// offered; a RAID-10 array takes neither.
class CExpandDriveDlg : public CFreeDiskDlg {
public:
    CExpandDriveDlg() : CFreeDiskDlg(IDD_EXPAND_DRIVE, IDC_EXPAND_LIST) {}
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Offers the levels for the current selection and checks the first of them.
    void OfferLevels();

    model::CArrayDrive* m_array = nullptr;
    int32_t m_level = -1;
    int32_t m_levelChoice = -1;

protected:
    bool OffersEnough(const model::CDevice& d) const override;
    bool TakesLeftOverDrives() const override { return m_array && m_array->record.level() != 10; }
    void OnListChanged() override;
    void OnRescanned() override;

private:
    uint16_t m_arrayNumber = 0;
};

}  // namespace guiconsole
