#include "platform/gui/post_call.h"

#include <QTimer>
#include <QWidget>

#include "platform/gui/wnd.h"

bool PostWindowCall(CWnd& window, std::function<void()> call) {
    QWidget* widget = window.Widget();
    if (!widget) return false;
    // The widget is the context: Qt drops the call when the widget goes first.
    QTimer::singleShot(0, widget, std::move(call));
    return true;
}
