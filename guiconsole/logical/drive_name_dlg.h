#pragma once
// The Drive Name dialog (143) of the logical window's name commands: one edit field of at
// most seven characters. The name travels as the controller keeps it, Latin-1 bytes; the
// field shows it as UTF-8.

#include <optional>
#include <string>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_DRIVE_NAME = 143;
inline constexpr UINT IDC_DRIVE_NAME = 1219;
inline constexpr int kDriveNameCharacters = 7;

class CDriveNameDlg : public CDialog {
public:
    CDriveNameDlg() : CDialog(IDD_DRIVE_NAME) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_name;  // UTF-8, as the field holds it
};

// The name as the controller is to get it: nullopt when it is empty, begins with a blank
// or holds a character outside Latin-1 (M4050).
std::optional<std::string> ControllerDriveName(const std::string& utf8);

// Registers the dialog's template (idempotent).
void RegisterDriveNameDialog();

}  // namespace guiconsole
