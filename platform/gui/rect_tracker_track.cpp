// CRectTracker's interactive tracking: a nested event loop that follows the mouse until the
// left button comes up, showing the rectangle as a rubber band on the window.

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QWindow>

#include <functional>

#include "platform/gui/rect_tracker.h"
#include "platform/gui/wnd.h"

namespace {

// The event's point on the screen, from the object it was sent to (a window, then its widget);
// the event's own global point only for other receivers.
QPoint GlobalPoint(QObject* receiver, const QMouseEvent* mouse) {
    const QPoint local = mouse->position().toPoint();
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->mapToGlobal(local);
    if (auto* window = qobject_cast<QWindow*>(receiver)) return window->mapToGlobal(local);
    return mouse->globalPosition().toPoint();
}

// Where the tracking ends: accepted by the button's release, or cancelled.
class TrackLoop : public QObject {
public:
    TrackLoop(CWnd* window, std::function<void(CPoint)> follow)
        : window_(window), widget_(window->EventWidget()), follow_(std::move(follow)) {}

    // True when the button was released; false when cancelled.
    bool Run() {
        if (!widget_) return false;
        band_ = new QRubberBand(QRubberBand::Rectangle, widget_);
        qApp->installEventFilter(this);
        // The offscreen platform has no grab (and says so).
        const bool grab = QGuiApplication::platformName() != QLatin1String("offscreen");
        if (grab) widget_->grabMouse();
        grabbing_ = grab;
        // Events are handled here rather than in a nested QEventLoop, which returns at once
        // once the application has been told to quit (as after a main window closed).
        while (result_ == kRunning && widget_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool accepted = result_ == kAccepted;
        qApp->removeEventFilter(this);
        if (widget_) {
            if (grab) widget_->releaseMouse();
            delete band_;
        }
        return accepted && widget_;
    }
    void Show(const CRect& client) {
        if (!widget_ || !band_) return;
        const CPoint origin = window_->ClientPoint(0, 0);
        CRect r = client;
        r.NormalizeRect();
        band_->setGeometry(r.left - origin.x, r.top - origin.y, r.Width(), r.Height());
        band_->show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (!widget_) return false;
                const QPoint at = widget_->mapFromGlobal(GlobalPoint(watched, mouse));
                follow_(window_->ClientPoint(at.x(), at.y()));
                if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) End(kAccepted);
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) End(kCancelled);
                return true;
            case QEvent::KeyRelease: return true;
            case QEvent::UngrabMouse:
                // The grab taken away (another program's, a closing window): no release will come.
                if (grabbing_ && watched == widget_) End(kCancelled);
                return false;
            default: return false;
        }
    }

private:
    CWnd* window_;
    QPointer<QWidget> widget_;
    std::function<void(CPoint)> follow_;
    QPointer<QRubberBand> band_;
    enum { kRunning, kAccepted, kCancelled };
    // The first end counts: a release queued behind Esc does not accept.
    void End(int result) {
        if (result_ == kRunning) result_ = result;
    }
    int result_ = kRunning;
    bool grabbing_ = false;
};

CRect Normalised(CRect r) {
    r.NormalizeRect();
    return r;
}

}  // namespace

bool CRectTracker::Track(CWnd* window, CPoint point, bool allowInvert) {
    const int hit = HitTest(point);
    if (!window || hit == hitNothing) return false;
    const CRect start = m_rect;
    const bool moveLeft = hit == hitTopLeft || hit == hitBottomLeft || hit == hitLeft;
    const bool moveRight = hit == hitTopRight || hit == hitBottomRight || hit == hitRight;
    const bool moveTop = hit == hitTopLeft || hit == hitTopRight || hit == hitTop;
    const bool moveBottom = hit == hitBottomLeft || hit == hitBottomRight || hit == hitBottom;
    TrackLoop* loopPtr = nullptr;
    TrackLoop loop(window, [&](CPoint at) {
        const int dx = at.x - point.x, dy = at.y - point.y;
        m_rect = start;
        if (hit == hitMiddle) m_rect.OffsetRect(dx, dy);
        if (moveLeft) m_rect.left += dx;
        if (moveRight) m_rect.right += dx;
        if (moveTop) m_rect.top += dy;
        if (moveBottom) m_rect.bottom += dy;
        loopPtr->Show(m_rect);
    });
    loopPtr = &loop;
    loop.Show(m_rect);
    if (!loop.Run()) {
        m_rect = start;
        return false;
    }
    if (!allowInvert) m_rect = Normalised(m_rect);
    return !(m_rect == start);
}

bool CRectTracker::TrackRubberBand(CWnd* window, CPoint point, bool allowInvert) {
    if (!window) return false;
    const CRect start = m_rect;
    m_rect = CRect{point.x, point.y, point.x, point.y};
    TrackLoop* loopPtr = nullptr;
    TrackLoop loop(window, [&](CPoint at) {
        m_rect = CRect{point.x, point.y, at.x, at.y};
        loopPtr->Show(m_rect);
    });
    loopPtr = &loop;
    if (!loop.Run()) {
        m_rect = start;
        return false;
    }
    if (!allowInvert) m_rect = Normalised(m_rect);
    return !Normalised(m_rect).IsRectEmpty();
}
