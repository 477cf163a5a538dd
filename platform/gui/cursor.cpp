#include "platform/gui/cursor.h"

#include <QCursor>
#include <QWidget>

#include "platform/gui/wnd.h"

void SetWindowCursor(CWnd& window, CursorShape shape) {
    QWidget* widget = window.EventWidget();
    if (!widget) return;
    if (shape == CursorShape::Cross) widget->setCursor(Qt::CrossCursor);
    else widget->unsetCursor();
}

CursorShape WindowCursor(const CWnd& window) {
    const QWidget* widget = window.EventWidget();
    return widget && widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::CrossCursor
               ? CursorShape::Cross
               : CursorShape::Arrow;
}
