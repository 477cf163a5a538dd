/*
 * Asks which machine to look for: the radio buttons switch the address field on and off, and the
 * data exchange moves the field and the choice between the controls and the members.
 */
#include "guiconsole/selection/sockets_dlg.h"

#include "platform/gui/ddx.h"
#include "platform/gui/edit_control.h"

namespace guiconsole {

CSocketsDlg::CSocketsDlg(CWnd* parent) : CDialog(IDD_SOCKETS, parent) {
    MapCommand(IDC_SOCKETS_TCPIP, [this] { EnableDlgItem(IDC_SOCKETS_ADDRESS, true); });
    MapCommand(IDC_SOCKETS_SPXIPX, [this] { EnableDlgItem(IDC_SOCKETS_ADDRESS, false); });
}

BOOL CSocketsDlg::OnInitDialog() {
    // Set before the base call, so the dialog opens on TCP/IP.
    Protocol = SOCKETS_TCPIP;
    const BOOL result = CDialog::OnInitDialog();
    LimitEditText(*this, IDC_SOCKETS_ADDRESS, kSocketsAddressLength);
    return result;
}

void CSocketsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_SOCKETS_ADDRESS, Address);
    DDV_MaxChars(dx, Address, kSocketsAddressLength);
    // Protocol is the position within the radio group: 0 for TCP/IP, 1 for SPX/IPX.
    DDX_Radio(dx, IDC_SOCKETS_TCPIP, Protocol);
}

}  // namespace guiconsole
