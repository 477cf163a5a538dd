/*
 * Draws the document's icon map and turns mouse and keyboard input into changes of the global
 * selection. Input is resolved to an item index and passed to ActOn, which closes the dependent
 * windows, runs the action for the item's kind, then rebuilds the map and updates the views. Items
 * hold list indexes, not pointers, so labels and actions look the object up again in the current
 * lists. The selection narrows from transport to host to controller, and a pointer into a list has
 * to be cleared before a call that rebuilds that list.
 */
#include "guiconsole/selection/contr_view.h"

#include "guiconsole/selection/contr_doc.h"
#include "guiconsole/selection/sockets_dlg.h"
#include "guiconsole/shared/access_control_dlg.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/resource_ids.h"
#include "model/access_lost.h"
#include "platform/gui/cursor.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/message_box.h"
#include "platform/gui/rect_tracker.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr COLORREF kConnector = RGB(128, 128, 128);
constexpr COLORREF kLabelBackground = RGB(255, 255, 255);  // the view's own background

// The windows that work on the selection; they are reopened by the user on the new one.
void CloseDependentWindows() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (const auto& t : app->Templates()) {
        const UINT id = t->GetResourceId();
        if (id == IDR_PHYSTYPE || id == IDR_LOGTYPE || id == IDR_STATTYPE || id == IDR_EVENTTYPE)
            t->CloseAllDocuments(false);
    }
}

template <typename List>
bool InList(const List& list, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

}  // namespace

// Hosts and controllers are looked up through the current selection, not the one the map was built
// from. A result therefore also proves that the index can be used on that list now, which ActOn
// relies on.
std::optional<std::string> ContrItemLabel(const ContrItem& item) {
    switch (item.kind) {
        case CONTR_TRANSPORT:
            if (!InList(AppSession.transports, item.index)) return std::nullopt;
            return std::string(AppSession.transports[size_t(item.index)].Name());
        case CONTR_HOST:
            if (!SelectedTransport || !InList(SelectedTransport->hosts, item.index)) return std::nullopt;
            return std::string(SelectedTransport->hosts[size_t(item.index)].Name());
        case CONTR_CONTROLLER:
            if (!SelectedHost || !InList(SelectedHost->controllers, item.index)) return std::nullopt;
            return std::string(SelectedHost->controllers[size_t(item.index)].info.nameText());
        default: return std::nullopt;
    }
}

CContrView::CContrView() {
    labelFont_.CreateFont(-9, FW_NORMAL, false, "Arial");
    connectorPen_.CreatePen(PS_SOLID, 1, kConnector);
}

CContrDoc* CContrView::GetDocument() const { return dynamic_cast<CContrDoc*>(CView::GetDocument()); }

void CContrView::OnUpdate(CView* sender, intptr_t hint, void* hintObject) {
    // Set again at each update, because the map's height changes with the selection.
    if (CContrDoc* doc = GetDocument()) SetScrollSizes({doc->Width, doc->Height});
    CScrollView::OnUpdate(sender, hint, hintObject);
}

void CContrView::OnDraw(CDC* dc) {
    const CContrDoc* doc = GetDocument();
    if (!doc) return;
    // The previous font, pen and text settings are put back at the end, so the DC is not left
    // using members of this view.
    CFont* oldFont = dc->SelectObject(&labelFont_);
    CPen* oldPen = dc->SelectObject(&connectorPen_);
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
    for (size_t i = 0; i < doc->Items.size(); ++i) DrawItem(dc, doc->Items[i], doc->FocusItem == int(i));
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
}

void CContrView::DrawItem(CDC* dc, const ContrItem& item, bool focus) const {
    // An item whose object is gone (its list changed since the map was built) is not drawn.
    const std::optional<std::string> label = ContrItemLabel(item);
    // Declared before the memory DC, so it is destroyed after it and is not deleted while still
    // selected there. A picture that fails to load drops the label and connectors as well.
    CBitmap picture;
    if (!label || !picture.LoadBitmap(UINT(item.bitmap))) return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    memory.SelectObject(&picture);
    dc->BitBlt(item.icon.left, item.icon.top, item.icon.Width(), item.icon.Height(), &memory, 0, 0, SRCCOPY);
    for (const ContrSegment& s : item.segments) {
        // All zeros marks a slot the layout did not use.
        if (s.IsEmpty()) continue;
        dc->MoveTo(s.x1, s.y1);
        dc->LineTo(s.x2, s.y2);
    }
    if (focus || item.current) {
        // Trackers draw in device coordinates.
        CRect device = item.icon;
        // With the view scrolled down by 50, an icon whose top is at 107 gets its frame at 57.
        const CPoint scroll = GetDeviceScrollPosition();
        device.OffsetRect(-scroll.x, -scroll.y);
        UINT style = 0;
        if (focus) style |= CRectTracker::dottedLine;
        if (item.current) style |= CRectTracker::hatchedBorder;
        CRectTracker(device, style).Draw(dc);
    }
    if (item.current) {
        // The hatched band reaches into the top of the label, which starts one pixel below
        // the icon: the label's own box is cleared to the window's white to stay readable.
        const int oldMode = dc->SetBkMode(OPAQUE);
        const COLORREF oldBack = dc->SetBkColor(kLabelBackground);
        dc->TextOut((item.icon.left + item.icon.right) / 2, item.icon.bottom + 1, *label);
        dc->SetBkColor(oldBack);
        dc->SetBkMode(oldMode);
        return;
    }
    dc->TextOut((item.icon.left + item.icon.right) / 2, item.icon.bottom + 1, *label);
}

// Serves both the double click and the cursor, so the cross shows just where a double click would
// act. Unreachable hosts are passed over.
int CContrView::ItemAt(CPoint logical) const {
    const CContrDoc* doc = GetDocument();
    if (!doc) return -1;
    for (size_t i = 0; i < doc->Items.size(); ++i)
        if (doc->Items[i].unreachable == 0 && doc->Items[i].icon.PtInRect(logical)) return int(i);
    return -1;
}

void CContrView::OnLButtonDblClk(UINT flags, CPoint point) {
    (void)flags;
    // The mouse position is relative to the window, the icons to the whole map; adding the scroll
    // offset converts one to the other.
    const CPoint scroll = GetDeviceScrollPosition();
    const int item = ItemAt({point.x + scroll.x, point.y + scroll.y});
    if (item >= 0) ActOn(item);
}

// Tab stops at unreachable hosts too, but Enter ignores them. Handled keys still go on to the base
// class.
void CContrView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CContrDoc* doc = GetDocument();
    if (doc && nChar == VK_TAB && !doc->Items.empty()) {
        // From -1 this gives 0, and it wraps at the end: with four items, 3 is followed by 0.
        doc->FocusItem = doc->FocusItem + 1 >= int(doc->Items.size()) ? 0 : doc->FocusItem + 1;
        Invalidate();
    } else if (doc && nChar == VK_RETURN && doc->FocusItem >= 0 && doc->FocusItem < int(doc->Items.size()) &&
               doc->Items[size_t(doc->FocusItem)].unreachable == 0) {
        ActOn(doc->FocusItem);
    }
    CScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CContrView::OnMouseMove(UINT flags, CPoint point) {
    const CPoint scroll = GetDeviceScrollPosition();
    SetWindowCursor(*this,
                    ItemAt({point.x + scroll.x, point.y + scroll.y}) >= 0 ? CursorShape::Cross : CursorShape::Arrow);
    CScrollView::OnMouseMove(flags, point);
}

void CContrView::ActOn(int itemIndex) {
    CContrDoc* doc = GetDocument();
    if (!doc || itemIndex < 0 || itemIndex >= int(doc->Items.size())) return;
    // A copy, because an action may rebuild the map and so replace the vector the item lives in.
    const ContrItem item = doc->Items[size_t(itemIndex)];
    doc->FocusItem = itemIndex;
    // Done ahead of the action, so these windows are closed before the lists change; they close
    // even if a dialog is then cancelled.
    CloseDependentWindows();
    // Having a label means that the index lies within its list and that the parent is selected, so
    // the actions can index without checks of their own.
    if (ContrItemLabel(item)) {
        switch (item.kind) {
            case CONTR_TRANSPORT: ActOnTransport(size_t(item.index)); break;
            case CONTR_HOST: ActOnHost(size_t(item.index)); break;
            case CONTR_CONTROLLER: ActOnController(size_t(item.index)); break;
            default: break;
        }
    }
    // Needed for the actions that return early, such as a successful rescan. It also resets the
    // focus set above, so the next Tab starts at the first item.
    doc->BuildMap();
    doc->UpdateAllViews(nullptr);
}

// Each action clears the selections that point into a list before the call that rebuilds
// it, and rebuilds the map before a message box, behind which the window may repaint.
void CContrView::ActOnTransport(size_t index) {
    model::CTransport& t = AppSession.transports[index];
    // No value asks for all hosts. Over TCP/IP the typed text is passed on, even when it is empty.
    std::optional<std::string> address;
    if (t.Name().starts_with("Sockets")) {
        CSocketsDlg dialog(this);
        if (dialog.DoModal() != IDOK) return;
        if (dialog.Protocol == SOCKETS_TCPIP) address = dialog.Address;
    }
    // Both are cleared even if they belong to another transport, since a selected host must lie in
    // the selected transport's list.
    SelectedController = nullptr;
    SelectedHost = nullptr;
    SelectedTransport = &t;
    {
        // The inner scope ends the wait cursor before a message box can open.
        CWaitCursor wait;
        if (address) static_cast<void>(t.ListHosts(*address));  // a failed list leaves the map without hosts
        else static_cast<void>(t.ListHosts());                  // a failed list leaves the map without hosts
    }
    GetDocument()->BuildMap();
    GetDocument()->UpdateAllViews(nullptr);
    if (t.hosts.empty()) AfxMessageBox("No Server found!", MB_OK);
}

void CContrView::ActOnHost(size_t index) {
    model::CHost& h = SelectedTransport->hosts[index];
    model::CHost* remembered = SelectedHost;
    // The dialog is given only its parent, not the host, so the choice is made before it opens and
    // taken back on cancel or refusal.
    SelectedHost = &h;
    if (h.info.loginRequired) {
        CAccessControlDlg dialog(this);
        if (dialog.DoModal() != IDOK) {
            SelectedHost = remembered;
            return;
        }
        // Connecting rebuilds h's controllers, which the selected controller may be one of.
        if (remembered == &h) SelectedController = nullptr;
        bool loggedIn = false;
        {
            CWaitCursor wait;
            loggedIn = h.Login(dialog.UserName, dialog.Password);
        }
        if (!loggedIn) {
            // If another host was selected, it returns with its controller untouched, so the pair
            // still matches. If it was h itself, its controller has already been cleared.
            SelectedHost = remembered;
            GetDocument()->BuildMap();
            GetDocument()->UpdateAllViews(nullptr);
            AfxMessageBox("Access denied!", MB_OK);
            return;
        }
    } else {
        // There is no way back on this path: after a failed connect the new host stays selected.
        SelectedController = nullptr;
        CWaitCursor wait;
        static_cast<void>(h.ConnectNoLogin());  // a failed connect leaves no controller, which is said below
    }
    // After a successful login this drops a controller that belongs to the previously selected
    // host.
    SelectedController = nullptr;
    GetDocument()->BuildMap();
    GetDocument()->UpdateAllViews(nullptr);
    if (h.controllers.empty()) AfxMessageBox("No Controller found!", MB_OK);
}

void CContrView::ActOnController(size_t index) {
    model::CController& c = SelectedHost->controllers[index];
    {
        CWaitCursor wait;
        // On success the map is not rebuilt here; ActOn does it after the return.
        if (c.Rescan()) {
            SelectedController = &c;
            return;
        }
    }
    // Other failures end here and leave the selection as it was.
    if (!model::AccessLost(c.status)) return;
    // The controller left and came back, or the server stopped and runs again: access is
    // opened anew (a remote machine asks for the login again), and the controller chosen
    // once more among those found.
    model::CHost& h = *SelectedHost;
    // The login or connect below rebuilds the list that c refers to, so from here on the
    // controller is reached by its index alone. A cancelled login returns with none selected.
    SelectedController = nullptr;
    bool reopened = false;
    if (h.info.loginRequired) {
        CAccessControlDlg dialog(this);
        if (dialog.DoModal() != IDOK) return;
        CWaitCursor wait;
        reopened = h.Login(dialog.UserName, dialog.Password);
    } else {
        CWaitCursor wait;
        reopened = h.ConnectNoLogin();
    }
    // The new list may be shorter than the old one, so the index is checked again.
    if (reopened && index < h.controllers.size()) {
        CWaitCursor wait;
        if (h.controllers[index].Rescan()) SelectedController = &h.controllers[index];
    }
    GetDocument()->BuildMap();
    GetDocument()->UpdateAllViews(nullptr);
    // The controller's own status is reported if its index still exists, otherwise the host's. As
    // with the other messages, the map is up to date by then.
    if (!SelectedController) ReportLibraryError(index < h.controllers.size() ? h.controllers[index].status : h.status);
}

}  // namespace guiconsole
