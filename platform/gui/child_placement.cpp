/*
 * Works out child window rectangles by arithmetic on the client area alone: a cascading place for
 * a new window, and a saved place fitted back inside.
 */
#include "platform/gui/child_placement.h"

#include <algorithm>

CRect DefaultChildRect(const CRect& area, size_t openBefore, int step) {
    const int width = std::min(std::max(area.Width() * 2 / 3, 200), std::max(area.Width(), 1));
    const int height = std::min(std::max(area.Height() * 2 / 3, 150), std::max(area.Height(), 1));
    step = std::max(step, 1);
    // The places that keep the whole window inside: at least the corner.
    const size_t places = size_t(std::max(0, std::min(area.Width() - width, area.Height() - height)) / step) + 1;
    // For a 900 x 600 area and step 20 the window is 600 x 400, the smaller spare room is 200, and
    // there are 11 places; openBefore 11 starts again at offset 0.
    const int offset = int(openBefore % places) * step;
    return {area.left + offset, area.top + offset, area.left + offset + width, area.top + offset + height};
}

CRect KeepInside(CRect r, const CRect& area) {
    if (area.IsRectEmpty()) return r;
    // Sizes are cut before the moves, so that aligning one edge cannot push the opposite one out.
    if (r.Width() > area.Width()) r.right = r.left + area.Width();
    if (r.Height() > area.Height()) r.bottom = r.top + area.Height();
    if (r.right > area.right) r.OffsetRect(area.right - r.right, 0);
    if (r.bottom > area.bottom) r.OffsetRect(0, area.bottom - r.bottom);
    if (r.left < area.left) r.OffsetRect(area.left - r.left, 0);
    if (r.top < area.top) r.OffsetRect(0, area.top - r.top);
    return r;
}
