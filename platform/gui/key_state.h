#pragma once
// GetKeyState: the state of a key at the last input event, the high bit set while it is
// down. Left and right Shift are told apart (VK_LSHIFT, VK_RSHIFT); VK_SHIFT is either.
// Tests set the states with a hook instead of pressing keys.

#include <functional>

#include "platform/gui/gui_types.h"

short GetKeyState(int virtualKey);

// Installs the application-wide tracking of the Shift keys (once, after the Qt application exists).
void InstallKeyStateTracking();

// While set, GetKeyState asks the hook instead (true: down).
void SetKeyStateHook(std::function<bool(int virtualKey)> hook);
