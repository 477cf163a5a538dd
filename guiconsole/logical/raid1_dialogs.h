#pragma once
// The dialogs of the RAID-1 component and replace drive commands: free disks to mirror a
// drive onto or to take a component's place (165, 167), and the members to remove (166).

#include <cstdint>
#include <vector>

#include "model/controller/controller.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_ctrl.h"

namespace guiconsole {

inline constexpr UINT IDD_ADD_RAID1_COMPONENT = 165;
inline constexpr UINT IDD_REMOVE_RAID1_COMPONENT = 166;
inline constexpr UINT IDD_REPLACE_DRIVE = 167;
inline constexpr UINT IDC_ADD_RAID1_LIST = 1169;
inline constexpr UINT IDC_REMOVE_RAID1_LIST = 1170;
inline constexpr UINT IDC_REPLACE_DRIVE_LIST = 1171;
inline constexpr UINT IDB_RAID1_MEMBER = 129;
// The text and button that come with left-over drives in the lists of free disks.
inline constexpr UINT IDC_LEFT_OVER_TEXT = 1194;
inline constexpr UINT IDC_REMOVE_LEFT_OVER = 1195;
extern const char* const kLeftOverText;

// Sectors the controller's initialisation takes from a disk that does not carry it yet.
inline constexpr uint32_t kInitialisationSectors = 66736;
// Sectors a replacement may fall short of the component it replaces.
inline constexpr uint32_t kReplacementShortfall = 2048;

// A direct-access disk that no drive uses and that keeps defect lists.
bool IsFreeDisk(const model::CDevice& d);
// The sectors a disk offers a drive: its capacity, less the initialisation when it lacks it.
uint32_t UsableCapacity(const model::CDevice& d);

// A dialog that lists the selected controller's free disks offering enough capacity, in
// reverse device order, and returns the chosen ones' device indices in list order. A dialog
// that takes them lists above them the single-disk drives a stopped change left behind
// (model::LeftOverDiskDrives): one chosen is used as a chosen disk would be (m_leftOver), and
// Remove Drive removes it so that its disk is listed as free again.
class CFreeDiskDlg : public CDialog {
public:
    BOOL OnInitDialog() override;
    void OnOK() override;

    int32_t m_kind = 0;  // the node the command started from; not used by the dialog
    uint32_t m_minCapacity = 0;
    std::vector<int32_t> m_devices;
    std::vector<uint16_t> m_leftOver;  // the left-over drives chosen, in list order
    int32_t m_target = -1;             // the drive the command works on: never offered as left over

protected:
    CFreeDiskDlg(UINT templateId, UINT listId);
    virtual bool OffersEnough(const model::CDevice& d) const = 0;
    virtual bool TakesLeftOverDrives() const { return false; }
    // The least capacity a left-over drive must have.
    virtual uint32_t LeftOverMinimum() const { return m_minCapacity; }
    // The selection changed, or the list was filled again.
    virtual void OnListChanged();
    // A removal rescanned the controller: drives the dialog holds must be found again.
    virtual void OnRescanned() {}

    UINT m_listId;
    CListCtrl m_list;

private:
    void ListFreeDisks();
    void ListLeftOverDrives();
    void OnRemoveLeftOver();
};

class CAddRaid1ComponentDlg : public CFreeDiskDlg {
public:
    CAddRaid1ComponentDlg() : CFreeDiskDlg(IDD_ADD_RAID1_COMPONENT, IDC_ADD_RAID1_LIST) {}

protected:
    bool OffersEnough(const model::CDevice& d) const override { return UsableCapacity(d) >= m_minCapacity; }
    bool TakesLeftOverDrives() const override { return true; }
};

class CReplaceDriveDlg : public CFreeDiskDlg {
public:
    CReplaceDriveDlg() : CFreeDiskDlg(IDD_REPLACE_DRIVE, IDC_REPLACE_DRIVE_LIST) {}

protected:
    // A little short of the component is still enough, but what an initialisation takes is not.
    bool OffersEnough(const model::CDevice& d) const override {
        return uint64_t{UsableCapacity(d)} + kReplacementShortfall >= m_minCapacity;
    }
    bool TakesLeftOverDrives() const override { return true; }
    uint32_t LeftOverMinimum() const override {
        return m_minCapacity > kReplacementShortfall ? m_minCapacity - kReplacementShortfall : 0;
    }
};

// The members of `m_mirror` (a RAID-1 drive of the selected controller) as "Log. Drive %d";
// returns the chosen members' positions in list order.
class CRemoveRaid1ComponentDlg : public CDialog {
public:
    CRemoveRaid1ComponentDlg() : CDialog(IDD_REMOVE_RAID1_COMPONENT) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

    const model::CMirrorDrive* m_mirror = nullptr;
    std::vector<int32_t> m_positions;

private:
    CListCtrl m_list;
};

// Registers the three dialogs (idempotent).
void RegisterRaid1Dialogs();

}  // namespace guiconsole
