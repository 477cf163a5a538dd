#pragma once
// The read-only information of SelectedController (139): identity, features, processor,
// memory, versions and the settings as text.

#include <string>

#include "platform/gui/dialog.h"

namespace model {
class CController;
}

namespace guiconsole {

inline constexpr UINT IDD_CTRL_INFO = 139;
inline constexpr UINT IDC_CTRL_TYPE = 1024;
inline constexpr UINT IDC_CTRL_SLOT = 1025;
inline constexpr UINT IDC_CTRL_FEATURES = 1052;
inline constexpr UINT IDC_CTRL_PROCESSOR = 1029;
inline constexpr UINT IDC_CTRL_RAM = 1027;
inline constexpr UINT IDC_CTRL_FIRMWARE = 1054;
inline constexpr UINT IDC_CTRL_SERIAL = 1056;
inline constexpr UINT IDC_CTRL_DRIVER = 1058;
inline constexpr UINT IDC_CTRL_CACHE = 1088;
inline constexpr UINT IDC_CTRL_DELAYED = 1089;
inline constexpr UINT IDC_CTRL_BIOS = 1090;
inline constexpr UINT IDC_CTRL_WARNING = 1091;
inline constexpr UINT IDC_CTRL_BIOS_DRIVES = 1092;
inline constexpr UINT IDC_CTRL_MEMTEST = 1093;

// The texts of the fields that are more than one value.
std::string ControllerFeaturesText(const model::CController& c);
std::string ControllerProcessorText(const model::CController& c);
std::string ControllerRamText(const model::CController& c);

class CCtrlInfoDlg : public CDialog {
public:
    CCtrlInfoDlg();
    BOOL OnInitDialog() override;
};

}  // namespace guiconsole
