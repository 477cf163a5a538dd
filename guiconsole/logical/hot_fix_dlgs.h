#pragma once
// The hot fix dialogs of the logical window: pool access of a drive (145), the free disks
// that may become spares (163) and the spares that may be taken away (164).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"

namespace model {
class CArrayDrive;
class CController;
class CDevice;
}  // namespace model

namespace guiconsole {

inline constexpr UINT IDD_HOT_FIX_POOL = 145;
inline constexpr UINT IDD_ADD_HOT_FIX = 163;
inline constexpr UINT IDD_REMOVE_HOT_FIX = 164;
inline constexpr UINT IDC_HOT_FIX_POOL_ENABLED = 1220;
inline constexpr UINT IDC_ADD_HOT_FIX_LIST = 1167;
inline constexpr UINT IDC_HOT_FIX_POOL_TYPE = 1165;
inline constexpr UINT IDC_HOT_FIX_PRIVATE_TYPE = 1166;
inline constexpr UINT IDC_REMOVE_HOT_FIX_LIST = 1168;

inline constexpr int32_t kPoolHotFix = 0;
inline constexpr int32_t kPrivateHotFix = 1;
// Blocks a disk's initialisation takes from its capacity.
inline constexpr uint32_t kInitialisationBlocks = 66736;

class CHotFixPoolDlg : public CDialog {
public:
    CHotFixPoolDlg() : CDialog(IDD_HOT_FIX_POOL) {}
    void DoDataExchange(CDataExchange* dx) override;

    int m_enabled = 0;
};

class CAddHotFixDlg : public CDialog {
public:
    CAddHotFixDlg() : CDialog(IDD_ADD_HOT_FIX) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Whether device i of the controller may become a spare of at least m_minCapacity blocks.
    bool IsCandidate(const model::CController& c, size_t i) const;

    uint32_t m_kind = 0;
    bool m_clusterDrive = false;
    uint32_t m_minCapacity = 0;
    uint8_t m_oldFormat = 0;
    int32_t m_hotFixType = -1;
    std::vector<int32_t> m_devices;
};

class CRemoveHotFixDlg : public CDialog {
public:
    CRemoveHotFixDlg() : CDialog(IDD_REMOVE_HOT_FIX) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

    uint32_t m_kind = 0;
    const model::CArrayDrive* m_array = nullptr;
    std::vector<int32_t> m_drives;
};

// The least capacity, in blocks, a spare of an array needs: one component's share. RAID-5
// spreads one component of parity over the data count; a controller answering a data
// count of 0 (or 1 for RAID-5) is taken as one.
uint32_t SpareMinimumCapacity(uint8_t level, uint32_t dataCount, uint32_t capacity);

// "%s/%d/%d\n" with the disk's channel label, target id and lun, then its vendor and
// product at their fixed widths.
std::string DiskItemText(const model::CController& c, const model::CDevice& d);

// Registers the three templates (idempotent).
void RegisterHotFixDialogs();

}  // namespace guiconsole
