#pragma once
// Modal dialogs laid out from a DialogResource: controls in table order, each label left of
// the field that follows it, check boxes and radio buttons on rows of their own, OK and Cancel
// at the bottom right (Enter presses OK, Esc Cancel). Data moves between members and controls
// with UpdateData and the DDX/DDV functions of ddx.h.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/wnd.h"

class CDataExchange;
class DialogParts;

// What a control tells its dialog besides a click: an edit's text changed (also when the program
// sets it), the user chose another entry of a list or drop-down list, or double-clicked an entry,
// or the user left an edit whose text was edited (Enter or the focus moving on); an entry of a
// list control was selected or unselected, by the user or the program (ItemChanged).
enum class ControlNotify { Change, SelChange, DblClk, KillFocus, ItemChanged };

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog; IDOK, IDCANCEL (or what EndDialog was given); -1 when the template is missing.
    virtual int DoModal();
    // Fills the controls from the members (UpdateData(FALSE)); TRUE lets the framework set the focus.
    virtual BOOL OnInitDialog();
    // Validates and takes over the controls; a failure leaves the dialog open.
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    // FALSE: members to controls. TRUE: controls to members with validation (one message at the
    // first failure, focus on that control); false when validation failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }

    UINT TemplateId() const { return templateId_; }
    bool IsOpen() const;
    bool HasControl(UINT id) const;

    void SetDlgItemText(UINT id, std::string_view text);
    std::string GetDlgItemText(UINT id) const;
    void CheckDlgButton(UINT id, int state);
    UINT IsDlgButtonChecked(UINT id) const;
    void EnableDlgItem(UINT id, bool enable);
    bool IsDlgItemEnabled(UINT id) const;
    void ShowDlgItem(UINT id, bool show);
    void GotoDlgCtrl(UINT id);
    // The id of the control that has the focus, 0 for none.
    UINT FocusedControl() const;

    // Drop-down lists and list boxes.
    int AddItemString(UINT id, std::string_view text);
    void ResetItemContent(UINT id);
    int GetItemCount(UINT id) const;
    int GetCurSel(UINT id) const;
    void SetCurSel(UINT id, int index);
    std::string GetItemString(UINT id, int index) const;
    // The index of the checked radio button in the group that starts with firstId; -1 for none.
    int GetCheckedRadio(UINT firstId) const;
    void SetCheckedRadio(UINT firstId, int index);
    void SetProgress(UINT id, int lower, int upper, int value);

    // The control's widget, for the control classes of the framework; null when none.
    QWidget* ControlWidget(UINT id) const;

    // A button of the dialog is clicked (for tests; the same road as a mouse click).
    void ClickButton(UINT id);
    // The user picks entry `index` of a list or drop-down list, or double-clicks it (for tests;
    // the same road as the mouse). SetCurSel, like a program's selection, notifies nothing.
    void ChooseItem(UINT id, int index);
    void DoubleClickItem(UINT id, int index);

    // A control's notification reaches the handler mapped for it; none mapped: nothing happens.
    virtual void OnControlNotify(UINT id, ControlNotify code);

    // Keys and the mouse belong to the controls and the dialog's own handling (Enter presses the
    // default button, Esc cancels): the window's input handlers see none of them.
    QWidget* EventWidget() const override { return nullptr; }

protected:
    void OnClose() override { OnCancel(); }
    void MapNotify(UINT id, ControlNotify code, std::function<void()> handler);

private:
    void Build();
    void ConnectNotifications(UINT id, QWidget* widget);

    struct NotifyEntry {
        UINT id;
        ControlNotify code;
        std::function<void()> handler;
    };
    std::vector<NotifyEntry> notifyMap_;

    UINT templateId_;
    CWnd* parent_;
    std::unique_ptr<DialogParts> parts_;
    int result_ = IDCANCEL;
    bool ended_ = false;
    UINT focused_ = 0;
};

// Test seam: while a DialogDriver exists, no dialog waits for a user. Each DoModal takes the next
// script, runs it with the dialog after OnInitDialog and returns what the dialog ended with; a
// script that leaves the dialog open, or a dialog that comes without a script, ends as Cancel
// (and is noted).
class DialogDriver {
public:
    using Script = std::function<void(CDialog&)>;
    DialogDriver();
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    void Expect(Script script) { scripts_.push_back(std::move(script)); }
    const std::vector<UINT>& Seen() const { return seen_; }
    const std::vector<UINT>& Unexpected() const { return unexpected_; }
    const std::vector<UINT>& LeftOpen() const { return leftOpen_; }
    size_t Pending() const { return scripts_.size(); }

    static DialogDriver* Active();
    // For CDialog::DoModal: runs the next script; false when none was queued.
    bool Run(CDialog& dialog);
    void NoteLeftOpen(UINT id) { leftOpen_.push_back(id); }

    // Presses OK through the dialog's own validation; true when the dialog ended.
    static bool PressOK(CDialog& dialog);
    static void PressCancel(CDialog& dialog);

private:
    std::vector<Script> scripts_;
    std::vector<UINT> seen_;
    std::vector<UINT> unexpected_;
    std::vector<UINT> leftOpen_;
    DialogDriver* previous_;
};
