/*
 * Runs a modal dialog over a caller's vector of names, with the combo box as the working copy.
 * Opening fills the box from the vector, Add and Delete change the box alone, and OK writes the
 * box back into the vector. The dialog holds a reference to that vector, so the vector must
 * outlive it; the two functions at the end keep the dialog on their own stack for one DoModal.
 */
#include "notifier/name_list_dlg.h"

#include "notifier/notifier_resources.h"
#include "notifier/notifier_settings.h"
#include "platform/machine/unicode_case.h"

namespace notifier {

CNameListDlg::CNameListDlg(UINT templateId, UINT comboId, UINT addId, UINT deleteId, std::vector<std::string>& names,
                           CWnd* parent)
    : CDialog(templateId, parent), comboId_(comboId), names_(names) {
    MapCommand(addId, [this] { OnAdd(); });
    MapCommand(deleteId, [this] { OnDelete(); });
}

BOOL CNameListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const std::string& name : names_) AddItemString(comboId_, name);
    ClearEdit();
    // FALSE tells the framework that the focus is already set, here by ClearEdit.
    return FALSE;
}

void CNameListDlg::ClearEdit() {
    SetDlgItemText(comboId_, "");
    GotoDlgCtrl(comboId_);
}

void CNameListDlg::OnAdd() {
    const std::string text = FieldText(GetDlgItemText(comboId_), kMaxNameChars);
    if (!text.empty()) AddItemString(comboId_, text);
    ClearEdit();
}

void CNameListDlg::OnDelete() {
    const std::string text = GetDlgItemText(comboId_);
    // An empty text would match every name: it removes nothing.
    if (!text.empty()) {
        std::vector<std::string> kept;
        bool removed = false;
        for (int i = 0; i < GetItemCount(comboId_); ++i) {
            std::string item = GetItemString(comboId_, i);
            // With "ws" typed and WS1, ws2 in the box, WS1 goes; the flag then sends ws2 to kept.
            if (!removed && platform::machine::StartsWithIgnoringCase(item, text)) removed = true;
            else kept.push_back(std::move(item));
        }
        ResetItemContent(comboId_);
        for (const std::string& item : kept) AddItemString(comboId_, item);
    }
    ClearEdit();
}

void CNameListDlg::OnOK() {
    names_.clear();
    // Names past the first 32 are dropped here; Add sets no limit itself.
    for (int i = 0; i < GetItemCount(comboId_) && names_.size() < kMaxNames; ++i)
        names_.push_back(GetItemString(comboId_, i));
    EndDialog(IDOK);
}

int WorkstationsDlgProc(std::vector<std::string>& names, CWnd* parent) {
    CNameListDlg dialog(IDD_WORKSTATIONS, IDC_WORKSTATION_NAMES, IDC_WORKSTATION_ADD, IDC_WORKSTATION_DELETE, names,
                        parent);
    return dialog.DoModal();
}

int RecipientsDlgProc(std::vector<std::string>& names, CWnd* parent) {
    CNameListDlg dialog(IDD_RECIPIENTS, IDC_RECIPIENT_NAMES, IDC_RECIPIENT_ADD, IDC_RECIPIENT_DELETE, names, parent);
    return dialog.DoModal();
}

}  // namespace notifier
