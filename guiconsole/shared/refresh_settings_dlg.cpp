/*
 * Edits three refresh settings in a modal dialog and moves them to and from a profile section. The
 * dialog works on its own copies: OnInitDialog fills them through the caller's pointers and only
 * OnOK writes them back, so cancelling changes nothing. DoDataExchange links the copies to the
 * controls.
 */
#include "guiconsole/shared/refresh_settings_dlg.h"

#include "platform/gui/ddx.h"
#include "platform/gui/win_app.h"

namespace guiconsole {

CRefreshSettingsDlg::CRefreshSettingsDlg() : CDialog(IDD_REFRESH_SETTINGS) {
    MapCommand(IDC_REFRESH_ON, [this] { OnRefreshOn(); });
}

void CRefreshSettingsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_REFRESH_ON, m_refreshOnValue);
    DDX_Check(dx, IDC_REFRESH_ON_FOCUS, m_refreshOnFocusValue);
    DDX_Text(dx, IDC_REFRESH_TIME, m_refreshTimeValue);
    // The check applies to the value of the line above, so it must follow that exchange. 5 and 600
    // themselves pass.
    DDV_MinMaxInt(dx, m_refreshTimeValue, kMinRefreshTime, kMaxRefreshTime);
}

BOOL CRefreshSettingsDlg::OnInitDialog() {
    // The copies are loaded before the base call, which puts them into the controls. A null
    // pointer leaves the member's default.
    if (m_pRefreshOn) m_refreshOnValue = *m_pRefreshOn;
    if (m_pRefreshOnFocus) m_refreshOnFocusValue = *m_pRefreshOnFocus;
    if (m_pRefreshTime) m_refreshTimeValue = *m_pRefreshTime;
    CDialog::OnInitDialog();
    // A stored period out of range shows the range message at once.
    UpdateData(TRUE);
    EnableDlgItem(IDC_REFRESH_TIME, IsDlgButtonChecked(IDC_REFRESH_ON) != 0);
    return TRUE;
}

void CRefreshSettingsDlg::OnRefreshOn() {
    UpdateData(TRUE);
    // Reads the check box itself, so the period field follows the box even when UpdateData rejects
    // the period.
    EnableDlgItem(IDC_REFRESH_TIME, IsDlgButtonChecked(IDC_REFRESH_ON) != 0);
}

void CRefreshSettingsDlg::OnOK() {
    // A rejected period, such as 3, keeps the dialog open and the caller's values unchanged.
    if (!UpdateData(TRUE)) return;
    if (m_pRefreshOn) *m_pRefreshOn = m_refreshOnValue;
    if (m_pRefreshOnFocus) *m_pRefreshOnFocus = m_refreshOnFocusValue;
    if (m_pRefreshTime) *m_pRefreshTime = m_refreshTimeValue;
    EndDialog(IDOK);
}

void ReadRefreshSettings(const char* section, RefreshSettingsRef s) {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // Any nonzero stored number becomes TRUE.
    s.on = app->GetProfileInt(section, "RefreshOn", 1) != 0;
    s.onFocus = app->GetProfileInt(section, "RefreshOnFocus", 0) != 0;
    s.time = app->GetProfileInt(section, "RefreshTime", 30);
}

void WriteRefreshSettings(const char* section, RefreshSettingsRef s) {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    app->WriteProfileInt(section, "RefreshOn", s.on);
    app->WriteProfileInt(section, "RefreshOnFocus", s.onFocus);
    app->WriteProfileInt(section, "RefreshTime", s.time);
}

void EditRefreshSettings(RefreshSettingsRef s) {
    CRefreshSettingsDlg dialog;
    dialog.m_pRefreshOn = &s.on;
    dialog.m_pRefreshOnFocus = &s.onFocus;
    dialog.m_pRefreshTime = &s.time;
    dialog.DoModal();
}

}  // namespace guiconsole
