#include "platform/gui/gui_test_support.h"
#include "platform/gui/system_library_leaks.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QApplication>
#include <QMouseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "platform/gui/dc.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/key_state.h"
#include "platform/gui/qt_convert.h"
#include "platform/gui/view.h"
#include "platform/gui/wnd.h"

namespace guitest {
namespace {

QWidget* DrawingWidget(CWnd& window) { return window.EventWidget() ? window.EventWidget() : window.Widget(); }

Qt::Key QtKeyOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + int(vk - 'A'));
    if (vk >= '0' && vk <= '9') return static_cast<Qt::Key>(Qt::Key_0 + int(vk - '0'));
    if (vk >= VK_F1 && vk < VK_F1 + 24) return static_cast<Qt::Key>(Qt::Key_F1 + int(vk - VK_F1));
    switch (vk) {
        case VK_TAB: return Qt::Key_Tab;
        case VK_RETURN: return Qt::Key_Return;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_LEFT: return Qt::Key_Left;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        case VK_DELETE: return Qt::Key_Delete;
        case 0x20: return Qt::Key_Space;
        default: return Qt::Key_unknown;
    }
}

QMenu* PopupOf(CMDIFrameWnd& frame, std::string_view menu) { return frame.FindMenu(menu); }

QAction* ItemOf(QMenu* menu, std::string_view item) {
    for (QAction* action : menu->actions()) {
        QString text = action->text();
        text.remove('&');
        if (text == ToQString(item)) return action;
    }
    return nullptr;
}

void OpenPopup(QMenu* menu) {
    menu->popup(QPoint(0, 0));  // emits aboutToShow: the update rules run now
    ProcessEvents();
}

void ClosePopup(QMenu* menu) {
    menu->hide();
    ProcessEvents();
}

}  // namespace

void EnsureApplication() {
    // Kept to the end of the process: Qt's own statics still need it while they go.
    [[maybe_unused]] static QApplication* app = nullptr;
    if (QApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "guitest";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallKeyStateTracking();
}

void ProcessEvents() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

int Picture::Count(COLORREF colour, CRect box) const {
    int n = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height); ++y)
        for (int x = std::max(box.left, 0); x < std::min(box.right, width); ++x)
            if (At(x, y) == colour) ++n;
    return n;
}

static Picture FromImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Picture p;
    p.width = image.width();
    p.height = image.height();
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = FromQRgb(image.pixel(x, y));
    return p;
}

Picture Render(CWnd& window) {
    QWidget* w = DrawingWidget(window);
    if (!w) return {};
    return FromImage(w->grab().toImage());
}

Picture FromBitmap(const CBitmap& bitmap) { return bitmap.Image() ? FromImage(*bitmap.Image()) : Picture{}; }

static void SendClick(CWnd& window, CPoint point, bool twice, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* w = DrawingWidget(window);
    if (!w) return;
    const CPoint origin = window.ClientPoint(0, 0);
    const QPoint at(point.x - origin.x, point.y - origin.y);
    if (twice) QTest::mouseDClick(w, button, Qt::NoModifier, at);
    else QTest::mouseClick(w, button, Qt::NoModifier, at);
    ProcessEvents();
}

void Click(CWnd& window, CPoint point) { SendClick(window, point, false); }
void DoubleClick(CWnd& window, CPoint point) { SendClick(window, point, true); }
void RightClick(CWnd& window, CPoint point) { SendClick(window, point, false, Qt::RightButton); }

void MoveMouse(CWnd& window, CPoint point) {
    QWidget* w = DrawingWidget(window);
    if (!w) return;
    const CPoint origin = window.ClientPoint(0, 0);
    const QPointF at(point.x - origin.x, point.y - origin.y);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    ProcessEvents();
}

void PressKey(CWnd& window, UINT virtualKey, bool shift) {
    QWidget* w = DrawingWidget(window);
    if (!w) return;
    QTest::keyClick(w, QtKeyOf(virtualKey), shift ? Qt::ShiftModifier : Qt::NoModifier);
    ProcessEvents();
}

MenuItemState OpenMenuAndRead(CMDIFrameWnd& frame, std::string_view menu, std::string_view item) {
    MenuItemState state;
    QMenu* popup = PopupOf(frame, menu);
    if (!popup) return state;
    OpenPopup(popup);
    if (QAction* action = ItemOf(popup, item)) {
        state.found = true;
        state.enabled = action->isEnabled();
        state.checked = action->isChecked();
    }
    ClosePopup(popup);
    return state;
}

bool ChooseMenuItem(CMDIFrameWnd& frame, std::string_view menu, std::string_view item) {
    QMenu* popup = PopupOf(frame, menu);
    if (!popup) return false;
    OpenPopup(popup);
    QAction* action = ItemOf(popup, item);
    const bool usable = action && action->isEnabled();
    ClosePopup(popup);
    if (!usable) return false;
    action->trigger();
    ProcessEvents();
    return true;
}

std::vector<std::string> MenuItems(CMDIFrameWnd& frame, std::string_view menu) {
    std::vector<std::string> out;
    QMenu* popup = PopupOf(frame, menu);
    if (!popup) return out;
    OpenPopup(popup);
    for (QAction* action : popup->actions()) {
        if (action->isSeparator()) {
            out.push_back("-");
            continue;
        }
        QString text = action->text();
        text.remove('&');
        out.push_back(FromQString(text));
    }
    ClosePopup(popup);
    return out;
}

bool ClickToolBarButton(CMDIFrameWnd& frame, UINT command) {
    QAction* action = frame.FindToolBarButton(command);
    if (!action || !frame.ToolBarWidget()) return false;
    QWidget* button = frame.ToolBarWidget()->widgetForAction(action);
    if (!button || !button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ProcessEvents();
    return true;
}

std::optional<bool> ToolBarButtonEnabled(CMDIFrameWnd& frame, UINT command) {
    QAction* action = frame.FindToolBarButton(command);
    if (!action) return std::nullopt;
    return action->isEnabled();
}

unsigned DeliverDrop(CWnd& view, const std::map<UINT, std::vector<uint8_t>>& data, unsigned allowed, CPoint point) {
    QWidget* w = DrawingWidget(view);
    if (!w) return DROPEFFECT_NONE;
    QMimeData mime;
    for (const auto& [format, bytes] : data)
        mime.setData(ToQString(MimeTypeOfFormat(format)),
                     QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    Qt::DropActions actions;
    if (allowed & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (allowed & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (allowed & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    const CPoint origin = view.ClientPoint(0, 0);
    const QPointF at(point.x - origin.x, point.y - origin.y);
    QDragEnterEvent enter(at.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted()) return DROPEFFECT_NONE;
    QDragMoveEvent move(at.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    if (!move.isAccepted()) return DROPEFFECT_NONE;
    QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(w, &drop);
    if (!drop.isAccepted()) return DROPEFFECT_NONE;
    switch (drop.dropAction()) {
        case Qt::CopyAction: return DROPEFFECT_COPY;
        case Qt::MoveAction: return DROPEFFECT_MOVE;
        case Qt::LinkAction: return DROPEFFECT_LINK;
        default: return DROPEFFECT_NONE;
    }
}

std::pair<std::string, std::string> ToolBarButtonTexts(CMDIFrameWnd& frame, UINT command) {
    QAction* action = frame.FindToolBarButton(command);
    if (!action) return {};
    return {FromQString(action->toolTip()), FromQString(action->statusTip())};
}

void HoverToolBarButton(CMDIFrameWnd& frame, UINT command) {
    QAction* action = frame.FindToolBarButton(command);
    if (!action || !frame.ToolBarWidget()) return;
    QWidget* button = frame.ToolBarWidget()->widgetForAction(action);
    if (!button) return;
    QTest::mouseMove(button, button->rect().center());
    // The status tip is what a hovered action shows in the status bar.
    action->hover();
    ProcessEvents();
}

void PressFrameKey(CMDIFrameWnd& frame, UINT virtualKey, bool shift) {
    if (!frame.Widget()) return;
    QTest::keyClick(frame.Widget(), QtKeyOf(virtualKey), shift ? Qt::ShiftModifier : Qt::NoModifier);
    ProcessEvents();
}

}  // namespace guitest

// The system libraries' leaks are not reported (see system_library_leaks.h).
extern "C" const char* __lsan_default_suppressions() { return platform::gui::kSystemLibraryLeaks; }
