/*
 * Draws the nodes of the configuration views and carries out their drag, scrolling and refresh.
 * Node rectangles are in logical coordinates, so the selection frame and the drag's start
 * rectangle take off the scroll position first. The timer and the focus refresh both go through
 * RescanSelectedController, and both leave it out while `busy` is nonzero.
 */
#include "guiconsole/shared/config_view_support.h"

#include <algorithm>
#include <string>

#include "guiconsole/shared/config_rescan.h"
#include "platform/gui/rect_tracker.h"
#include "platform/gui/resources.h"
#include "platform/gui/win_app.h"

namespace guiconsole {

bool DrawNode(CDC& dc, CDC& memory, const NodeDrawing& node, bool selected, CPoint scroll, int lineHeight) {
    CBitmap bitmap;
    // Loaded before anything is drawn, so a false return leaves both contexts as they were.
    if (!bitmap.LoadBitmap(node.bitmapId)) return false;
    CBitmap* previous = memory.SelectObject(&bitmap);
    dc.BitBlt(node.iconRect.left, node.iconRect.top, 32, 32, &memory, 0, 0, SRCCOPY);
    for (const LineSegment& segment : node.connector) {
        dc.MoveTo(segment.from.x, segment.from.y);
        dc.LineTo(segment.to.x, segment.to.y);
    }
    if (selected) {
        CRect device = node.iconRect;
        // With the icon at x = 300 and a scroll of 100, the frame is drawn at 200.
        device.OffsetRect(-scroll.x, -scroll.y);
        CRectTracker(device, CRectTracker::dottedLine).Draw(&dc);
    }
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int x = (node.iconRect.left + node.iconRect.right) / 2;
    // One extra pixel separates the lines: at a line height of 16 they start 1, 18 and 35 below
    // the icon.
    for (size_t i = 0; i < node.lines.size(); ++i)
        dc.TextOut(x, node.iconRect.bottom + int(i) * lineHeight + int(i) + 1, node.lines[i]);
    // The local bitmap is destroyed on return, and GDI cannot delete one that is still selected.
    memory.SelectObject(previous);
    return true;
}

DROPEFFECT StartNodeDrag(const CScrollView& view, const CRect& iconRect, const DropData& record) {
    COleDataSource source;
    source.CacheData(RegisterClipboardFormat(kDropDataFormat), EncodeDropData(record));
    const CPoint scroll = view.GetDeviceScrollPosition();
    const CPoint topLeft = view.ClientToScreen({iconRect.left - scroll.x, iconRect.top - scroll.y});
    const CRect start{topLeft.x, topLeft.y, topLeft.x + iconRect.Width(), topLeft.y + iconRect.Height()};
    return source.DoDragDrop(DROPEFFECT_LINK, &start);
}

void ScrollNodeIntoView(CScrollView& view, const CRect& iconRect) {
    // At the origin, logical and client coordinates agree, so the corner can be tested without an
    // offset.
    view.ScrollToPosition({0, 0});
    if (!view.GetClientRect().PtInRect({iconRect.right, iconRect.bottom}))
        view.ScrollToPosition({iconRect.left, iconRect.top});
}

void RefreshOnTimer(uint8_t busy) {
    if (busy) return;
    CWaitCursor wait;
    RescanSelectedController(true);
}

// Seconds to milliseconds: 0 gives 5000 and 1000 gives 600000. Clamping comes before the cast, so
// a negative time cannot become a huge unsigned one.
UINT RefreshPeriodMs(int32_t refreshTime) { return UINT(std::clamp<int32_t>(refreshTime, 5, 600)) * 1000u; }

void RefreshOnFocusGain(CWnd& view, UINT timerId, uint8_t busy, BOOL on, BOOL onFocus, int32_t time) {
    if (!busy && onFocus) {
        CWaitCursor wait;
        RescanSelectedController(false);
    }
    // Done even while busy: only the rescan is held back. With `on` clear the timer stays stopped.
    view.KillTimer(timerId);
    if (on) view.SetTimer(timerId, RefreshPeriodMs(time));
}

int ConfigurationPopupIndex(UINT menuId) {
    const MenuResource* menu = resources::Menu(menuId);
    if (!menu) return -1;
    for (size_t i = 0; i < menu->items.size(); ++i)
        if (menu->items[i].isPopup && menu->items[i].text && std::string(menu->items[i].text) == "&Configuration")
            return int(i);
    return -1;
}

}  // namespace guiconsole
