/*
 * Drives the framework's windows from a test: it finds the Qt widget or action behind a window or
 * command, feeds it input, lets the event queue settle and hands the result back as plain values.
 * Mouse helpers turn client coordinates into widget coordinates by subtracting the client position
 * of the widget's corner. Menu and toolbar helpers go through the frame's own actions. File
 * dialogs block the caller in a modal loop, so their answers come from timers started beforehand.
 * The Qt application must exist first, so EnsureApplication comes before the other calls.
 */
#include "platform/gui/gui_test_support.h"
#include "platform/gui/system_library_leaks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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

// The event widget wins over the outer widget when there is one. The result may still be null for
// a window without a widget, so callers check it.
QWidget* DrawingWidget(CWnd& window) { return window.EventWidget() ? window.EventWidget() : window.Widget(); }

// Letters, digits and function keys run in the same order in both numberings, so an offset is
// enough: 'C' is 'A' + 2 and becomes Key_A + 2, which is Key_C. The remaining keys need the table;
// a code outside it becomes Key_unknown, which callers send like any other key.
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
        case VK_CAPITAL: return Qt::Key_CapsLock;
        case VK_NUMLOCK: return Qt::Key_NumLock;
        case VK_SCROLL: return Qt::Key_ScrollLock;
        case 0x20: return Qt::Key_Space;
        default: return Qt::Key_unknown;
    }
}

QMenu* PopupOf(CMDIFrameWnd& frame, std::string_view menu) { return frame.FindMenu(menu); }

// Compares the whole text after dropping each "&", with case respected. With duplicate texts the
// first item in menu order wins. The menu must not be null.
QAction* ItemOf(QMenu* menu, std::string_view item) {
    for (QAction* action : menu->actions()) {
        QString text = action->text();
        text.remove('&');
        if (text == ToQString(item)) return action;
    }
    return nullptr;
}

// popup() returns at once, unlike exec(), so the caller can read the items while the menu is open.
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
    // A repeated call ends here, so key tracking is not installed a second time.
    if (QApplication::instance()) return;
    // Must come before the constructor below, which picks the platform plugin from this variable.
    // A value already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication holds on to argc by reference and to the argv array, so these must live as long
    // as it does; hence static.
    static int argc = 1;
    static char name[] = "guitest";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    // Tests close main windows one after another; without this, closing the last one would ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallKeyStateTracking();
}

void ClearQuitRequest() {
    // The application's own loop forgets a quit request when it starts and when it ends.
    QTimer::singleShot(0, QApplication::instance(), [] { QCoreApplication::exit(0); });
    // The timer queued above ends this loop as soon as it runs. Call it with no other application
    // loop running, because Qt refuses to nest exec().
    QCoreApplication::exec();
}

// Handling one event often posts another, so the queue is worked through five times. Each round
// stops taking events after 20 ms, about 100 ms in total, though a handler that is already running
// is not cut short.
void ProcessEvents() {
    for (int round = 0; round < 5; ++round) {
        // processEvents() does not carry out deleteLater() requests when called outside a running
        // loop, so they are delivered explicitly; the null receiver means those of any object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Right and bottom are exclusive and the box is clipped to the picture: {-5, 0, 3, 2} on a 10 by
// 10 picture looks at columns 0 to 2 and rows 0 to 1, six pixels.
int Picture::Count(COLORREF colour, CRect box) const {
    int n = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height); ++y)
        for (int x = std::max(box.left, 0); x < std::min(box.right, width); ++x)
            if (At(x, y) == colour) ++n;
    return n;
}

// Converting to RGB32 first gives one pixel layout without alpha, whatever the source format.
// Pixels are stored row by row, as Picture::At expects: with width 10, point (3, 2) is at index
// 23.
static Picture FromImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Picture p;
    p.width = image.width();
    p.height = image.height();
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = FromQRgb(image.pixel(x, y));
    return p;
}

// grab() has the widget paint itself into a pixmap, so the window need not be on screen. Without a
// widget the picture is empty.
Picture Render(CWnd& window) {
    QWidget* w = DrawingWidget(window);
    if (!w) return {};
    return FromImage(w->grab().toImage());
}

Picture FromBitmap(const CBitmap& bitmap) { return bitmap.Image() ? FromImage(*bitmap.Image()) : Picture{}; }

// QMdiArea is a scroll area whose child windows live in its viewport, so the viewport is grabbed
// and not the area itself.
Picture RenderClientArea(CMDIFrameWnd& frame) {
    QMdiArea* area = frame.MdiArea();
    return area ? FromImage(area->viewport()->grab().toImage()) : Picture{};
}

// The caller keeps the small picture inside the large one; beyond the edge At() returns its
// out-of-range value instead of a pixel.
static bool PictureAt(const Picture& small, const Picture& large, int x0, int y0) {
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            if (small.At(x, y) != large.At(x0 + x, y0 + y)) return false;
    return true;
}

// Matches may overlap and come row by row: a 2 by 2 block of one colour in a 4 by 3 picture of
// that colour is found six times. An empty small picture would match everywhere, so it gives no
// result.
std::vector<CPoint> FindPicture(const Picture& small, const Picture& large) {
    std::vector<CPoint> found;
    if (small.width == 0 || small.height == 0) return found;
    for (int y = 0; y + small.height <= large.height; ++y)
        for (int x = 0; x + small.width <= large.width; ++x)
            if (PictureAt(small, large, x, y)) found.push_back({x, y});
    return found;
}

static void SendClick(CWnd& window, CPoint point, bool twice, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* w = DrawingWidget(window);
    if (!w) return;
    // The client position of the widget's top-left corner. With an origin of (0, 100), client
    // point (10, 130) lands on widget point (10, 30).
    const CPoint origin = window.ClientPoint(0, 0);
    const QPoint at(point.x - origin.x, point.y - origin.y);
    if (twice) QTest::mouseDClick(w, button, Qt::NoModifier, at);
    else QTest::mouseClick(w, button, Qt::NoModifier, at);
    ProcessEvents();
}

void Click(CWnd& window, CPoint point) { SendClick(window, point, false); }
void DoubleClick(CWnd& window, CPoint point) { SendClick(window, point, true); }
void RightClick(CWnd& window, CPoint point) { SendClick(window, point, false, Qt::RightButton); }

void DragMouse(CWnd& window, CPoint from, const std::vector<CPoint>& path, bool escapeBeforeRelease) {
    QWidget* w = DrawingWidget(window);
    // An empty path has no last point to release at, so nothing is sent at all.
    if (!w || path.empty()) return;
    const CPoint origin = window.ClientPoint(0, 0);
    const auto local = [&](CPoint p) { return QPointF(p.x - origin.x, p.y - origin.y); };
    // Posted events belong to Qt, which deletes them after delivery in the order posted: moves,
    // then Esc if asked for, then the release. A move names no changed button but reports the left
    // one as held.
    for (const CPoint& p : path)
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseMove, local(p), w->mapToGlobal(local(p)),
                                                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
    if (escapeBeforeRelease)
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    const QPointF end = local(path.back());
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, end, w->mapToGlobal(end), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
    // Sent, not posted: the handler runs now and finds the rest waiting.
    QMouseEvent press(QEvent::MouseButtonPress, local(from), w->mapToGlobal(local(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // Delivers whatever the press handler left in the queue, for a handler that does not track the
    // mouse in a loop of its own.
    ProcessEvents();
}

void MoveMouse(CWnd& window, CPoint point) {
    QWidget* w = DrawingWidget(window);
    if (!w) return;
    const CPoint origin = window.ClientPoint(0, 0);
    const QPointF at(point.x - origin.x, point.y - origin.y);
    // No button is held, and Qt passes such a move on only to a widget that has mouse tracking on.
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    ProcessEvents();
}

// The key goes straight to the drawing widget, whether or not it holds the focus.
void PressKey(CWnd& window, UINT virtualKey, bool shift) {
    QWidget* w = DrawingWidget(window);
    if (!w) return;
    QTest::keyClick(w, QtKeyOf(virtualKey), shift ? Qt::ShiftModifier : Qt::NoModifier);
    ProcessEvents();
}

void PressTitleBarClose(CWnd& window) {
    QWidget* w = window.Widget();
    if (!w) return;
    w->show();
    w->close();
    // Deferred deletions run here, so the widget may be gone afterwards and must not be touched
    // again.
    ProcessEvents();
}

MenuItemState OpenMenuAndRead(CMDIFrameWnd& frame, std::string_view menu, std::string_view item) {
    MenuItemState state;
    QMenu* popup = PopupOf(frame, menu);
    if (!popup) return state;
    // The state is read between opening and closing, once the update rules have set it. A missing
    // menu and a missing item both leave found false.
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
    // Noted while the pop-up is open. The action is used again after closing, so hiding a menu
    // must not rebuild its items.
    const bool usable = action && action->isEnabled();
    ClosePopup(popup);
    if (!usable) return false;
    // Triggered after the pop-up has closed, so the menu does not stay open over a command that
    // runs a modal dialog. Such a dialog needs its answer arranged before this call.
    action->trigger();
    ProcessEvents();
    return true;
}

namespace {
std::vector<std::string> ItemTexts(QMenu* popup) {
    std::vector<std::string> out;
    for (QAction* action : popup->actions()) {
        if (action->isSeparator()) {
            out.push_back("-");
            continue;
        }
        QString text = action->text();
        text.remove('&');
        out.push_back(FromQString(text));
    }
    return out;
}
}  // namespace

std::vector<std::string> MenuItems(CMDIFrameWnd& frame, std::string_view menu) {
    QMenu* popup = PopupOf(frame, menu);
    if (!popup) return {};
    OpenPopup(popup);
    std::vector<std::string> out = ItemTexts(popup);
    ClosePopup(popup);
    return out;
}

// Reads the submenu through its item without opening either menu, so the texts are those last set.
// An item that is missing or has no submenu gives an empty list.
std::vector<std::string> SubmenuItems(CMDIFrameWnd& frame, std::string_view menu, std::string_view submenu) {
    QMenu* popup = PopupOf(frame, menu);
    QAction* item = popup ? ItemOf(popup, submenu) : nullptr;
    return item && item->menu() ? ItemTexts(item->menu()) : std::vector<std::string>{};
}

bool ClickToolBarButton(CMDIFrameWnd& frame, UINT command) {
    QAction* action = frame.FindToolBarButton(command);
    if (!action || !frame.ToolBarWidget()) return false;
    // The widget the toolbar made for the action. Clicking it sends real mouse events through the
    // button instead of triggering the action directly.
    QWidget* button = frame.ToolBarWidget()->widgetForAction(action);
    if (!button || !button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ProcessEvents();
    return true;
}

// No value means there is no such button, which keeps it apart from a greyed one.
std::optional<bool> ToolBarButtonEnabled(CMDIFrameWnd& frame, UINT command) {
    QAction* action = frame.FindToolBarButton(command);
    if (!action) return std::nullopt;
    return action->isEnabled();
}

// Plays the three stages of a drag in turn and stops at the first one the view refuses. The events
// are sent synchronously, so the data on this stack frame outlives the handlers, which must not
// keep a pointer to it.
unsigned DeliverDrop(CWnd& view, const std::map<UINT, std::vector<uint8_t>>& data, unsigned allowed, CPoint point) {
    QWidget* w = DrawingWidget(view);
    if (!w) return DROPEFFECT_NONE;
    QMimeData mime;
    for (const auto& [format, bytes] : data)
        mime.setData(ToQString(MimeTypeOfFormat(format)),
                     QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // The effects are separate bits and may be combined: copy and move together offer the view
    // both actions to choose from.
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
    // The drop starts from the action the view settled on during the move; its drop handler can
    // still change it, and the final choice is what gets returned.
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

// Does nothing when the button is missing; a greyed button is hovered like any other.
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

// Saves only when the folder variable and the name are both non-empty, so a ShownFileDialog
// without a shot name leaves no picture. The folder is created when needed.
static bool SaveWidgetShot(QWidget* w, const std::string& name) {
    const char* folder = std::getenv("RAIDSUITE_SHOTS");
    if (!w || !folder || !*folder || name.empty()) return false;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    return w->grab().save(QString::fromLocal8Bit(folder) + "/" + ToQString(name) + ".png", "PNG");
}

bool SaveShot(CWnd& window, const std::string& name) {
    QWidget* w = window.Widget();
    if (w && !w->isVisible()) w->show();
    // Lets the layout and painting caused by show() finish before the picture is taken.
    ProcessEvents();
    return SaveWidgetShot(w, name);
}

// Boxes the file dialog shows over itself in the next few seconds are read and answered:
// Yes when the test asked to replace, else No, else their only button. The first is kept.
static void AnswerBoxesOver(QFileDialog* dialog, ShownFileDialog* shown) {
    // A child of the dialog, so it is destroyed with it and its callback cannot use a dead dialog.
    auto* timer = new QTimer(dialog);
    // 250 ticks of 20 ms make 5 seconds. The count is shared because the callback is copied into
    // the connection.
    auto tries = std::make_shared<int>(250);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, dialog, shown] {
        if (--*tries <= 0) timer->deleteLater();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Leaves alone a box that belongs to some other window.
        if (!box || box->parentWidget() != dialog) return;
        const bool replace = shown && shown->replace;
        // A later box is still answered, but does not overwrite the first question or its picture.
        if (shown && shown->question.empty()) {
            shown->question = FromQString(box->text());
            if (!shown->shot.empty()) SaveWidgetShot(box, shown->shot + "_question");
        }
        // When replace is false, a box with Yes and No gets No; a box with just OK has no No
        // button, so OK is clicked. With none of these the box is rejected, so it cannot block the
        // test.
        QAbstractButton* button = box->button(replace ? QMessageBox::Yes : QMessageBox::No);
        if (!button) button = box->button(QMessageBox::Ok);
        if (button) button->click();
        else box->reject();
    });
    timer->start(20);
}

// Finds its way by the object names inside Qt's own file dialog. Without a name field the dialog
// is cancelled with Esc, just as for an empty name.
static void AnswerFileDialog(QFileDialog* dialog, const std::string& name, ShownFileDialog* shown) {
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (shown) {
        shown->answered = true;
        shown->save = dialog->acceptMode() == QFileDialog::AcceptSave;
        shown->title = FromQString(dialog->windowTitle());
        shown->filters.clear();
        // The file types as the dialog's list shows them to the user.
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) {
            for (int i = 0; i < types->count(); ++i) shown->filters.push_back(FromQString(types->itemText(i)));
        }
        // Read before anything is typed, so it is the name the dialog proposed.
        shown->name = edit ? FromQString(edit->text()) : std::string();
        SaveWidgetShot(dialog, shown->shot);
    }
    if (name.empty() || !edit) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    // Typed without the completion list, whose pop-up would take the Enter.
    edit->setCompleter(nullptr);
    // The folder chosen first, as a user browses to it, then the name typed.
    const QFileInfo target(ToQString(name));
    // "/tmp/a/b.txt" opens folder "/tmp/a" and then types "b.txt"; a relative name is typed as it
    // stands.
    if (target.isAbsolute()) dialog->setDirectory(target.absolutePath());
    edit->setFocus();
    // Selecting the proposed name makes the typed one replace it.
    edit->selectAll();
    QTest::keyClicks(edit, target.isAbsolute() ? target.fileName() : ToQString(name));
    // Must be started before Enter: a box opened by it runs its own modal loop inside that key
    // press, and only a timer can reach it there.
    AnswerBoxesOver(dialog, shown);
    QTest::keyClick(edit, Qt::Key_Return);
    // Enter in the name field does not reach the default button on every platform: click it.
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* accept = box ? box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                            : QDialogButtonBox::Open)
                              : nullptr;
    // If Enter already closed the dialog, the button must not be pressed as well.
    if (dialog->isVisible() && accept) QTest::mouseClick(accept, Qt::LeftButton);
    // A dialog that refused the name is closed after a while, so that no test hangs.
    QTimer::singleShot(3000, dialog, [dialog] {
        if (dialog->isVisible()) dialog->reject();
    });
}

// Returns at once; the timer then fires inside the modal loop of the dialog the test opens. The
// name is copied, but shown is kept as a pointer and must live until the dialog has finished; it
// may be null.
void AnswerNextFileDialog(std::string name, ShownFileDialog* shown) {
    // Looks for the dialog every 20 ms for up to 5 s.
    auto* timer = new QTimer(QApplication::instance());
    auto tries = std::make_shared<int>(250);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, name, shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Keeps waiting while tries remain. Other modal windows do not count as a file dialog, and
        // on the last try the timer is given up without an answer.
        if (!dialog && --*tries > 0) return;
        // Stopped before answering, because the answer can run nested event loops in which another
        // tick would answer the same dialog twice.
        timer->stop();
        timer->deleteLater();
        if (dialog) AnswerFileDialog(dialog, name, shown);
    });
    timer->start(20);
}

// Sent to the frame's outer widget and not to a drawing widget, as accelerators belong to the
// frame.
void PressFrameKey(CMDIFrameWnd& frame, UINT virtualKey, bool shift) {
    if (!frame.Widget()) return;
    QTest::keyClick(frame.Widget(), QtKeyOf(virtualKey), shift ? Qt::ShiftModifier : Qt::NoModifier);
    ProcessEvents();
}

bool PressKeyWhereFocused(CMDIFrameWnd& frame, UINT virtualKey) {
    if (!frame.Widget()) return false;
    frame.Widget()->activateWindow();
    // Activation takes effect through events, so the focus is looked up only after they have run.
    ProcessEvents();
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return false;
    QTest::keyClick(focused, QtKeyOf(virtualKey));
    ProcessEvents();
    // True says the key reached a focused widget, not that something handled it.
    return true;
}

}  // namespace guitest

// The system libraries' leaks are not reported (see system_library_leaks.h).
extern "C" const char* __lsan_default_suppressions() { return platform::gui::kSystemLibraryLeaks; }
