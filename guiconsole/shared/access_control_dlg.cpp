/*
 * Asks for the login of the selected machine: a UserName set before DoModal appears in its field,
 * and after OK the caller reads both members back.
 */
#include "guiconsole/shared/access_control_dlg.h"

#include <algorithm>

#include "guiconsole/shared/app_globals.h"
#include "platform/gui/ddx.h"
#include "platform/gui/edit_control.h"

namespace guiconsole {

CAccessControlDlg::CAccessControlDlg(CWnd* parent) : CDialog(IDD_ACCESS_CONTROL, parent) {}

// The password does not outlive the dialog in memory.
CAccessControlDlg::~CAccessControlDlg() { std::fill(Password.begin(), Password.end(), '\0'); }

BOOL CAccessControlDlg::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    SetEditPassword(*this, IDC_ACCESS_PASSWORD);
    // With no transport or host selected, its field is left blank and the null pointer is not
    // followed.
    SetDlgItemText(IDC_ACCESS_PROTOCOL, SelectedTransport ? SelectedTransport->Name() : "");
    SetDlgItemText(IDC_ACCESS_MACHINE, SelectedHost ? SelectedHost->Name() : "");
    return result;
}

void CAccessControlDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_ACCESS_NAME, UserName);
    DDX_Text(dx, IDC_ACCESS_PASSWORD, Password);
}

}  // namespace guiconsole
