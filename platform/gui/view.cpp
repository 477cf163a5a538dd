/*
 * Builds the Qt widgets behind the views and links each view to its frame and document. A plain
 * view is one widget that both paints and takes input; a scrolling view places a canvas in a
 * scroll area, where the area is the window and the canvas gets the events. Points from the canvas
 * are turned into client points on the way to the handlers, and commands the view does not handle
 * go on to the document.
 */
#include "platform/gui/view.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "platform/gui/dc.h"
#include "platform/gui/document.h"
#include "platform/gui/frame_wnd.h"

CView::~CView() {
    if (document_) document_->RemoveView(this);
}

bool CView::Create(CFrameWnd* frame) {
    frame_ = frame;
    auto* widget = new QWidget();
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    // Without tracking, Qt reports mouse moves only while a button is held down.
    widget->setMouseTracking(true);
    Attach(widget, true);
    return true;
}

void CView::OnUpdate(CView* sender, intptr_t hint, void* hintObject) {
    (void)sender;
    (void)hint;
    (void)hintObject;
    Invalidate();
}

bool CView::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
    if (OwnCmdMsg(id, code, ui)) return true;
    return document_ && document_->OnCmdMsg(id, code, ui);
}

void CView::PostNcDestroy() {
    if (document_) document_->RemoveView(this);
    // DestroyWindow calls this as its last step. The view must therefore live on the heap, and
    // nothing may use it afterwards.
    delete this;
}

bool CScrollView::Create(CFrameWnd* frame) {
    frame_ = frame;
    area_ = new QScrollArea();
    area_->setWidgetResizable(false);
    area_->setFrameShape(QFrame::NoFrame);
    canvas_ = new QWidget();
    canvas_->setFocusPolicy(Qt::StrongFocus);
    canvas_->setAutoFillBackground(true);
    QPalette palette = canvas_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    canvas_->setPalette(palette);
    area_->viewport()->setAutoFillBackground(true);
    area_->viewport()->setPalette(palette);
    canvas_->setMouseTracking(true);
    canvas_->resize(1, 1);
    area_->setWidget(canvas_);
    // Focus given to the area (its window's activation, a click beside a drawing smaller than
    // the window) belongs to the canvas, where the view's keys are handled.
    area_->setFocusProxy(canvas_);
    // The canvas has to exist by now: Attach asks EventWidget() for it and installs the event
    // filter on it as well as on the area.
    Attach(area_, true);
    return true;
}

void CScrollView::SetScrollSizes(CSize total, CSize page, CSize line) {
    total_ = total;
    if (!canvas_) return;
    // An empty drawing still gets a canvas of one pixel. A page or line size of zero leaves that
    // scroll bar's step as it was.
    canvas_->resize(std::max(total.cx, 1), std::max(total.cy, 1));
    if (page.cx > 0) area_->horizontalScrollBar()->setPageStep(page.cx);
    if (page.cy > 0) area_->verticalScrollBar()->setPageStep(page.cy);
    if (line.cx > 0) area_->horizontalScrollBar()->setSingleStep(line.cx);
    if (line.cy > 0) area_->verticalScrollBar()->setSingleStep(line.cy);
}

CPoint CScrollView::GetDeviceScrollPosition() const {
    if (!area_) return {};
    return {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
}

void CScrollView::ScrollToPosition(CPoint logical) {
    if (!area_) return;
    // The scroll bar limits the value to its range, so the position reached can be nearer than the
    // one asked for.
    area_->horizontalScrollBar()->setValue(logical.x);
    area_->verticalScrollBar()->setValue(logical.y);
}

CPoint CScrollView::ClientPoint(int x, int y) const {
    // Canvas coordinates are logical; handlers get device (client) coordinates.
    const CPoint scroll = GetDeviceScrollPosition();
    // With the view scrolled by 100, canvas x 120 becomes client x 20.
    return {x - scroll.x, y - scroll.y};
}

CRect CScrollView::GetClientRect() const {
    if (!area_) return {};
    return CRect{0, 0, area_->viewport()->width(), area_->viewport()->height()};
}

CPoint CScrollView::ClientToScreen(CPoint client) const {
    if (!area_) return client;
    const QPoint p = area_->viewport()->mapToGlobal(QPoint(client.x, client.y));
    return {p.x(), p.y()};
}

void CScrollView::OnPaint() {
    if (!canvas_) return;
    QPainter painter(canvas_);
    CDC dc(&painter);
    // The painter's origin is the corner of the canvas, not of the visible part, so the DC is told
    // how far the view is scrolled.
    dc.SetDeviceOffset(GetDeviceScrollPosition());
    OnDraw(&dc);
}
