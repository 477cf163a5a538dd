/*
 * Draws the document's items as icons with connector lines and text, and turns mouse, keyboard,
 * focus and timer events into selection, drags, dialogs, menus and rescans. Mouse handlers find
 * the item under a client point through HitTest, and a press stores its index in m_selected. The
 * mouse button and key handlers hold a BusyScope while they work, also while a drag or modal
 * dialog runs, and OnTimer and OnSetFocus skip their rescan while that flag is set. Item
 * rectangles are in logical coordinates, so the scroll position links them to client points.
 */
#include "guiconsole/phys_view.h"

#include <algorithm>

#include "guiconsole/app_globals.h"
#include "guiconsole/channel_dlgs.h"
#include "guiconsole/enclosure_status_dlg.h"
#include "guiconsole/library_error.h"
#include "guiconsole/phys_drive_dlgs.h"
#include "guiconsole/resource_ids.h"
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

constexpr UINT VK_F5 = VK_F1 + 4;
constexpr UINT VK_F7 = VK_F1 + 6;
constexpr UINT VK_F9 = VK_F1 + 8;

constexpr CSize kTextRoom{60, 40};

// GetKeyState sets the high bit of its short result for a key that is down, which makes the value
// negative.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

// Position of the "&Configuration" pop-up in the window's menu bar.
int ConfigurationPopupIndex() {
    const MenuResource* menu = resources::Menu(IDR_PHYSTYPE);
    if (!menu) return -1;
    for (size_t i = 0; i < menu->items.size(); ++i)
        if (menu->items[i].isPopup && menu->items[i].text && std::string(menu->items[i].text) == "&Configuration")
            return int(i);
    return -1;
}

}  // namespace

UINT RefreshPeriodMs(int32_t refreshTime) {
    // Clamps to 5 to 600 seconds before converting: 2 gives 5000 ms, 30 gives 30000 ms, and zero
    // or negative values also give 5000 ms.
    return UINT(std::clamp<int32_t>(refreshTime, 5, 600)) * 1000u;
}

std::vector<uint8_t> DropDataBytes(const PhysItem& item) {
    return EncodeDropData({item.kind, uint32_t(item.index)});
}

CPhysView::CPhysView() {
    m_font.CreateFont(-9, 0, false, "Arial");
    m_pen.CreatePen(PS_SOLID, 0, RGB(0x80, 0x80, 0x80));
}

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
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(item.bitmapId)) return;  // no picture: the item is left out
    CBitmap* previous = memory.SelectObject(&bitmap);
    dc.BitBlt(item.iconRect.left, item.iconRect.top, 32, 32, &memory, 0, 0, SRCCOPY);
    for (const LineSegment& segment : item.connector) {
        dc.MoveTo(segment.from.x, segment.from.y);
        dc.LineTo(segment.to.x, segment.to.y);
    }
    if (selected) {
        // The tracker gets device coordinates while the icon and connectors are drawn in logical
        // ones, so the scroll offset comes off here: an icon at x 100 scrolled by 30 is framed at
        // 70.
        const CPoint scroll = GetDeviceScrollPosition();
        CRect device = item.iconRect;
        device.OffsetRect(-scroll.x, -scroll.y);
        CRectTracker(device, CRectTracker::dottedLine).Draw(&dc);
    }
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int x = (item.iconRect.left + item.iconRect.right) / 2;
    // Lines sit one pixel apart, starting one pixel under the icon: with a lineHeight of 12 they
    // begin 1, 14 and 27 pixels below its bottom edge.
    for (size_t i = 0; i < item.lines.size(); ++i)
        dc.TextOut(x, item.iconRect.bottom + int(i) * lineHeight + int(i) + 1, item.lines[i]);
    // The memory DC is shared by all items and outlives this bitmap, so the bitmap must be
    // deselected before its destructor runs.
    memory.SelectObject(previous);
}

void CPhysView::OnDraw(CDC* dc) {
    CPhysDoc* doc = GetDocument();
    if (!dc || !doc) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CPen* oldPen = dc->SelectObject(&m_pen);
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&m_font);
    // Measured after the font is selected, since the extent depends on the DC's current font.
    const int lineHeight = dc->GetTextExtent("Ag").cy;
    for (size_t i = 0; i < doc->m_items.Count(); ++i)
        DrawItem(*dc, memory, doc->m_items[i], int32_t(i) == doc->m_selected, lineHeight);
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

// Adds the scroll position to reach logical coordinates: client x 20 scrolled by 30 tests x 50.
// The first item whose icon contains the point wins; text and connectors don't count, and -1 means
// no hit.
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
    // Taken by value so that a layout rebuild during the drag can't pull the item away.
    const PhysItem item = doc->m_items[size_t(hit)];
    COleDataSource source;
    source.CacheData(RegisterClipboardFormat(kDropDataFormat), DropDataBytes(item));
    const CPoint scroll = GetDeviceScrollPosition();
    const CPoint topLeft = ClientToScreen({item.iconRect.left - scroll.x, item.iconRect.top - scroll.y});
    // The start rectangle is the icon in screen coordinates; the drag begins once the mouse leaves
    // it, so a plain click only selects.
    const CRect start{topLeft.x, topLeft.y, topLeft.x + item.iconRect.Width(), topLeft.y + item.iconRect.Height()};
    source.DoDragDrop(DROPEFFECT_LINK, &start);
}

// The index must be in range, which callers ensure through HitTest or InRange.
void CPhysView::OpenItem(int32_t index) {
    CPhysDoc* doc = GetDocument();
    doc->m_selected = index;
    // A copy, because CheckItem may rebuild the layout and so replace the array a reference would
    // point into.
    const PhysItem item = doc->m_items[size_t(index)];
    // A rescan elsewhere may have rebuilt the arrays the item points into.
    if (!doc->CheckItem(item)) return;
    if (item.kind == ITEM_CHANNEL) {
        CChannelInfoDlg dialog(item.index);
        dialog.DoModal();
    } else if (item.kind == ITEM_DEVICE) {
        CPhysDriveInfoDlg dialog(item.index);
        dialog.DoModal();
    } else if (item.kind == ITEM_ENCLOSURE) {
        CEnclosureStatusDlg dialog(item.index);
        dialog.DoModal();
    }
    // The controller's information dialog and cluster targets open nothing here.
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
    doc->m_selected = index;
    Invalidate();
    const uint32_t kind = doc->m_items[size_t(index)].kind;
    // Picks the submenu inside the Configuration pop-up: 0 for the controller, 1 for channels and
    // enclosures, 2 for every other kind.
    const int sub = kind == ITEM_CONTROLLER ? 0 : (kind == ITEM_CHANNEL || kind == ITEM_ENCLOSURE) ? 1 : 2;
    if (CMDIFrameWnd* frame = MainFrame())
        TrackPopupMenu(IDR_PHYSTYPE, ConfigurationPopupIndex(), sub, ClientToScreen(client), *frame);
}

void CPhysView::OnRButtonDown(UINT, CPoint point) {
    CPhysDoc* doc = GetDocument();
    if (!doc) return;
    BusyScope busy(*doc);
    const int32_t hit = HitTest(point);
    if (hit >= 0) ShowPopup(hit, point);
}

void CPhysView::SelectNext() {
    CPhysDoc* doc = GetDocument();
    if (doc->m_items.Empty()) return;
    // Wraps to the first item: with 4 items, 3 goes to 0. No selection (-1) also goes to 0.
    doc->m_selected = doc->m_items.InRange(doc->m_selected + 1) ? doc->m_selected + 1 : 0;
    // At scroll position zero, logical and client coordinates coincide, so the icon's corner can
    // be compared directly with the client rectangle below. Only an icon that doesn't fit there
    // causes a second scroll.
    ScrollToPosition({0, 0});
    const CRect& icon = doc->m_items[size_t(doc->m_selected)].iconRect;
    if (!GetClientRect().PtInRect({icon.right, icon.bottom})) ScrollToPosition({icon.left, icon.top});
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
    // Here on still holds the state read before the change, so true means the alarm has just been
    // switched off.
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
        // The range check covers both no selection (-1) and an index left over from a longer
        // layout.
        if (doc->m_items.InRange(doc->m_selected)) OpenItem(doc->m_selected);
    } else if (nChar == VK_F5) {
        RescanSelectedController(true);
    } else if (nChar == VK_F7 && control) {
        ToggleAlarm();
    } else if (nChar == VK_F9 && control && KeyDown(VK_LSHIFT) && DebugSwitch == 1) {
        doc->OnLowLevelIo();
    }
}

void CPhysView::OnTimer(UINT) {
    CPhysDoc* doc = GetDocument();
    // A tick that arrives during a user action is dropped, not queued; the next one comes a full
    // period later.
    if (!doc || doc->m_busy) return;
    CWaitCursor wait;
    RescanSelectedController(true);
}

void CPhysView::OnSetFocus(CWnd*) {
    CPhysDoc* doc = GetDocument();
    if (!doc) return;
    if (!doc->m_busy && doc->m_refreshOnFocus) {
        CWaitCursor wait;
        RescanSelectedController(false);
    }
    // Restarting the timer on each focus gain applies the current m_refreshTime and m_refreshOn.
    // As OnKillFocus stops it, periodic rescans run only while the view has the focus.
    KillTimer(PHYS_REFRESH_TIMER_ID);
    if (doc->m_refreshOn) SetTimer(PHYS_REFRESH_TIMER_ID, RefreshPeriodMs(doc->m_refreshTime));
}

void CPhysView::OnKillFocus(CWnd*) { KillTimer(PHYS_REFRESH_TIMER_ID); }

}  // namespace guiconsole
