#pragma once
// CSocketsDlg: the machine to look for over the sockets transport, by name or address over
// TCP/IP, or every server that answers over SPX/IPX.

#include <string>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_SOCKETS = 159;
inline constexpr UINT IDC_SOCKETS_ADDRESS = 1159;
inline constexpr UINT IDC_SOCKETS_TCPIP = 1211;
inline constexpr UINT IDC_SOCKETS_SPXIPX = 1212;
inline constexpr int SOCKETS_TCPIP = 0;
inline constexpr int SOCKETS_SPXIPX = 1;
inline constexpr int kSocketsAddressLength = 15;

class CSocketsDlg : public CDialog {
public:
    explicit CSocketsDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::string Address;
    int Protocol = SOCKETS_TCPIP;
};

}  // namespace guiconsole
