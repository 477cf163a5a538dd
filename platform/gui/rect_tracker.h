#pragma once
// CRectTracker: the frame drawn around a selected item, in device (client) coordinates. It
// lies outside the rectangle it frames, so the framed picture stays whole: the dotted line one
// pixel outside, the hatched border a band of kBorder pixels outside.

#include "platform/gui/gui_types.h"

class CDC;
class CWnd;

class CRectTracker {
public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight,
        hitBottomRight,
        hitBottomLeft,
        hitTop,
        hitRight,
        hitBottom,
        hitLeft,
        hitMiddle
    };
    static constexpr int kBorder = 4;

    CRectTracker() = default;
    CRectTracker(const CRect& rect, UINT style) : m_rect(rect), m_nStyle(style) {}

    void Draw(CDC* dc) const;
    // Where a device point lies: inside (hitMiddle), on the border, or elsewhere.
    int HitTest(CPoint point) const;
    // The area the drawn tracker covers.
    CRect DrawnArea() const;

    // With the left button down at `point` (client coordinates of `window`): follows the mouse
    // until the button is released, a rubber band showing the rectangle. Track moves the
    // rectangle (pressed inside) or one edge or corner (pressed on the border); false when the
    // press was elsewhere or nothing changed. TrackRubberBand draws a new rectangle from the
    // point; false when it stays empty. Esc, or the window losing the mouse, cancels: the
    // rectangle is put back and the result is false. Without `allowInvert` the result is
    // normalised (left <= right, top <= bottom).
    bool Track(CWnd* window, CPoint point, bool allowInvert = false);
    bool TrackRubberBand(CWnd* window, CPoint point, bool allowInvert = true);

    CRect m_rect;
    UINT m_nStyle = 0;
};
