#pragma once
// CFormView: a view whose window is laid out from a DialogResource: list controls fill the
// view, other fields stack above them, push buttons form a row at the bottom in table order.
// A button click is the command of its id (routed like a menu command).

#include <map>
#include <string>
#include <string_view>

#include "platform/gui/view.h"

class CFormView : public CView {
public:
    explicit CFormView(UINT templateId) : templateId_(templateId) {}

    bool Create(CFrameWnd* frame) override;
    UINT TemplateId() const { return templateId_; }

    // The control's widget (for the control classes of the framework); null when none.
    QWidget* ControlWidget(UINT id) const;
    bool HasControl(UINT id) const { return ControlWidget(id) != nullptr; }
    std::string GetDlgItemText(UINT id) const;
    void EnableDlgItem(UINT id, bool enable);
    bool IsDlgItemEnabled(UINT id) const;
    // Clicks a button as the mouse does; false when it is missing or disabled.
    bool ClickButton(UINT id);
    // Buttons by their text without "&" (for tests and the keyboard).
    UINT ButtonWithText(std::string_view text) const;

private:
    UINT templateId_;
    std::map<UINT, QWidget*> controls_;
};
