#pragma once
// The dialogs of the logical window's host drive commands: the disks and RAID level of a new
// host drive (153), its stripe size (170) and capacity per drive (169), and a host drive's
// cluster type and cache attributes (181).

#include <cstdint>
#include <vector>

#include "platform/gui/dialog.h"
#include "platform/gui/list_ctrl.h"

namespace model {
class CController;
}

namespace guiconsole {

inline constexpr UINT IDD_NEW_HOST_DRIVE = 153;
inline constexpr UINT IDD_CAPACITY = 169;
inline constexpr UINT IDD_STRIPE_SIZE = 170;
inline constexpr UINT IDD_DRIVE_PROPERTIES = 181;

inline constexpr UINT IDC_NEW_HOST_DISKS = 1162;
inline constexpr UINT IDC_LEVEL_SINGLE = 1114;  // the first of the eleven level buttons, 1114 to 1124
inline constexpr int kLevelCount = 11;
inline constexpr UINT IDC_STRIPE_SIZE = 1102;
inline constexpr UINT IDC_CAPACITY = 1225;
inline constexpr UINT IDC_CAPACITY_RANGE = 1189;
inline constexpr UINT IDC_TYPE_CLUSTER = 1287;
inline constexpr UINT IDC_TYPE_PRIVATE = 1288;
inline constexpr UINT IDC_TYPE_PRIVATE_OTHER = 1289;
inline constexpr UINT IDC_TYPE_DEFAULT = 1290;
inline constexpr UINT IDC_WRITE_BACK = 1291;
inline constexpr UINT IDC_TRANSACTION_TRACKING = 1309;

// The positions of the level buttons (the dialog's m_level).
enum HostDriveLevel : int {
    LEVEL_SINGLE = 0,
    LEVEL_CHAINING,
    LEVEL_RAID0,
    LEVEL_RAID1,
    LEVEL_RAID1_HOT_FIX,
    LEVEL_RAID4,
    LEVEL_RAID4_HOT_FIX,
    LEVEL_RAID5,
    LEVEL_RAID5_HOT_FIX,
    LEVEL_RAID10,
    LEVEL_RAID10_HOT_FIX,
};

// Whether `level` may be built from `n` disks on the controller.
bool LevelEnabled(const model::CController& c, int level, int n);
// The level checked when `n` disks are chosen: the first enabled of RAID5 + Hot Fix, RAID5,
// RAID1 and Single Disk; -1 for none.
int PreselectedLevel(const model::CController& c, int n);
// Whether the level builds a hot fix drive besides its drive.
bool LevelHasHotFix(int level);

class CNewHostDriveDlg : public CDialog {
public:
    CNewHostDriveDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The list's selection changed: the buttons follow the number of chosen disks.
    void OnDisksChanged();

    CListCtrl m_list;
    CImageList m_images;
    int m_level = -1;
    std::vector<int> m_devices;  // the chosen device indices, in list order, after OK

private:
    bool IsCandidate(model::CController& c, size_t device) const;
};

class CStripeSizeDlg : public CDialog {
public:
    explicit CStripeSizeDlg(uint32_t stripeSize);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_sizeIndex = -1;
    uint32_t m_stripeSize;  // sectors of 512 bytes
};

class CCapacityDlg : public CDialog {
public:
    explicit CCapacityDlg(uint32_t maxCapacity);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    uint32_t m_maxCapacity;
    uint32_t m_capacity;  // MB per drive
};

class CDrivePropertiesDlg : public CDialog {
public:
    CDrivePropertiesDlg();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_driveType = -1;  // 0 Cluster, 1 Private, 2 Private (other Controller), 3 Default
    int m_writeBack = 0;
    int m_transactionTracking = 0;
};

// Registers the four dialogs (idempotent).
void RegisterHostDriveDialogs();

}  // namespace guiconsole
