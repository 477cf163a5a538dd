#include "platform/gui/key_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace {

std::function<bool(int)>& Hook() {
    static std::function<bool(int)> hook;
    return hook;
}

bool g_leftShift = false;
bool g_rightShift = false;
bool g_control = false;
bool g_capsLock = false;
bool g_numLock = false;
bool g_scrollLock = false;

// X11 modifier bits of a key event's state: Caps Lock, and Num Lock on the usual mapping.
constexpr quint32 kLockMask = 0x02;
constexpr quint32 kNumLockMask = 0x10;

// One lock from a key event. The event's state is the one before the key: a lock key's own
// press turns it over; its release says nothing (X unlocks on the release, after the state
// was taken); any other key brings the state as it is.
void TrackLock(bool& lock, bool haveNative, bool inState, bool ownKey, bool down) {
    const bool now = haveNative ? inState : lock;
    if (!ownKey) lock = now;
    else if (down) lock = !now;
}

// Scroll Lock has no modifier bit and is only turned over by its own key.
void TrackLocks(const QKeyEvent* key, bool down) {
    const quint32 native = key->nativeModifiers();
    const bool haveNative = QGuiApplication::platformName() == QLatin1String("xcb");
    if (key->isAutoRepeat()) return;
    TrackLock(g_capsLock, haveNative, (native & kLockMask) != 0, key->key() == Qt::Key_CapsLock, down);
    TrackLock(g_numLock, haveNative, (native & kNumLockMask) != 0, key->key() == Qt::Key_NumLock, down);
    if (key->key() == Qt::Key_ScrollLock && down) g_scrollLock = !g_scrollLock;
}

struct KeyListener {
    QPointer<QObject> owner;
    std::function<void()> callback;
};
std::vector<KeyListener>& Listeners() {
    static std::vector<KeyListener> listeners;
    return listeners;
}

void NotifyListeners() {
    std::erase_if(Listeners(), [](const KeyListener& l) { return l.owner.isNull(); });
    const std::vector<KeyListener> now = Listeners();
    for (const KeyListener& l : now)
        if (!l.owner.isNull()) l.callback();
}

// The X11 key symbol of the right Shift key (the left one is 0xffe1, and any other Shift).
constexpr quint32 kShiftRightSym = 0xffe2;

class KeyStateTracker : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            TrackLocks(key, event->type() == QEvent::KeyPress);
            // After the event is handled, so that the listeners read the states it leaves.
            QTimer::singleShot(0, QApplication::instance(), &NotifyListeners);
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
            if (!(key->modifiers() & Qt::ShiftModifier) && key->key() != Qt::Key_Shift)
                g_leftShift = g_rightShift = false;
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

void OnKeyEventHandled(QObject* owner, std::function<void()> callback) {
    Listeners().push_back({owner, std::move(callback)});
}

static bool LockOn(int virtualKey) {
    if (Hook()) return Hook()(virtualKey);
    if (virtualKey == int(VK_CAPITAL)) return g_capsLock;
    if (virtualKey == int(VK_NUMLOCK)) return g_numLock;
    return g_scrollLock;
}

short GetKeyState(int virtualKey) {
    if (virtualKey == int(VK_CAPITAL) || virtualKey == int(VK_NUMLOCK) || virtualKey == int(VK_SCROLL))
        return LockOn(virtualKey) ? 1 : 0;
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
