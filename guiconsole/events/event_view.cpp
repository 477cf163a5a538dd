/*
 * Shows the event document's records in a list and drives its polling. A timer tick calls
 * PollEvents; when the document has a new list it updates its views, and OnUpdate rebuilds the
 * rows from Records. The settings dialog works on copies of the document's auto-save flag and the
 * view's interval, which OnSettings takes over only after OK.
 */
#include "guiconsole/events/event_view.h"

#include <array>

#include "guiconsole/events/event_doc.h"
#include "guiconsole/events/event_ids.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/gui/ddx.h"
#include "platform/gui/time_text.h"

namespace guiconsole {

CEventSettingsDlg::CEventSettingsDlg(CWnd* parent) : CDialog(IDD_EVENT_SETTINGS, parent) {}

void CEventSettingsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_EVENT_AUTO_LOG_SAVE, AutoLogSave);
    DDX_Text(dx, IDC_EVENT_POLL_INTERVAL, PollInterval);
    // 0 is allowed because OnSettings takes it as no timed polling. The upper limit of 3600
    // seconds becomes 3600000 milliseconds, which fits a UINT.
    DDV_MinMaxInt(dx, PollInterval, 0, 3600);
}

std::string EventTimeText(uint32_t time) {
    // Without this, a zero time would be shown as a date at the Unix epoch.
    if (time == 0) return {};
    return CTime(time_t(time)).Format("%a %b %e %H:%M:%S");
}

CEventView::CEventView() : CFormView(IDD_EVENT_FORM) {
    MapCommand(IDC_EVENT_LOAD, [this] { GetDocument()->LoadLog(); });
    MapCommand(IDC_EVENT_SAVE_AS, [this] { GetDocument()->SaveLogAs(); });
    MapCommand(IDC_EVENT_CLEAR_LOG, [this] { GetDocument()->ClearLog(); });
    MapCommand(IDC_EVENT_SETTINGS, [this] { OnSettings(); });
    MapCommand(IDC_EVENT_CLEAR_EVENTS, [this] { GetDocument()->ClearEvents(); });
}

// Null when the view has no document or one of another type, which FillList and OnTimer check for.
CEventDoc* CEventView::GetDocument() const { return dynamic_cast<CEventDoc*>(CView::GetDocument()); }

void CEventView::OnInitialUpdate() {
    // Attached first, because FillList does nothing until the list is attached.
    list_.Attach(*this, IDC_EVENT_LIST);
    list_.InsertColumn(0, "Sev.", 35);
    list_.InsertColumn(1, "Cnt.", 35);
    list_.InsertColumn(2, "Date/Time", 160);
    list_.InsertColumn(3, "Description", 380);
    icons_.Create(16, 16);
    // The order matters: FillList picks these icons by index, 0 to 2.
    for (auto icon :
         {CImageList::SystemIcon::Error, CImageList::SystemIcon::Warning, CImageList::SystemIcon::Information})
        icons_.Add(icon);
    list_.SetImageList(&icons_);
    FillList();  // a file opened before the first poll shows at once
    GetDocument()->PollEvents();
    // Seconds here, milliseconds in the timer: the two must agree, as OnSettings judges from this
    // field whether a timer is running.
    EventPollInterval = 20;
    SetTimer(EVENT_TIMER_ID, 20000);
}

void CEventView::OnUpdate(CView* sender, intptr_t hint, void* hintObject) {
    (void)sender;
    (void)hint;
    (void)hintObject;
    FillList();
}

void CEventView::FillList() {
    if (!list_.IsAttached() || !GetDocument()) return;
    list_.DeleteAllItems();
    std::array<char, 512> text{};
    for (const EventFileRecord& r : GetDocument()->Records) {
        const uint32_t severity = RecordSeverity(r);
        // Severity 0 shows the error icon and 1 the warning; any other value, such as 7, shows
        // information.
        const int row = list_.InsertItem(list_.GetItemCount(), "", severity == 0 ? 0 : severity == 1 ? 1 : 2);
        if (row < 0) continue;
        list_.SetItemText(row, 1, std::to_string(RecordCount(r)).c_str());
        list_.SetItemText(row, 2, EventTimeText(RecordTime(r)).c_str());
        const ctrlaccess::EventRequest request = FromFileRecord(r);
        // A file opened without a controller is translated all the same.
        // False only for an event without text, which shows empty.
        if (SelectedController) static_cast<void>(SelectedController->EventText(request, text));
        // False only for an event without text, which shows empty.
        else static_cast<void>(model::CController::TranslateEventText(request, text));
        list_.SetItemText(row, 3, text.data());
    }
}

void CEventView::OnTimer(UINT id) {
    if (id == EVENT_TIMER_ID && GetDocument()) GetDocument()->PollEvents();
}

void CEventView::OnDestroy() { KillTimer(EVENT_TIMER_ID); }

void CEventView::OnSettings() {
    CEventSettingsDlg dialog(this);
    dialog.AutoLogSave = GetDocument()->AutoLogSave;
    dialog.PollInterval = EventPollInterval;
    if (dialog.DoModal() != IDOK) return;
    // No poll is made here, so a changed flag affects the list only from the next poll on.
    GetDocument()->AutoLogSave = dialog.AutoLogSave;
    // Changing 20 to 0 only stops the timer, 0 to 5 only starts one of 5000 ms, and 20 to 5 does
    // both.
    if (EventPollInterval != 0) KillTimer(EVENT_TIMER_ID);
    if (dialog.PollInterval != 0) SetTimer(EVENT_TIMER_ID, UINT(dialog.PollInterval) * 1000u);
    EventPollInterval = dialog.PollInterval;
}

}  // namespace guiconsole
