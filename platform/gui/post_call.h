#pragma once
// A call posted to a window: it runs from the message loop after the current handler has
// returned (as a posted message would), in the order posted, and is dropped when the window
// is destroyed first.

#include <functional>

class CWnd;

// False when the window has no widget (the call is dropped).
bool PostWindowCall(CWnd& window, std::function<void()> call);
