#pragma once
// CAccessControlDlg: user name and password for a machine that needs a login; it shows the
// selected transport and machine, so both must be set before it opens.

#include <string>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_ACCESS_CONTROL = 160;
inline constexpr UINT IDC_ACCESS_NAME = 1160;
inline constexpr UINT IDC_ACCESS_PASSWORD = 1161;
inline constexpr UINT IDC_ACCESS_PROTOCOL = 1213;
inline constexpr UINT IDC_ACCESS_MACHINE = 1214;

class CAccessControlDlg : public CDialog {
public:
    explicit CAccessControlDlg(CWnd* parent = nullptr);
    ~CAccessControlDlg() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::string UserName;
    std::string Password;
};

}  // namespace guiconsole
