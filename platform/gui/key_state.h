#pragma once
// GetKeyState: the state of a key at the last input event, the high bit set while it is
// down. Left and right Shift are told apart (VK_LSHIFT, VK_RSHIFT); VK_SHIFT is either.
// The lock keys (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) give the low bit while their lock is on.
// Tests set the states with a hook instead of pressing keys (for a lock key: true, on).

#include <functional>

#include "platform/gui/gui_types.h"

class QObject;

short GetKeyState(int virtualKey);

// Installs the application-wide tracking of the Shift keys (once, after the Qt application exists).
void InstallKeyStateTracking();

// While set, GetKeyState asks the hook instead (true: down).
void SetKeyStateHook(std::function<bool(int virtualKey)> hook);

// For the status bar's lock indicators: the callback runs after each key event, once the
// event is handled; it goes with its owner.
void OnKeyEventHandled(QObject* owner, std::function<void()> callback);
