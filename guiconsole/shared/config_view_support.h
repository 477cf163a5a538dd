#pragma once
// What the physical and the logical configuration views share: drawing one node (picture,
// connector lines, selection frame, centred text lines), the node drag towards the
// statistics chart, scrolling a node into view and the position of the menu's Configuration
// pop-up.

#include <cstdint>
#include <span>
#include <string_view>

#include "guiconsole/shared/drop_data.h"
#include "guiconsole/shared/line_segment.h"
#include "platform/gui/dc.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/view.h"

namespace guiconsole {

struct NodeDrawing {
    UINT bitmapId = 0;
    CRect iconRect;
    std::span<const LineSegment> connector;
    std::span<const std::string_view> lines;  // centred under the icon, one line height apart
};

// Draws the node on `dc` through the memory context; false (nothing drawn) when its picture
// cannot be loaded. `scroll` is the view's device scroll position (the frame is drawn in
// device coordinates).
bool DrawNode(CDC& dc, CDC& memory, const NodeDrawing& node, bool selected, CPoint scroll, int lineHeight);

// Offers the node's DropData record for a link drag that starts once the mouse leaves the
// icon (in logical coordinates of the view).
DROPEFFECT StartNodeDrag(const CScrollView& view, const CRect& iconRect, const DropData& record);

// Scrolls to the origin, then so that the icon's top-left corner is the view's when its
// bottom-right corner is not visible there.
void ScrollNodeIntoView(CScrollView& view, const CRect& iconRect);

// The timer's refresh: unless an action runs, the selected controller is rescanned (a failure
// reported) and every configuration document rebuilt, under the wait cursor.
void RefreshOnTimer(uint8_t busy);
// The timer period of a stored refresh time: clamped to the dialog's range, so that an
// edited profile neither fires without pause nor overflows the milliseconds.
UINT RefreshPeriodMs(int32_t refreshTime);
// On focus gain: unless an action runs, the same refresh without a report when `onFocus` is
// set; then the view's timer restarts, when `on` is set, with the period held to the dialog's
// range.
void RefreshOnFocusGain(CWnd& view, UINT timerId, uint8_t busy, BOOL on, BOOL onFocus, int32_t time);

// Position of the "&Configuration" pop-up in the menu bar of a menu resource; -1 for none.
int ConfigurationPopupIndex(UINT menuId);

}  // namespace guiconsole
