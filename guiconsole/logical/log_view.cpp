/*
 * Turns the document's node list into a picture and turns mouse, keyboard and timer input into
 * actions on a node. Input is resolved to an index in m_items by HitTest or by the stored
 * selection, and the node is checked against the controller before a dialog or menu opens. The
 * view keeps no tree of its own: selection, node list and the busy flag live in the document,
 * which calls for a redraw through OnUpdate after a rebuild. The refresh timer is tied to the
 * focus.
 */
#include "guiconsole/logical/log_view.h"

#include <array>
#include <string_view>

#include "guiconsole/logical/log_info_dlgs.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/config_view_support.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/key_state.h"
#include "platform/gui/popup_menu.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr UINT VK_F2 = VK_F1 + 1;
constexpr UINT VK_F5 = VK_F1 + 4;

// RAID-1 drives share the Array Drive submenu with arrays, which is also the result for any other
// kind. The returned value is a position in the pop-up, not a command id.
int SubmenuOf(uint32_t kind) {
    if (kind == ITEM_HOST_DRIVE || kind == ITEM_NEW_HOST_DRIVE) return kHostDriveSubmenu;
    return kind == ITEM_LOGICAL_DRIVE ? kLogDriveSubmenu : kArrayDriveSubmenu;
}

template <class Dialog>
void RunInfo(uint32_t index) {
    Dialog dialog{int32_t(index)};
    dialog.DoModal();
}

}  // namespace

// Font and pen are created once and reused for each paint. A negative font height asks for
// character height without internal leading, and pen width 0 gives a line one pixel wide.
CLogView::CLogView() {
    m_font.CreateFont(-9, 0, false, "Arial");
    m_pen.CreatePen(PS_SOLID, 0, RGB(0x80, 0x80, 0x80));
}

// Null when the view has no document or one of another type. The event handlers test for this;
// OpenNode and ShowPopup rely on their callers having done so.
CLogDoc* CLogView::GetDocument() const { return dynamic_cast<CLogDoc*>(CView::GetDocument()); }

CMDIFrameWnd* CLogView::MainFrame() const { return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()); }

void CLogView::OnUpdate(CView*, intptr_t, void*) {
    // The scroll range has to follow the tree's size, or newly added rows could not be reached.
    if (CLogDoc* doc = GetDocument()) SetScrollSizes({doc->m_treeWidth, doc->m_treeHeight});
    Invalidate();
}

void CLogView::OnDraw(CDC* dc) {
    CLogDoc* doc = GetDocument();
    if (!dc || !doc) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CPen* oldPen = dc->SelectObject(&m_pen);
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    // Measured after the font is selected, as the result depends on it; "Ag" covers both an
    // ascender and a descender.
    const int lineHeight = dc->GetTextExtent("Ag").cy;
    const CPoint scroll = GetDeviceScrollPosition();
    for (size_t i = 0; i < doc->m_items.Count(); ++i) {
        const LogItem& node = doc->m_items[i];
        // These are views into the node's strings, not copies, so they may be used only while the
        // node stays unchanged, here for the one DrawNode call.
        const std::array<std::string_view, 3> lines{node.title, node.name, node.status};
        DrawNode(*dc, memory, {node.bitmapId & 0xFFFF, node.iconRect, node.connector, lines},
                 int32_t(i) == doc->m_selected, scroll, lineHeight);
    }
    // The previous objects go back in before returning, so the device context does not keep the
    // view's font and pen selected.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

// Adds the scroll offset to get from window to tree coordinates: with the view scrolled down by
// 100, a click at y = 30 is tested at y = 130. Only the icon counts, not the text below it.
int32_t CLogView::HitTest(CPoint client) const {
    const CLogDoc* doc = GetDocument();
    if (!doc) return -1;
    const CPoint scroll = GetDeviceScrollPosition();
    const CPoint logical{client.x + scroll.x, client.y + scroll.y};
    for (size_t i = 0; i < doc->m_items.Count(); ++i)
        if (doc->m_items[i].passive == 0 && doc->m_items[i].iconRect.PtInRect(logical)) return int32_t(i);
    return -1;
}

void CLogView::OnMouseMove(UINT, CPoint point) { SetCrossCursor(HitTest(point) >= 0); }

void CLogView::OnLButtonDown(UINT, CPoint point) {
    CLogDoc* doc = GetDocument();
    if (!doc) return;
    BusyFlagScope busy(doc->m_busy);
    const int32_t hit = HitTest(point);
    // A click beside the icons keeps the current selection.
    if (hit < 0) return;
    doc->m_selected = hit;
    Invalidate();
    // Copied, because the document may rebuild m_items while the drag is running.
    const LogItem node = doc->m_items[size_t(hit)];
    StartNodeDrag(*this, node.iconRect, {node.kind, node.index});
}

// Needs a valid index and a document. The node is copied because the modal dialogs let messages
// through, and a rebuild could replace the list meanwhile.
void CLogView::OpenNode(int32_t index) {
    CLogDoc* doc = GetDocument();
    doc->m_selected = index;
    const LogItem node = doc->m_items[size_t(index)];
    // A rescan elsewhere may have replaced the arrays the node points into.
    if (!doc->CheckNode(node)) return;
    switch (node.kind) {
        case ITEM_LOGICAL_DRIVE: RunInfo<CLogDriveInfoDlg>(node.index); break;
        case ITEM_RAID1_DRIVE: RunInfo<CRaid1DriveInfoDlg>(node.index); break;
        case ITEM_ARRAY_DRIVE: RunInfo<CArrayDriveInfoDlg>(node.index); break;
        case ITEM_HOST_DRIVE: RunInfo<CHostDriveInfoDlg>(node.index); break;
        // Create New, as its menu command (its handler is the document's).
        case ITEM_NEW_HOST_DRIVE: doc->OnCmdMsg(ID_HOST_DRIVE_CREATE, CmdCode::Command, nullptr); break;
        default: break;
    }
}

void CLogView::OnLButtonDblClk(UINT, CPoint point) {
    CLogDoc* doc = GetDocument();
    if (!doc) return;
    BusyFlagScope busy(doc->m_busy);
    const int32_t hit = HitTest(point);
    if (hit >= 0) OpenNode(hit);
}

// Selects the node before showing the menu, so the highlight on screen agrees with what the
// commands will act on. Needs a valid index and a document.
void CLogView::ShowPopup(int32_t index, CPoint client) {
    CLogDoc* doc = GetDocument();
    doc->m_selected = index;
    Invalidate();
    const LogItem node = doc->m_items[size_t(index)];
    // The commands act on the selected node: a stale one offers no menu.
    if (!doc->CheckNode(node)) return;
    if (CMDIFrameWnd* frame = MainFrame())
        TrackPopupMenu(IDR_LOGTYPE, ConfigurationPopupIndex(IDR_LOGTYPE), SubmenuOf(node.kind), ClientToScreen(client),
                       *frame);
}

void CLogView::OnRButtonDown(UINT, CPoint point) {
    CLogDoc* doc = GetDocument();
    if (!doc) return;
    BusyFlagScope busy(doc->m_busy);
    // The popup's states are read from the controller: one that was lost is opened anew first
    // (the nodes rebuilt with it), and one that stays away offers no popup.
    if (ConfirmSelectedControllerAccess() == AccessCheck::Away) return;
    // Done only after the access check, since a rebuild there can change the indexes.
    const int32_t hit = HitTest(point);
    if (hit >= 0) ShowPopup(hit, point);
}

// Moves to the next node that is not passive, wrapping at the end: with five nodes and index 4
// selected, start is 5 and the first candidate is 5 % 5 = 0. Without a selection it starts at 0.
// An empty tree skips the loop, so there is no division by zero.
void CLogView::SelectNext() {
    CLogDoc* doc = GetDocument();
    const size_t n = doc->m_items.Count();
    const size_t start = doc->m_items.InRange(doc->m_selected) ? size_t(doc->m_selected) + 1 : 0;
    for (size_t step = 0; step < n; ++step) {
        const size_t i = (start + step) % n;
        if (doc->m_items[i].passive) continue;
        doc->m_selected = int32_t(i);
        ScrollNodeIntoView(*this, doc->m_items[i].iconRect);
        Invalidate();
        return;
    }
}

void CLogView::OnKeyDown(UINT nChar, UINT, UINT) {
    CLogDoc* doc = GetDocument();
    if (!doc) return;
    if (nChar == VK_TAB) {
        SelectNext();
    } else if (nChar == VK_RETURN) {
        if (const LogItem* node = doc->SelectedNode()) {
            BusyFlagScope busy(doc->m_busy);
            const CPoint scroll = GetDeviceScrollPosition();
            // Goes through HitTest to get the index back from the node, as OpenNode takes an
            // index. The scroll offset subtracted here is added again there, so this works for a
            // node scrolled out of sight too.
            const int32_t hit = HitTest({node->iconRect.left - scroll.x, node->iconRect.top - scroll.y});
            if (hit >= 0) OpenNode(hit);
        }
    } else if (nChar == VK_F5) {
        RescanSelectedController(true);
    } else if (nChar == VK_F2 && GetKeyState(VK_CONTROL) < 0) {
        const LogItem* node = doc->SelectedNode();
        if (node && node->kind == ITEM_ARRAY_DRIVE && doc->CheckNode(*node)) doc->OnPatchArrayState();
    }
    doc->m_busy = 0;
}

void CLogView::OnTimer(UINT) {
    if (auto* doc = GetDocument()) RefreshOnTimer(doc->m_busy);
}

void CLogView::OnSetFocus(CWnd*) {
    if (auto* doc = GetDocument())
        RefreshOnFocusGain(*this, LOG_REFRESH_TIMER_ID, doc->m_busy, doc->m_refreshOn, doc->m_refreshOnFocus,
                           doc->m_refreshTime);
}

// Uses the same timer id as OnSetFocus, so a view without the focus no longer refreshes.
void CLogView::OnKillFocus(CWnd*) { KillTimer(LOG_REFRESH_TIMER_ID); }

}  // namespace guiconsole
