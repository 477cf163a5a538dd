#pragma once
// The dialogs of one channel of SelectedController: Channel Settings (115), Channel Info
// (137) and Rescan ID(s) (162). Each reads the controller and changes nothing.

#include <cstdint>
#include <string>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_CHANNEL_SETTINGS = 115;
inline constexpr UINT IDD_CHANNEL_INFO = 137;
inline constexpr UINT IDD_RESCAN_IDS = 162;

inline constexpr UINT IDC_CHANNEL_ID = 1022;
inline constexpr UINT IDC_TERMINATION_OFF = 1020;
inline constexpr UINT IDC_TERMINATION_ON = 1018;
inline constexpr UINT IDC_TERMINATION_AUTO = 1071;
inline constexpr UINT IDC_CLUSTER_CHANNEL = 1286;

inline constexpr UINT IDC_CHANNEL_TYPE = 1060;
inline constexpr UINT IDC_CHANNEL_NARROW_WIDE = 1062;
inline constexpr UINT IDC_CHANNEL_CONNECTORS = 1064;
inline constexpr UINT IDC_CHANNEL_TERMINATION = 1086;
inline constexpr UINT IDC_CHANNEL_OWN_ID = 1087;
inline constexpr UINT IDC_CHANNEL_PROCESSOR = 1158;

inline constexpr UINT IDC_RESCAN_ALL = 1164;
inline constexpr UINT IDC_RESCAN_ID = 1163;

// The name of an I/O chip code, "???" for an unknown one.
std::string ChipName(uint8_t code);

class CChannelSettingsDlg : public CDialog {
public:
    explicit CChannelSettingsDlg(int32_t channel);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int32_t m_channel;
    int m_idIndex = -1;
    int m_termination = -1;  // 0 off, 1 on, 2 auto
    int m_clusterChannel = 0;
};

class CChannelInfoDlg : public CDialog {
public:
    explicit CChannelInfoDlg(int32_t channel);
    BOOL OnInitDialog() override;

    int32_t m_channel;
};

class CRescanDlg : public CDialog {
public:
    explicit CRescanDlg(int32_t channel);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnAllIds();

    int32_t m_channel;
    int m_allIds = 0;
    int m_id = 0;
};

}  // namespace guiconsole
