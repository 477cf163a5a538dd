#pragma once
// Controller Settings (121): cache, delayed write and the BIOS options of SelectedController as
// radio groups. The dialog changes nothing; the Change Settings command writes its results.

#include <cstdint>

#include "platform/gui/dialog.h"

namespace model {
class CController;
}

namespace guiconsole {

inline constexpr UINT IDD_CTRL_SETTINGS = 121;
inline constexpr UINT IDC_CACHE_OFF = 1033;
inline constexpr UINT IDC_CACHE_ON = 1031;
inline constexpr UINT IDC_DELAYED_OFF = 1038;
inline constexpr UINT IDC_DELAYED_ON = 1036;
inline constexpr UINT IDC_BIOS_REMOVED = 1072;
inline constexpr UINT IDC_BIOS_ENABLED = 1073;
inline constexpr UINT IDC_BIOS_DISABLED = 1074;
inline constexpr UINT IDC_WARN_ALL = 1042;
inline constexpr UINT IDC_WARN_FATAL = 1040;
inline constexpr UINT IDC_BIOS_DRIVES_2 = 1044;
inline constexpr UINT IDC_BIOS_DRIVES_7 = 1046;
inline constexpr UINT IDC_MEMTEST_NONE = 1047;
inline constexpr UINT IDC_MEMTEST_STANDARD = 1049;
inline constexpr UINT IDC_MEMTEST_DOUBLE = 1050;
inline constexpr UINT IDC_MEMTEST_INTENSIVE = 1051;
inline constexpr UINT IDC_ADVANCED = 1177;

inline constexpr uint8_t kBiosModeDisabled = 3;

class CCtrlSettingsDlg : public CDialog {
public:
    CCtrlSettingsDlg();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnAdvanced();

    // The settings bytes the choices stand for; a group left without a choice (the controller
    // held a value none of its buttons shows) keeps the controller's byte.
    uint8_t BiosModeByte(const model::CController& c) const;
    uint8_t WarningLevelByte(const model::CController& c) const;
    uint8_t BiosDrivesByte(const model::CController& c) const;
    uint8_t MemoryTestByte(const model::CController& c) const;

    int m_cache = -1;
    int m_delayedWrite = -1;
    int m_bios = -1;
    int m_warningLevel = -1;
    int m_biosDrives = -1;
    int m_memoryTest = -1;
};

}  // namespace guiconsole
