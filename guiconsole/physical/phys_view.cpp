/*
 * Turns mouse, keyboard, timer and focus events into actions on the items of the document. The
 * view owns only a font and a pen; items, selection, tree size and refresh settings are all kept
 * in CPhysDoc. A mouse position goes through HitTest to become an item index, which then feeds the
 * drag, OpenItem or ShowPopup, while keys start from the current selection. Click and key handlers
 * hold a BusyScope on the document for their whole run, and the timer and focus refreshes are
 * given its m_busy.
 */
#include "guiconsole/physical/phys_view.h"

#include <array>
#include <string_view>

#include "guiconsole/physical/channel_dlgs.h"
#include "guiconsole/physical/ctrl_info_dlg.h"
#include "guiconsole/physical/enclosure_status_dlg.h"
#include "guiconsole/physical/phys_drive_dlgs.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/config_view_support.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/resource_ids.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/key_state.h"
#include "platform/gui/message_box.h"
#include "platform/gui/popup_menu.h"
#include "platform/gui/rect_tracker.h"
#include "platform/gui/resources.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

// Function key codes are consecutive in Windows, so Fn is VK_F1 + (n - 1): with VK_F1 at 0x70, F5
// is 0x74.
constexpr UINT VK_F5 = VK_F1 + 4;
constexpr UINT VK_F7 = VK_F1 + 6;
constexpr UINT VK_F9 = VK_F1 + 8;

constexpr CSize kTextRoom{60, 40};

// GetKeyState sets the high bit of its signed result while the key is held, which makes it
// negative. The low bit is only the toggle state, so a test for non-zero would not do.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

}  // namespace

std::vector<uint8_t> DropDataBytes(const PhysItem& item) { return EncodeDropData({item.kind, uint32_t(item.index)}); }

CPhysView::CPhysView() {
    // In GDI a negative height asks for the height of the characters themselves rather than of the
    // whole cell, and the pen width 0 below means one pixel at any scale.
    m_font.CreateFont(-9, 0, false, "Arial");
    m_pen.CreatePen(PS_SOLID, 0, RGB(0x80, 0x80, 0x80));
}

// Gives null when no document is attached or it is of another type, which is why the event
// handlers test the result first.
CPhysDoc* CPhysView::GetDocument() const { return dynamic_cast<CPhysDoc*>(CView::GetDocument()); }

CMDIFrameWnd* CPhysView::MainFrame() const { return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()); }

void CPhysView::OnUpdate(CView*, intptr_t, void*) {
    // The drawing surface ends at the scroll size: leave room for the text lines under the
    // last row and for text wider than the last icon's cell.
    if (CPhysDoc* doc = GetDocument())
        SetScrollSizes({doc->m_treeWidth + kTextRoom.cx, doc->m_treeHeight + kTextRoom.cy});
    Invalidate();
}

void CPhysView::DrawItem(CDC& dc, CDC& memory, const PhysItem& item, bool selected, int lineHeight) {
    // The views point into the item's own strings, so the item has to outlive the DrawNode call.
    const std::array<std::string_view, 4> lines{item.lines[0], item.lines[1], item.lines[2], item.lines[3]};
    DrawNode(dc, memory, {item.bitmapId, item.iconRect, item.connector, lines}, selected, GetDeviceScrollPosition(),
             lineHeight);
}

void CPhysView::OnDraw(CDC* dc) {
    CPhysDoc* doc = GetDocument();
    if (!dc || !doc) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CPen* oldPen = dc->SelectObject(&m_pen);
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&m_font);
    // Measured only after the font is selected, since the extent depends on it; "Ag" has both an
    // ascender and a descender.
    const int lineHeight = dc->GetTextExtent("Ag").cy;
    for (size_t i = 0; i < doc->m_items.Count(); ++i)
        DrawItem(*dc, memory, doc->m_items[i], int32_t(i) == doc->m_selected, lineHeight);
    // The pen and font belong to the view, so the previous objects go back into the DC before it
    // is left.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

// Item rectangles are in unscrolled coordinates, so the scroll offset is added first: a click at y
// 50 in a view scrolled down by 200 is tested at y 250. Only icons count, not the text lines, and
// the first match wins.
int32_t CPhysView::HitTest(CPoint client) const {
    const CPhysDoc* doc = GetDocument();
    if (!doc) return -1;
    const CPoint scroll = GetDeviceScrollPosition();
    const CPoint logical{client.x + scroll.x, client.y + scroll.y};
    for (size_t i = 0; i < doc->m_items.Count(); ++i)
        if (doc->m_items[i].iconRect.PtInRect(logical)) return int32_t(i);
    return -1;
}

void CPhysView::OnMouseMove(UINT, CPoint point) { SetCrossCursor(HitTest(point) >= 0); }

void CPhysView::OnLButtonDown(UINT, CPoint point) {
    CPhysDoc* doc = GetDocument();
    if (!doc) return;
    BusyScope busy(*doc);
    const int32_t hit = HitTest(point);
    if (hit < 0) return;
    doc->m_selected = hit;
    Invalidate();
    // A copy, so that the drag keeps its rectangle and index even if the items are rebuilt
    // meanwhile.
    const PhysItem item = doc->m_items[size_t(hit)];
    StartNodeDrag(*this, item.iconRect, {item.kind, uint32_t(item.index)});
}

// The caller must have checked the document and the index: the double click does so through
// HitTest, the Return key through InRange.
void CPhysView::OpenItem(int32_t index) {
    CPhysDoc* doc = GetDocument();
    doc->m_selected = index;
    const PhysItem item = doc->m_items[size_t(index)];
    // A rescan elsewhere may have rebuilt the arrays the item points into.
    if (!doc->CheckItem(item)) return;
    if (item.kind == ITEM_CONTROLLER) {
        CCtrlInfoDlg dialog;
        dialog.DoModal();
    } else if (item.kind == ITEM_CHANNEL) {
        CChannelInfoDlg dialog(item.index);
        dialog.DoModal();
    } else if (item.kind == ITEM_DEVICE) {
        CPhysDriveInfoDlg dialog(item.index);
        dialog.DoModal();
    } else if (item.kind == ITEM_ENCLOSURE) {
        CEnclosureStatusDlg dialog(item.index);
        dialog.DoModal();
    }
    // Cluster targets open nothing here.
}

void CPhysView::OnLButtonDblClk(UINT, CPoint point) {
    CPhysDoc* doc = GetDocument();
    if (!doc) return;
    BusyScope busy(*doc);
    const int32_t hit = HitTest(point);
    if (hit >= 0) OpenItem(hit);
}

void CPhysView::ShowPopup(int32_t index, CPoint client) {
    CPhysDoc* doc = GetDocument();
    // Selected before the menu opens, because the document's update handlers enable the entries
    // according to the selected item.
    doc->m_selected = index;
    Invalidate();
    const uint32_t kind = doc->m_items[size_t(index)].kind;
    // Channels and enclosures share the Processor submenu; devices and cluster targets fall
    // through to Disk.
    const int sub = kind == ITEM_CONTROLLER ? 0 : (kind == ITEM_CHANNEL || kind == ITEM_ENCLOSURE) ? 1 : 2;
    if (CMDIFrameWnd* frame = MainFrame())
        TrackPopupMenu(IDR_PHYSTYPE, ConfigurationPopupIndex(IDR_PHYSTYPE), sub, ClientToScreen(client), *frame);
}

void CPhysView::OnRButtonDown(UINT, CPoint point) {
    CPhysDoc* doc = GetDocument();
    if (!doc) return;
    BusyScope busy(*doc);
    // The popup's states are read from the controller: one that was lost is opened anew first
    // (the nodes rebuilt with it), and one that stays away offers no popup.
    if (ConfirmSelectedControllerAccess() == AccessCheck::Away) return;
    // Hit only after the access check, as an index found earlier could point to a different node
    // once they are rebuilt.
    const int32_t hit = HitTest(point);
    if (hit >= 0) ShowPopup(hit, point);
}

void CPhysView::SelectNext() {
    CPhysDoc* doc = GetDocument();
    if (doc->m_items.Empty()) return;
    // Wraps round at the end: with five items, 4 is followed by 0. A selection of -1 also moves to
    // 0. The empty list has returned above, so index 0 exists.
    doc->m_selected = doc->m_items.InRange(doc->m_selected + 1) ? doc->m_selected + 1 : 0;
    ScrollNodeIntoView(*this, doc->m_items[size_t(doc->m_selected)].iconRect);
    Invalidate();
}

void CPhysView::ToggleAlarm() {
    if (!SelectedController) return;
    bool on = false;
    if (!SelectedController->GetAlarm(on)) {
        ReportLibraryError(SelectedController->status);
        return;
    }
    if (!SelectedController->SetAlarm(!on)) {
        ReportLibraryError(SelectedController->status);
        return;
    }
    // Here `on` still holds the state read before the switch, so true means that the alarm has
    // just been turned off.
    AfxMessageBox(on ? "Audible Alarm disabled" : "Testing Audible Alarm ...", MB_OK);
}

void CPhysView::OnKeyDown(UINT nChar, UINT, UINT) {
    CPhysDoc* doc = GetDocument();
    if (!doc) return;
    BusyScope busy(*doc);
    const bool control = KeyDown(VK_CONTROL);
    if (nChar == VK_TAB) {
        SelectNext();
    } else if (nChar == VK_RETURN) {
        if (doc->m_items.InRange(doc->m_selected)) OpenItem(doc->m_selected);
    } else if (nChar == VK_F5) {
        RescanSelectedController(true);
    } else if (nChar == VK_F7 && control) {
        // F7 and F9 act only together with Ctrl, and F9 also needs the left Shift key and the
        // debug switch.
        ToggleAlarm();
    } else if (nChar == VK_F9 && control && KeyDown(VK_LSHIFT) && DebugSwitch == 1) {
        doc->OnLowLevelIo();
    }
}

void CPhysView::OnTimer(UINT) {
    if (auto* doc = GetDocument()) RefreshOnTimer(doc->m_busy);
}

void CPhysView::OnSetFocus(CWnd*) {
    if (auto* doc = GetDocument())
        RefreshOnFocusGain(*this, PHYS_REFRESH_TIMER_ID, doc->m_busy, doc->m_refreshOn, doc->m_refreshOnFocus,
                           doc->m_refreshTime);
}

// Ends the timer whose id OnSetFocus passes on, so a view without the focus no longer refreshes on
// it.
void CPhysView::OnKillFocus(CWnd*) { KillTimer(PHYS_REFRESH_TIMER_ID); }

}  // namespace guiconsole
