#pragma once
// CWnd: a window of the framework over one Qt widget. Events of the widget reach the
// virtual handlers below; window timers, placement and text live here.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/cmd_target.h"
#include "platform/gui/gui_types.h"

class QWidget;
class QMdiArea;
class QTimer;
class CDC;
class WndEventBridge;

// Key flags of mouse handlers.
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;

// The client area of a frame's MDI area, in its own coordinates, up to date even before the
// frame is shown.
CRect ChildArea(QMdiArea& area);

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    // The widget (for the framework and its tests); null once the window is destroyed.
    QWidget* Widget() const { return widget_; }
    bool IsWindow() const { return widget_ != nullptr; }

    // Runs OnDestroy while the widget still exists, then removes the widget and calls
    // PostNcDestroy (where self-owned windows delete themselves).
    virtual void DestroyWindow();

    void ShowWindow(int command);
    bool IsZoomed() const;
    bool IsIconic() const;
    bool IsWindowVisible() const;
    void SetWindowText(std::string_view text);
    // The window's icon from a bitmap resource; a top-level window's icon is also the one of
    // its child windows. False when there is no such bitmap.
    bool SetIcon(UINT bitmapId);
    std::string GetWindowText() const;
    CRect GetClientRect() const;
    // The mouse cursor over the window's drawing area: the arrow or the system cross.
    void SetCrossCursor(bool cross);
    bool HasCrossCursor() const;
    // A client point in screen coordinates.
    virtual CPoint ClientToScreen(CPoint client) const;
    // Moves and sizes the window in its parent's coordinates.
    void MoveWindow(const CRect& rect);
    void Invalidate();
    // Repaints only the rectangle (client coordinates) at the next paint.
    void InvalidateRect(const CRect& rect);
    void UpdateWindow();
    void SetFocus();
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;

    // The placement in the coordinates of the parent (screen for top-level windows): the
    // normal rectangle also while the window is maximised or minimised.
    bool GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    // Applies a placement; a rectangle that lies (partly) outside the area available to the
    // window is moved, and if need be shrunk, into it.
    bool SetWindowPlacement(const WINDOWPLACEMENT& placement);
    // The area the window may occupy, in the same coordinates.
    CRect AvailableArea() const;

    // Window timers by id; a second SetTimer with the same id restarts it.
    UINT SetTimer(UINT id, UINT milliseconds);
    bool KillTimer(UINT id);
    bool HasTimer(UINT id) const;
    // The timer's interval in milliseconds; 0 when it is not set.
    UINT TimerInterval(UINT id) const;
    // For tests: runs OnTimer as the timer would, when the timer is set.
    bool FireTimer(UINT id);

    // Message boxes owned by this window.
    int MessageBox(std::string_view text, std::string_view caption = {}, UINT type = MB_OK);

    // Handlers.
    virtual void OnTimer(UINT id) { (void)id; }
    virtual void OnDestroy() {}
    virtual void OnClose() { DestroyWindow(); }
    virtual void OnPaint();
    virtual void OnDraw(CDC* dc) { (void)dc; }
    virtual void OnSize(UINT type, int cx, int cy) {
        (void)type;
        (void)cx;
        (void)cy;
    }
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        (void)nChar;
        (void)nRepCnt;
        (void)nFlags;
    }
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
        (void)nChar;
        (void)nRepCnt;
        (void)nFlags;
    }
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
        (void)nChar;
        (void)nRepCnt;
        (void)nFlags;
    }
    virtual void OnLButtonDown(UINT flags, CPoint point) {
        (void)flags;
        (void)point;
    }
    virtual void OnLButtonUp(UINT flags, CPoint point) {
        (void)flags;
        (void)point;
    }
    virtual void OnLButtonDblClk(UINT flags, CPoint point) {
        (void)flags;
        (void)point;
    }
    virtual void OnRButtonDown(UINT flags, CPoint point) {
        (void)flags;
        (void)point;
    }
    virtual void OnMouseMove(UINT flags, CPoint point) {
        (void)flags;
        (void)point;
    }
    virtual void OnSetFocus(CWnd* old) { (void)old; }
    virtual void OnKillFocus(CWnd* next) { (void)next; }

    // The window whose widget this is (or contains it), or null.
    static CWnd* FromWidget(QWidget* widget);

    // Point conversion for mouse events: widget coordinates to the window's client coordinates.
    virtual CPoint ClientPoint(int x, int y) const { return {x, y}; }
    // The widget that receives input and painting (a view's canvas); the window's widget by default.
    virtual QWidget* EventWidget() const { return widget_; }

protected:
    // Takes the widget and routes its events here. Paint events are routed only when asked.
    void Attach(QWidget* widget, bool paints = false);
    // Between OnDestroy and the widget's removal: child windows go here.
    virtual void BeforeRelease() {}
    virtual void PostNcDestroy() {}

    QWidget* widget_ = nullptr;

private:
    friend class WndEventBridge;
    void TrackNormalGeometry();

    std::unique_ptr<WndEventBridge> bridge_;
    std::map<UINT, QTimer*> timers_;
    CRect normalRect_{};
    bool haveNormalRect_ = false;
};
