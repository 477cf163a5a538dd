#include "platform/gui/key_state.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

std::function<bool(int)>& Hook() {
    static std::function<bool(int)> hook;
    return hook;
}

bool g_leftShift = false;
bool g_rightShift = false;
bool g_control = false;

// X11 key symbols of the two Shift keys.
constexpr quint32 kShiftLeftSym = 0xffe1;
constexpr quint32 kShiftRightSym = 0xffe2;

class KeyStateTracker : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                const bool down = event->type() == QEvent::KeyPress;
                if (key->key() == Qt::Key_Shift) {
                    if (key->nativeVirtualKey() == kShiftRightSym) g_rightShift = down;
                    else g_leftShift = down;  // also when the platform does not say which
                } else if (key->key() == Qt::Key_Control) {
                    g_control = down;
                }
            }
            // A modifier state that contradicts ours (a key released outside the program) wins.
            if (!(key->modifiers() & Qt::ShiftModifier) && key->key() != Qt::Key_Shift) g_leftShift = g_rightShift = false;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void InstallKeyStateTracking() {
    static KeyStateTracker* tracker = nullptr;
    if (tracker || !QApplication::instance()) return;
    tracker = new KeyStateTracker();
    tracker->setParent(QApplication::instance());
    QApplication::instance()->installEventFilter(tracker);
}

void SetKeyStateHook(std::function<bool(int)> hook) { Hook() = std::move(hook); }

short GetKeyState(int virtualKey) {
    bool down = false;
    if (Hook()) {
        down = Hook()(virtualKey);
        if (virtualKey == int(VK_SHIFT)) down = down || Hook()(int(VK_LSHIFT)) || Hook()(int(VK_RSHIFT));
    } else {
        switch (virtualKey) {
            case VK_LSHIFT: down = g_leftShift; break;
            case VK_RSHIFT: down = g_rightShift; break;
            case VK_SHIFT: down = g_leftShift || g_rightShift; break;
            case VK_CONTROL: down = g_control; break;
            default: break;
        }
    }
    return down ? static_cast<short>(0x8000) : 0;
}
