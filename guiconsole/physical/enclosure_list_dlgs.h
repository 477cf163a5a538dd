#pragma once
// The enclosures without their own processor, which exist only as records the controller
// keeps: Configure Enclosures lists them, Enclosure Name edits the vendor and name of one,
// Configure Slots (CEnclosureSlotsDlg) assigns disks to its slots.
//
// Record of enclosure e with n slots in use, n * 8 + 40 bytes: u32 0x30000 | e; vendor text
// at 4-15; name text at 16-27; u32 n at 28; entry k at 32 + 8k: u32 e, u8 3, u8 channel,
// u8 target id, u8 slot.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "access/result_code.h"
#include "guiconsole/physical/enclosure_slot_dlgs.h"
#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_ENCLOSURES = 185;
inline constexpr UINT IDD_ENCLOSURE_NAME = 186;
inline constexpr UINT IDC_ENCLOSURES_LIST = 1305;
inline constexpr UINT IDC_ENCLOSURES_CONFIGURE = 1303;
inline constexpr UINT IDC_ENCLOSURES_EDIT = 1304;
inline constexpr UINT IDC_ENCLOSURE_NAME = 1306;
inline constexpr UINT IDC_ENCLOSURE_VENDOR = 1307;
inline constexpr int ENCLOSURE_TEXT_MAX = 11;

struct EnclosureEntry {
    uint32_t enclosure = 0;
    uint8_t channel = 0;
    uint8_t targetId = 0;
    uint8_t slot = 0;
};

// The record as read: head count n and n * 8 + 40 bytes.
struct EnclosureRecord {
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    std::string Vendor() const;  // Latin-1 bytes, at most 12
    std::string Name() const;
    std::vector<EnclosureEntry> Entries() const;
};

// Reads head and record of enclosure e (the record of an empty enclosure only when asked). A
// head count above the controller's slots per enclosure (`enclosureWord`) is a failed read:
// nothing is allocated for it. `rc` is the failure (0 on success).
enum class EmptyRecord { Skip, Read };
bool ReadEnclosureRecord(model::CController& c, int32_t e, EnclosureRecord& record, ctrlaccess::ResultCode& rc,
                         EmptyRecord empty = EmptyRecord::Read);

// "Vendor: %12s\tName: %12s\tStatus: %s", the texts cut at 12 characters.
std::string EnclosureLine(const EnclosureRecord& record);

class CEnclosureNameDlg : public CDialog {
public:
    CEnclosureNameDlg();
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_name;  // UTF-8 in the window
    std::string m_vendor;
};

class CEnclosuresDlg : public CDialog {
public:
    CEnclosuresDlg();
    BOOL OnInitDialog() override;
    void OnEdit();
    void OnConfigure();

private:
    void FillList();
};

class CEnclosureSlotsDlg : public CDialog {
public:
    explicit CEnclosureSlotsDlg(int32_t enclosure);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnConfigure();

    int32_t m_enclosure;
    bool m_changed = false;
    SlotTable m_slots;
    EnclosureRecord m_record;
    bool m_read = false;

private:
    void FillList();
    void RestoreLinks();
    bool WriteSlots();
    // The disks' links as the dialog found them, put back when nothing is written.
    std::vector<std::pair<int32_t, int32_t>> m_links;
};

}  // namespace guiconsole
