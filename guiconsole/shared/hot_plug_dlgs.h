#pragma once
// The hot plug dialogs: the free target IDs of a SCSI channel (172) and the places where a
// replacement or additional disk can be plugged (175). Both end at once with -1 when there is
// nothing to offer.

#include <cstdint>
#include <vector>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_HOT_PLUG_ID = 172;
inline constexpr UINT IDD_HOT_PLUG_COORD = 175;
inline constexpr UINT IDC_HOT_PLUG_LIST = 1206;

class CHotPlugIdDlg : public CDialog {
public:
    explicit CHotPlugIdDlg(int32_t channel);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    int32_t m_channel;
    int m_listIndex = -1;        // the chosen ID after OK
    std::vector<int> m_freeIds;  // ended by -1
};

class CHotPlugCoordDlg : public CDialog {
public:
    CHotPlugCoordDlg(int32_t channel, int32_t id, bool clusterOnly);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    int32_t m_channel;  // in: the preset (-1 none); out: the chosen place
    int32_t m_id;
    bool m_clusterOnly;
    int m_listIndex = -1;
    std::vector<int> m_coordinates;  // (channel << 8) + id, ended by -1
};

}  // namespace guiconsole
