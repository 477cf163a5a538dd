/*
 * Draws a frame around a rectangle pixel by pixel and tells which part of it a point hits.
 * DrawnArea gives the frame's outer bounds for the style, and HitTest relies on it, so the
 * clickable border matches what Draw paints.
 */
#include "platform/gui/rect_tracker.h"

#include "platform/gui/dc.h"

namespace {
constexpr COLORREF kInk = RGB(0, 0, 0);
}

CRect CRectTracker::DrawnArea() const {
    CRect r = m_rect;
    // The hatched band is wider than the line, so it decides when both styles are set.
    if (m_nStyle & hatchedBorder) r.InflateRect(kBorder, kBorder);
    else if (m_nStyle & (dottedLine | solidLine)) r.InflateRect(1, 1);
    return r;
}

void CRectTracker::Draw(CDC* dc) const {
    if (!dc || m_rect.IsRectEmpty()) return;
    dc->BeginDeviceDrawing();
    if (m_nStyle & hatchedBorder) {
        // Diagonal hatching in the band around the rectangle.
        CRect band = m_rect;
        band.InflateRect(kBorder, kBorder);
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x)
                if (!m_rect.PtInRect({x, y}) && (x + y) % 4 == 0) dc->SetPixel(x, y, kInk);
    }
    if (m_nStyle & (dottedLine | solidLine)) {
        CRect line = m_rect;
        line.InflateRect(1, 1);
        const bool dotted = (m_nStyle & dottedLine) != 0;
        const auto dot = [&](int x, int y) {
            if (!dotted || (x + y) % 2 == 0) dc->SetPixel(x, y, kInk);
        };
        for (int x = line.left; x < line.right; ++x) {
            dot(x, line.top);
            dot(x, line.bottom - 1);
        }
        // The rows start and stop one short because the loop above has drawn the corners.
        for (int y = line.top + 1; y < line.bottom - 1; ++y) {
            dot(line.left, y);
            dot(line.right - 1, y);
        }
    }
    dc->EndDeviceDrawing();
}

int CRectTracker::HitTest(CPoint p) const {
    if (m_rect.PtInRect(p)) return hitMiddle;
    const CRect outer = DrawnArea();
    if (!outer.PtInRect(p)) return hitNothing;
    const bool left = p.x < m_rect.left, right = p.x >= m_rect.right;
    const bool top = p.y < m_rect.top, bottom = p.y >= m_rect.bottom;
    // Corners are tested before edges, since a corner point satisfies both edge tests.
    if (top && left) return hitTopLeft;
    if (top && right) return hitTopRight;
    if (bottom && right) return hitBottomRight;
    if (bottom && left) return hitBottomLeft;
    if (top) return hitTop;
    if (bottom) return hitBottom;
    if (left) return hitLeft;
    return hitRight;
}
