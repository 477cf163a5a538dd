#pragma once
// The key loop of a list and a menu: the control is drawn active, keys go to it until it
// answers or one of the run's extra keys ends it, and it is drawn inactive again.

#include <cstdint>
#include <functional>
#include <span>

#include "textconsole/dialog_state.h"

namespace textconsole {

// What the loop asks of the control it runs.
struct KeyLoopControl {
    std::function<void(uint8_t attr)> setFrameAttr;
    std::function<void()> redraw;
    std::function<int()> readKey;
    std::function<int()> selection;
    // The control's answer to a key; DIALOG_GO_ON to go on reading.
    std::function<int(int key)> handleKey;
    // Remembers the chosen line, where the dialogs opened from it cascade.
    std::function<void()> keepSelection;
};

// Runs `control` in the colours of `scheme`; an `initialResult` other than DIALOG_GO_ON ends
// the run at once, after one drawing. A choice made after a loss of access is followed by
// access opened anew.
DialogResult RunKeyLoop(const KeyLoopControl& control, int scheme, std::span<const int> extraKeys, int initialResult);

}  // namespace textconsole
