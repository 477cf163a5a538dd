#pragma once
// The slot dialogs of enclosures: Configure Slots of an enclosure with its own processor
// (CSepSlotsDlg), of an enclosure without one (CEnclosureSlotsDlg), and Select Disk, which
// picks the disk for one slot of either.

#include <cstdint>
#include <string>
#include <vector>

#include "guiconsole/shared/resource_ids.h"
#include "model/controller/controller.h"
#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_SEP_SLOTS = 183;
inline constexpr UINT IDD_SELECT_DISK = 184;
inline constexpr UINT IDD_ENCLOSURE_SLOTS = 187;
inline constexpr UINT IDC_SEP_SLOT_LIST = 1299;
inline constexpr UINT IDC_SEP_CONFIGURE = 1300;
inline constexpr UINT IDC_SELECT_DISK_LIST = 1301;
inline constexpr UINT IDC_ENCLOSURE_SLOT_LIST = 1305;
inline constexpr UINT IDC_ENCLOSURE_SLOT_CONFIGURE = 1308;

// One slot: assigned, the disk in it (-1 none) and the extra byte (the slot's target id of an
// enclosure processor; the record entry of an enclosure without processor).
using SlotTable = std::vector<model::SepSlot>;

// "Slot #%02d:     " and the disk's channel, id, lun, vendor and product, or M1032.
std::string SlotLine(const model::CController& c, const SlotTable& table, size_t slot);

enum class SelectDiskMode { Processor = 0, NoProcessor = 1 };

class CSelectDiskDlg : public CDialog {
public:
    CSelectDiskDlg(SelectDiskMode mode, size_t slot, const SlotTable& table);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Whether device i of the controller may go into the slot.
    bool IsCandidate(const model::CController& c, size_t i) const;

    SelectDiskMode m_mode;
    size_t m_slot;
    const SlotTable& m_table;
    int32_t m_result = -1;  // the chosen device index
};

class CSepSlotsDlg : public CDialog {
public:
    explicit CSepSlotsDlg(int32_t deviceIndex);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnConfigure();

    int32_t m_device;
    bool m_changed = false;
    SlotTable m_slots;

private:
    void FillList();
};

}  // namespace guiconsole
