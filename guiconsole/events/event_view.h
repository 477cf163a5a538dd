#pragma once
// CEventView: the events window's form, a list of the document's records with a severity
// icon, count, time and text, polled on a window timer; five buttons act on the document.

#include <memory>
#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/form_view.h"
#include "platform/gui/list_ctrl.h"

namespace guiconsole {

class CEventDoc;

class CEventSettingsDlg : public CDialog {
public:
    explicit CEventSettingsDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    int AutoLogSave = 1;
    int PollInterval = 20;
};

class CEventView : public CFormView {
public:
    CEventView();
    CEventDoc* GetDocument() const;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, intptr_t hint, void* hintObject) override;
    void OnTimer(UINT id) override;
    void OnDestroy() override;
    void OnSettings();
    void FillList();

    CListCtrl& List() { return list_; }
    int EventPollInterval = 20;

private:
    CListCtrl list_;
    CImageList icons_;
};

// Column 2: weekday, month, day and time of the local time; empty for time 0.
std::string EventTimeText(uint32_t time);

}  // namespace guiconsole
