/*
 * Edits three refresh settings that the caller lends by pointer: OnInitDialog copies them in, data
 * exchange moves them between members and controls, and only an OK that passes validation writes
 * them back.
 */
#include "guiconsole/refresh_settings_dlg.h"

#include "platform/gui/ddx.h"

namespace guiconsole {

CRefreshSettingsDlg::CRefreshSettingsDlg() : CDialog(IDD_REFRESH_SETTINGS) {
    MapCommand(IDC_REFRESH_ON, [this] { OnRefreshOn(); });
}

void CRefreshSettingsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_REFRESH_ON, m_refreshOnValue);
    DDX_Check(dx, IDC_REFRESH_ON_FOCUS, m_refreshOnFocusValue);
    DDX_Text(dx, IDC_REFRESH_TIME, m_refreshTimeValue);
    DDV_MinMaxInt(dx, m_refreshTimeValue, kMinRefreshTime, kMaxRefreshTime);
}

BOOL CRefreshSettingsDlg::OnInitDialog() {
    // A null pointer leaves the member's own value, and OnOK skips it as well.
    if (m_pRefreshOn) m_refreshOnValue = *m_pRefreshOn;
    if (m_pRefreshOnFocus) m_refreshOnFocusValue = *m_pRefreshOnFocus;
    if (m_pRefreshTime) m_refreshTimeValue = *m_pRefreshTime;
    // The members are filled first because the base call puts them into the controls.
    CDialog::OnInitDialog();
    // A stored period out of range shows the range message at once.
    UpdateData(TRUE);
    EnableDlgItem(IDC_REFRESH_TIME, IsDlgButtonChecked(IDC_REFRESH_ON) != 0);
    return TRUE;
}

void CRefreshSettingsDlg::OnRefreshOn() {
    UpdateData(TRUE);
    EnableDlgItem(IDC_REFRESH_TIME, IsDlgButtonChecked(IDC_REFRESH_ON) != 0);
}

void CRefreshSettingsDlg::OnOK() {
    // A failed range check keeps the dialog open and the caller's values unchanged.
    if (!UpdateData(TRUE)) return;
    if (m_pRefreshOn) *m_pRefreshOn = m_refreshOnValue;
    if (m_pRefreshOnFocus) *m_pRefreshOnFocus = m_refreshOnFocusValue;
    if (m_pRefreshTime) *m_pRefreshTime = m_refreshTimeValue;
    EndDialog(IDOK);
}

}  // namespace guiconsole
