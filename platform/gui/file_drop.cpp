/*
 * Turns Qt drag events on a window's widget into calls of a handler that takes local paths. An
 * event filter on the widget looks at enter, move and drop events, takes those with at least one
 * local file and passes the others on to the default handling. The handler runs inside the drop
 * event, before Qt's send returns. DeliverFileDrop builds an enter and a drop event itself, so it
 * goes through the same filter.
 */
#include "platform/gui/file_drop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/gui/qt_convert.h"
#include "platform/gui/wnd.h"

namespace {

class FileDropFilter : public QObject {
public:
    FileDropFilter(QObject* parent, FileDropHandler handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!LocalPaths(drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = LocalPaths(drop->mimeData());
            if (!paths.empty()) {
                drop->acceptProposedAction();
                handler_(paths);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static std::vector<std::string> LocalPaths(const QMimeData* data) {
        std::vector<std::string> out;
        if (!data || !data->hasUrls()) return out;
        // Other URLs are skipped: a drop of one file and one web link gives one path.
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) out.push_back(FromQString(url.toLocalFile()));
        return out;
    }
    FileDropHandler handler_;
};

}  // namespace

bool DragAcceptFiles(CWnd& window, FileDropHandler handler) {
    QWidget* w = window.Widget();
    if (!w || !handler) return false;
    w->setAcceptDrops(true);
    // The widget is the filter's parent and deletes it, so the handler lives as long as the widget
    // does.
    w->installEventFilter(new FileDropFilter(w, std::move(handler)));
    return true;
}

bool DeliverFileDrop(CWnd& window, const std::vector<std::string>& paths) {
    QWidget* w = window.Widget();
    if (!w) return false;
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(ToQString(p)));
    data.setUrls(urls);
    const QPoint at(w->width() / 2, w->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}
