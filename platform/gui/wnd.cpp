/*
 * Maps the window class onto a Qt widget. Attach ties the two together with an event filter, which
 * turns Qt's events into calls of the On... handlers, and with a widget property that leads back
 * from a widget to its CWnd. Size, title and state belong to the outer widget, while painting,
 * input and focus go to EventWidget(), which may be a child of it. DestroyWindow undoes the link
 * in a fixed order; after it, most calls find no widget and do nothing.
 */
#include "platform/gui/wnd.h"

#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/gui/child_placement.h"
#include "platform/gui/dc.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_convert.h"
#include "platform/gui/wnd_event_bridge.h"

namespace {

// Name of the dynamic property holding the CWnd pointer. It has to be cleared before the CWnd
// goes, or FromWidget would return a dangling pointer.
const char* const kOwnerProperty = "raidsuite.cwnd";

UINT MouseFlags(const QMouseEvent* e) {
    UINT flags = 0;
    // Qt reports the buttons still held after the event, so the flags of a left-button release no
    // longer contain MK_LBUTTON.
    if (e->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

}  // namespace

// Translates a Qt key code to a virtual key, or to 0 for a key without one, which the event filter
// then leaves to Qt. Letters and digits become their ASCII codes whatever the shift state:
// Qt::Key_C lies 2 above Key_A and gives 'C'.
unsigned VirtualKeyOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return unsigned('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + unsigned(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Tab:
        // Qt sends a separate key for Shift+Tab; both count as Tab here, and the shift state has
        // to be asked for separately.
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_PageUp: return 0x21;
        case Qt::Key_PageDown: return 0x22;
        case Qt::Key_End: return 0x23;
        case Qt::Key_Home: return 0x24;
        case Qt::Key_Insert: return 0x2D;
        default: return 0;
    }
}

// Returning true consumes an event, and returning false lets the widget handle it as well. The
// first switch takes what concerns the window as a whole, the second what concerns the widget that
// paints and takes input.
bool WndEventBridge::eventFilter(QObject* watched, QEvent* event) {
    CWnd* owner = owner_;
    if (!owner) return false;
    switch (event->type()) {
        case QEvent::Close:
            if (watched != owner->Widget()) return false;
            // Ignoring the event keeps Qt from closing the widget; whether the window goes is left
            // to OnClose.
            event->ignore();
            owner->OnClose();
            return true;
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == owner->Widget()) owner->TrackNormalGeometry();
            // OnSize reports the event widget's size, which for a scrolling view is the canvas and
            // not the visible area.
            if (event->type() == QEvent::Resize && watched == owner->EventWidget()) {
                auto* resize = static_cast<QResizeEvent*>(event);
                owner->OnSize(0, resize->size().width(), resize->size().height());
            }
            return false;
        case QEvent::WindowStateChange: return false;
        default: break;
    }
    // With a separate canvas the outer widget is filtered too; its own painting and input stay
    // with Qt.
    if (watched != owner->EventWidget()) return false;
    switch (event->type()) {
        case QEvent::Paint:
            // A window attached with `paints` false keeps the drawing of its Qt widget.
            if (!paints_) return false;
            owner->OnPaint();
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const unsigned vk = VirtualKeyOf(key->key());
            if (vk == 0) return false;
            owner->OnKeyDown(vk, 1, 0);
            // OnChar follows only for printable ASCII. The letter A gives OnKeyDown and then
            // OnChar, while Enter, whose text is a control character, gives OnKeyDown alone.
            if (!key->text().isEmpty() && key->text().at(0).unicode() < 0x80 && key->text().at(0).isPrint())
                owner->OnChar(key->text().at(0).unicode(), 1, 0);
            return true;  // Tab and Enter belong to the window, not to focus moves or defaults
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            const unsigned vk = VirtualKeyOf(key->key());
            if (vk == 0) return false;
            owner->OnKeyUp(vk, 1, 0);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint p = mouse->position().toPoint();
            // The position is relative to the event widget; ClientPoint lets a scrolling view take
            // its offset off before a handler sees it.
            const CPoint point = owner->ClientPoint(p.x(), p.y());
            const UINT flags = MouseFlags(mouse);
            if (event->type() == QEvent::MouseMove) owner->OnMouseMove(flags, point);
            else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton)
                owner->OnLButtonDblClk(flags, point);
            else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
                // Focus moves before the handler runs, so the keys that follow a click go to this
                // window.
                owner->EventWidget()->setFocus(Qt::MouseFocusReason);
                owner->OnLButtonDown(flags, point);
            } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton)
                owner->OnRButtonDown(flags, point);
            else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
                owner->OnLButtonUp(flags, point);
            // Mouse events without a handler, such as the release of the right button, are
            // consumed as well.
            return true;
        }
        // The handler is not told which window had the focus before. Qt still gets the event, for
        // its own focus handling.
        case QEvent::FocusIn: owner->OnSetFocus(nullptr); return false;
        case QEvent::FocusOut: owner->OnKillFocus(nullptr); return false;
        default: return false;
    }
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // The bridge is detached first, as deleting the widget can still send events and the derived
    // parts of this object are already gone.
    if (bridge_) bridge_->Detach();
    if (widget_) {
        widget_->setProperty(kOwnerProperty, QVariant());
        QWidget* widget = widget_;
        // The member is cleared before the delete, so code that runs during it finds no widget.
        // Timers left over are children of the widget and go with it.
        widget_ = nullptr;
        delete widget;
    }
}

void CWnd::Attach(QWidget* widget, bool paints) {
    widget_ = widget;
    widget_->setProperty(kOwnerProperty, QVariant::fromValue<void*>(this));
    bridge_ = std::make_unique<WndEventBridge>(this, paints);
    widget_->installEventFilter(bridge_.get());
    // A view with a canvas needs the filter on both widgets: the outer one for closing and moving,
    // the inner one for painting and input.
    if (EventWidget() && EventWidget() != widget_) EventWidget()->installEventFilter(bridge_.get());
}

// Climbs from the widget through its parents to the nearest one owned by a CWnd, so a plain Qt
// control inside a window leads to that window. Returns null when there is none.
CWnd* CWnd::FromWidget(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kOwnerProperty);
        if (v.isValid()) return static_cast<CWnd*>(v.value<void*>());
    }
    return nullptr;
}

void CWnd::DestroyWindow() {
    if (!widget_) return;
    // OnDestroy and BeforeRelease run while the widget still exists, so they can still read its
    // state.
    OnDestroy();
    BeforeRelease();
    // Either call may have released the widget already, so the pointer is tested again before use.
    if (!widget_) return;
    // The timers cannot wait for deleteLater: until the widget is really deleted they could fire
    // into an object that PostNcDestroy has freed.
    for (auto& [id, timer] : timers_) delete timer;
    timers_.clear();
    if (bridge_) bridge_->Detach();
    QWidget* widget = widget_;
    widget_ = nullptr;
    widget->setProperty(kOwnerProperty, QVariant());
    widget->hide();
    // Deletion is put off because this may run inside one of the widget's own events, as when
    // OnClose destroys the window.
    widget->deleteLater();
    // This has to stay last, as an override may delete the object.
    PostNcDestroy();
}

void CWnd::ShowWindow(int command) {
    if (!widget_) return;
    switch (command) {
        case SW_HIDE: widget_->hide(); break;
        case SW_SHOWMINIMIZED: widget_->showMinimized(); break;
        case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
        case SW_SHOWNORMAL:
        case SW_RESTORE: widget_->showNormal(); break;
        default: widget_->show(); break;
    }
}

bool CWnd::IsZoomed() const { return widget_ && widget_->isMaximized(); }
bool CWnd::IsIconic() const { return widget_ && widget_->isMinimized(); }
bool CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }

void CWnd::SetWindowText(std::string_view text) {
    if (widget_) widget_->setWindowTitle(ToQString(text));
}

bool CWnd::SetIcon(UINT bitmapId) {
    CBitmap bitmap;
    if (!widget_ || !bitmap.LoadBitmap(bitmapId)) return false;
    const QIcon icon(QPixmap::fromImage(*bitmap.Image()));
    widget_->setWindowIcon(icon);
    // The icon of a top-level window also becomes the application's, which windows without an icon
    // of their own use.
    if (widget_->isWindow()) QApplication::setWindowIcon(icon);
    return true;
}

std::string CWnd::GetWindowText() const { return widget_ ? FromQString(widget_->windowTitle()) : std::string(); }

CRect CWnd::GetClientRect() const {
    QWidget* w = EventWidget();
    if (!w) return {};
    return CRect{0, 0, w->width(), w->height()};
}

void CWnd::SetCrossCursor(bool cross) {
    if (QWidget* w = EventWidget()) w->setCursor(cross ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool CWnd::HasCrossCursor() const {
    QWidget* w = EventWidget();
    return w && w->cursor().shape() == Qt::CrossCursor;
}

CPoint CWnd::ClientToScreen(CPoint client) const {
    QWidget* w = EventWidget();
    if (!w) return client;
    const QPoint p = w->mapToGlobal(QPoint(client.x, client.y));
    return {p.x(), p.y()};
}

void CWnd::MoveWindow(const CRect& rect) {
    if (widget_) widget_->setGeometry(ToQRect(rect));
}

void CWnd::Invalidate() {
    // update() only queues a paint and merges repeated requests, whereas repaint() in UpdateWindow
    // paints before it returns.
    if (EventWidget()) EventWidget()->update();
}

void CWnd::InvalidateRect(const CRect& rect) {
    // Empty and inverted rectangles are dropped. The right and bottom edges are exclusive, so
    // 10..30 is passed on as a width of 20.
    if (EventWidget() && rect.right > rect.left && rect.bottom > rect.top)
        EventWidget()->update(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void CWnd::UpdateWindow() {
    if (EventWidget()) EventWidget()->repaint();
}

void CWnd::SetFocus() {
    if (EventWidget()) EventWidget()->setFocus(Qt::OtherFocusReason);
}

void CWnd::EnableWindow(bool enable) {
    if (widget_) widget_->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }

// Remembers the geometry to return to. The event filter calls it on moves and resizes; maximised,
// minimised and hidden states are skipped, so they never overwrite the last normal rectangle.
void CWnd::TrackNormalGeometry() {
    if (!widget_ || widget_->isMaximized() || widget_->isMinimized() || !widget_->isVisible()) return;
    normalRect_ = FromQRect(widget_->geometry());
    haveNormalRect_ = true;
}

bool CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    if (!widget_ || !placement) return false;
    WINDOWPLACEMENT p;
    p.length = sizeof(WINDOWPLACEMENT);
    p.showCmd = widget_->isMinimized() ? SW_SHOWMINIMIZED : widget_->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    p.ptMinPosition = {-1, -1};
    p.ptMaxPosition = {-1, -1};
    // In the normal state the current geometry is the answer. Otherwise the remembered rectangle
    // is used, or the current one if none was recorded yet.
    if (p.showCmd == SW_SHOWNORMAL || !haveNormalRect_) p.rcNormalPosition = FromQRect(widget_->geometry());
    else p.rcNormalPosition = normalRect_;
    // A top-level window prefers the normal geometry Qt keeps itself; an MDI child does not come
    // here and keeps the remembered one.
    if (widget_->isWindow() && p.showCmd != SW_SHOWNORMAL && widget_->normalGeometry().isValid())
        p.rcNormalPosition = FromQRect(widget_->normalGeometry());
    *placement = p;
    return true;
}

// The client area of a frame that may not be shown yet: its layout is brought up to date
// first (a frame placed a moment ago has not laid out its children), and the area's own
// rectangle is used, as its viewport learns its size only once shown.
CRect ChildArea(QMdiArea& area) {
    if (QWidget* top = area.window(); top && top->layout()) top->layout()->activate();
    const QRect inside = area.contentsRect();
    return {0, 0, inside.width(), inside.height()};
}

CRect CWnd::AvailableArea() const {
    if (!widget_) return {};
    // The area depends on the kind of window: the MDI area for a child frame, the parent's
    // rectangle for other children, and the screen without its panels for a top-level window.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget_); sub && sub->mdiArea()) return ChildArea(*sub->mdiArea());
    if (!widget_->isWindow() && widget_->parentWidget()) return FromQRect(widget_->parentWidget()->rect());
    QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
    return screen ? FromQRect(screen->availableGeometry()) : CRect{0, 0, 640, 480};
}

bool CWnd::SetWindowPlacement(const WINDOWPLACEMENT& placement) {
    if (!widget_) return false;
    CRect r = placement.rcNormalPosition;
    // An empty or inverted rectangle is refused before anything has changed.
    if (r.Width() <= 0 || r.Height() <= 0) return false;
    // A placement saved on a larger screen or frame must not bring the window back out of sight.
    r = KeepInside(r, AvailableArea());
    // The window returns to normal first, so that the geometry set next is its normal one and not
    // that of a maximised or minimised window.
    if (widget_->isMaximized() || widget_->isMinimized()) widget_->showNormal();
    widget_->setGeometry(ToQRect(r));
    // Stored here directly because TrackNormalGeometry ignores a window that is not visible yet,
    // and a placement may be set before the first show.
    normalRect_ = r;
    haveNormalRect_ = true;
    // A window saved as minimised but marked to restore to maximised opens maximised, not
    // minimised.
    const bool maximised = placement.showCmd == SW_SHOWMAXIMIZED ||
                           (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));
    if (maximised) widget_->showMaximized();
    else if (placement.showCmd == SW_SHOWMINIMIZED) widget_->showMinimized();
    return true;
}

UINT CWnd::SetTimer(UINT id, UINT milliseconds) {
    if (!widget_) return 0;
    // A new id creates an empty entry, filled below. A known id keeps its timer, which start()
    // restarts with the new interval, so one id never has two timers.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(widget_);
        // The timer is also the connection's context, so deleting it ends the calls to OnTimer.
        QObject::connect(timer, &QTimer::timeout, timer, [this, id] { OnTimer(id); });
    }
    // Qt counts in int: longer intervals are cut to the longest it can wait, as the platform does.
    timer->start(int(std::min<UINT>(milliseconds, 0x7FFFFFFF)));
    return id;
}

bool CWnd::KillTimer(UINT id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    delete it->second;
    timers_.erase(it);
    return true;
}

bool CWnd::HasTimer(UINT id) const { return timers_.count(id) != 0; }

UINT CWnd::TimerInterval(UINT id) const {
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : UINT(it->second->interval());
}

bool CWnd::FireTimer(UINT id) {
    if (!HasTimer(id)) return false;
    // Calls the handler at once, without waiting for the timer or changing its schedule.
    OnTimer(id);
    return true;
}

int CWnd::MessageBox(std::string_view text, std::string_view caption, UINT type) {
    return ShowMessageBox(text, caption, type, this);
}

// Default painting, reached from the event filter during a paint event, the only time Qt allows a
// painter on a widget. Derived classes draw in OnDraw, or override this to prepare the DC first,
// as CScrollView does.
void CWnd::OnPaint() {
    QWidget* w = EventWidget();
    if (!w) return;
    QPainter painter(w);
    CDC dc(&painter);
    OnDraw(&dc);
}
