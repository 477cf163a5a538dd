#pragma once
// The Refresh Settings dialog: refresh on or off, on focus gain, and the period of one
// configuration window, edited in place through three pointers the caller sets.

#include <cstdint>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_REFRESH_SETTINGS = 173;
inline constexpr UINT IDC_REFRESH_TIME = 1207;
inline constexpr UINT IDC_REFRESH_ON = 1208;
inline constexpr UINT IDC_REFRESH_ON_FOCUS = 1209;
inline constexpr int kMinRefreshTime = 5;
inline constexpr int kMaxRefreshTime = 600;

class CRefreshSettingsDlg : public CDialog {
public:
    CRefreshSettingsDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnRefreshOn();

    BOOL m_refreshOnValue = FALSE;
    BOOL m_refreshOnFocusValue = FALSE;
    int m_refreshTimeValue = 0;
    BOOL* m_pRefreshOn = nullptr;
    BOOL* m_pRefreshOnFocus = nullptr;
    int* m_pRefreshTime = nullptr;
};

// The three refresh settings of a configuration document, by reference.
struct RefreshSettingsRef {
    BOOL& on;
    BOOL& onFocus;
    int32_t& time;
};
// From and to the profile section (RefreshOn default 1, RefreshOnFocus 0, RefreshTime 30, kept
// as read); nothing without the application.
void ReadRefreshSettings(const char* section, RefreshSettingsRef settings);
void WriteRefreshSettings(const char* section, RefreshSettingsRef settings);
// Runs the dialog on them.
void EditRefreshSettings(RefreshSettingsRef settings);

}  // namespace guiconsole
