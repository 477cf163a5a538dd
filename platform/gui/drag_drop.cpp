/*
 * Carries byte records between views by way of Qt's drag and drop. DoDragDrop packs the source's
 * records as MIME data and runs the drag; on the receiving side a DropBridge, installed by
 * COleDropTarget::Register, unpacks them and calls the view's drag handlers. Both directions rely
 * on the list of registered format names, which links format numbers to MIME types. An active
 * DragHook takes the drag before Qt is involved, and its DropOn calls the same view handlers
 * directly.
 */
#include "platform/gui/drag_drop.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include "platform/gui/qt_convert.h"
#include "platform/gui/view.h"

namespace {

// A format's number is this base plus its place in Formats(): the third name registered gets
// 0xC002.
constexpr UINT kFirstFormat = 0xC000;

// Names are appended and not removed or reordered, as a format number is an index into this list.
// The static is built on first use, so formats can be registered during static initialization too.
std::vector<std::string>& Formats() {
    static std::vector<std::string> names;
    return names;
}

// The newest living hook; older ones are reached through previous_.
DragHook* g_hook = nullptr;

// Records under a format that was not registered have no MIME type and are left out.
QMimeData* ToMime(const DragData& data) {
    auto* mime = new QMimeData();
    for (const auto& [format, bytes] : data) {
        const std::string type = MimeTypeOfFormat(format);
        if (!type.empty())
            mime->setData(ToQString(type),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }
    return mime;
}

// Looks up the registered formats rather than listing what the drag offers, so data from other
// programs in unknown types is ignored. Null gives no records.
DragData FromMime(const QMimeData* mime) {
    DragData data;
    if (!mime) return data;
    for (size_t i = 0; i < Formats().size(); ++i) {
        const UINT format = kFirstFormat + UINT(i);
        const QString type = ToQString(MimeTypeOfFormat(format));
        if (!mime->hasFormat(type)) continue;
        const QByteArray bytes = mime->data(type);
        data[format] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    return data;
}

Qt::DropActions ToActions(DROPEFFECT effect) {
    Qt::DropActions actions;
    if (effect & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (effect & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    return actions;
}

DROPEFFECT FromAction(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction: return DROPEFFECT_COPY;
        case Qt::MoveAction: return DROPEFFECT_MOVE;
        case Qt::LinkAction: return DROPEFFECT_LINK;
        default: return DROPEFFECT_NONE;
    }
}

// Reduces a set of effects to one action, link before copy before move: copy and move together (1
// | 2 = 3) give CopyAction.
Qt::DropAction ToAction(DROPEFFECT effect) {
    if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    return Qt::IgnoreAction;
}

// Waits, with the button held, until the mouse leaves the start rectangle.
class StartWatcher : public QObject {
public:
    StartWatcher(const CRect& rect, QEventLoop* loop) : rect_(rect), loop_(loop) {}
    bool left = false;

protected:
    // Either event ends the wait, and left tells which one it was. The events are passed on, so
    // the widgets still see them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            loop_->quit();
        } else if (event->type() == QEvent::MouseMove) {
            // Global position, because the start rectangle is in screen coordinates.
            const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (!rect_.PtInRect({p.x(), p.y()})) {
                left = true;
                loop_->quit();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CRect rect_;
    QEventLoop* loop_;
};

// Hands a widget's drag events to its view.
class DropBridge : public QObject {
public:
    explicit DropBridge(CView* view) : view_(view) {}

protected:
    // Returning true keeps the handled drag events from the widget itself; other events pass
    // through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
                auto* e = static_cast<QDragMoveEvent*>(event);
                COleDataObject data(FromMime(e->mimeData()));
                const QPoint p = e->position().toPoint();
                const CPoint point = view_->ClientPoint(p.x(), p.y());
                const DROPEFFECT effect = event->type() == QEvent::DragEnter ? view_->OnDragEnter(&data, 0, point)
                                                                             : view_->OnDragOver(&data, 0, point);
                // The view's answer is cut to what the source permits: copy and link (5) against a
                // copy-only source (1) leaves copy, while link alone (4) leaves nothing and the
                // event is ignored.
                const Qt::DropAction action = ToAction(effect & FromActions(e->possibleActions()));
                if (action == Qt::IgnoreAction) {
                    e->ignore();
                } else {
                    e->setDropAction(action);
                    e->accept();
                }
                return true;
            }
            case QEvent::DragLeave: view_->OnDragLeave(); return true;
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                COleDataObject data(FromMime(e->mimeData()));
                const QPoint p = e->position().toPoint();
                if (view_->OnDrop(&data, FromAction(e->dropAction()), view_->ClientPoint(p.x(), p.y())))
                    e->acceptProposedAction();
                else e->ignore();
                return true;
            }
            default: return QObject::eventFilter(watched, event);
        }
    }

private:
    static DROPEFFECT FromActions(Qt::DropActions actions) {
        DROPEFFECT e = DROPEFFECT_NONE;
        if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
        if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
        if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
        return e;
    }
    CView* view_;
};

}  // namespace

UINT RegisterClipboardFormat(const char* name) {
    if (!name || !*name) return 0;
    auto& names = Formats();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return kFirstFormat + UINT(i);
    names.emplace_back(name);
    return kFirstFormat + UINT(names.size() - 1);
}

std::string MimeTypeOfFormat(UINT format) {
    // The first test also keeps the unsigned subtraction from wrapping for numbers below the base.
    if (format < kFirstFormat || format - kFirstFormat >= Formats().size()) return {};
    return "application/x-raidsuite-" + Formats()[format - kFirstFormat];
}

std::optional<std::vector<uint8_t>> COleDataObject::GetData(UINT format) const {
    auto it = data_.find(format);
    if (it == data_.end()) return std::nullopt;
    return it->second;
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed, const CRect* startRect) {
    if (DragHook* hook = DragHook::Active()) {
        DragHook::Drag drag{data_, allowed, startRect ? std::optional<CRect>(*startRect) : std::nullopt};
        return hook->Take(std::move(drag));
    }
    // QDrag needs a source widget: the one under the cursor, else the active window. With neither,
    // no drag is possible.
    QWidget* source = QApplication::widgetAt(QCursor::pos());
    if (!source) source = QApplication::activeWindow();
    if (!source) return DROPEFFECT_NONE;
    if (startRect) {
        QEventLoop loop;
        StartWatcher watcher(*startRect, &loop);
        // Installed on the application, so that mouse events are seen whichever widget receives
        // them.
        qApp->installEventFilter(&watcher);
        // With the button already up, its release has been missed and the loop could wait on for
        // it. Skipping the loop leaves left false, and no drag starts.
        if (QApplication::mouseButtons() & Qt::LeftButton) loop.exec();
        qApp->removeEventFilter(&watcher);
        if (!watcher.left) return DROPEFFECT_NONE;
    }
    auto* drag = new QDrag(source);
    drag->setMimeData(ToMime(data_));
    // Blocks until the drag ends. Qt disposes of the QDrag, which owns the MIME data.
    return FromAction(drag->exec(ToActions(allowed), ToAction(allowed)));
}

bool COleDropTarget::Register(CView* view) {
    if (!view || !view->EventWidget()) return false;
    QWidget* w = view->EventWidget();
    w->setAcceptDrops(true);
    auto* bridge = new DropBridge(view);
    // The widget owns the bridge, so the filter lives as long as the widget; the view pointer
    // inside it is not owned.
    bridge->setParent(w);
    w->installEventFilter(bridge);
    return true;
}

// Hooks nest like a stack: each restores the one before it, so they must be destroyed in reverse
// order of creation.
DragHook::DragHook(Handler handler) : handler_(std::move(handler)), previous_(g_hook) { g_hook = this; }
DragHook::~DragHook() { g_hook = previous_; }
DragHook* DragHook::Active() { return g_hook; }

DROPEFFECT DragHook::Take(Drag drag) {
    // Recorded before the handler runs, so Drags() already includes this drag when the handler
    // looks.
    drags_.push_back(drag);
    return handler_ ? handler_(drags_.back()) : DROPEFFECT_NONE;
}

DROPEFFECT DragHook::DropOn(CView& target, const DragData& data, DROPEFFECT allowed, CPoint point) {
    COleDataObject object(data);
    DROPEFFECT effect = target.OnDragEnter(&object, 0, point) & allowed;
    // The answer to OnDragOver replaces that of OnDragEnter. With move allowed (2), a view
    // answering copy and move (3) both times gets OnDrop with 2.
    if (effect != DROPEFFECT_NONE) effect = target.OnDragOver(&object, 0, point) & allowed;
    if (effect == DROPEFFECT_NONE) {
        target.OnDragLeave();
        return DROPEFFECT_NONE;
    }
    return target.OnDrop(&object, effect, point) ? effect : DROPEFFECT_NONE;
}
