// The client area of a main frame painted by the frame itself: a filter on the area's
// viewport paints the button face, then hands the painter to OnPaintClient.

#include <QEvent>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>

#include "platform/gui/dc.h"
#include "platform/gui/frame_wnd.h"

namespace {

class ClientPaintFilter : public QObject {
public:
    ClientPaintFilter(CMDIFrameWnd* frame, QWidget* viewport) : QObject(viewport), frame_(frame), viewport_(viewport) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != viewport_ || event->type() != QEvent::Paint || !frame_->IsWindow()) return false;
        QPainter painter(viewport_);
        painter.fillRect(viewport_->rect(), viewport_->palette().color(QPalette::Button));
        CDC dc(&painter);
        frame_->OnPaintClient(&dc, CRect{0, 0, viewport_->width(), viewport_->height()});
        return true;  // the area's own (dark) background would cover the drawing
    }

private:
    CMDIFrameWnd* frame_;
    QPointer<QWidget> viewport_;
};

}  // namespace

void CMDIFrameWnd::EnableClientPaint() {
    if (!area_) return;
    QWidget* viewport = area_->viewport();
    for (QObject* child : viewport->children())
        if (dynamic_cast<ClientPaintFilter*>(child)) return;
    viewport->installEventFilter(new ClientPaintFilter(this, viewport));
    viewport->update();
}

CRect CMDIFrameWnd::GetMDIClientRect() const {
    if (!area_) return {};
    return CRect{0, 0, area_->viewport()->width(), area_->viewport()->height()};
}
