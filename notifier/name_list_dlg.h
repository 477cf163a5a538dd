#pragma once
// The name list dialogs: workstations for network messages, recipients for mail. The combo box
// lists the names; Add puts its edit text in the list, Delete removes the first name that
// begins with it (letter case ignored); OK keeps at most 32 names.

#include <string>
#include <vector>

#include "platform/gui/dialog.h"

namespace notifier {

class CNameListDlg : public CDialog {
public:
    CNameListDlg(UINT templateId, UINT comboId, UINT addId, UINT deleteId, std::vector<std::string>& names,
                 CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnAdd();
    void OnDelete();
    void ClearEdit();

    UINT comboId_;
    std::vector<std::string>& names_;
};

// IDOK when the list was stored, IDCANCEL when it stayed as it was.
int WorkstationsDlgProc(std::vector<std::string>& names, CWnd* parent);
int RecipientsDlgProc(std::vector<std::string>& names, CWnd* parent);

}  // namespace notifier
