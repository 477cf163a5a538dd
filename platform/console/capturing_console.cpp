/*
 * Forwards console calls to a ComposedScreen whose output callback only adds up bytes and frames,
 * so drawing takes its normal path up to the last step. Waiting for a key or sleeping first
 * presents a redraw still being composed, so the counters include it by then.
 */
#include "platform/console/capturing_console.h"

#include <algorithm>

namespace platform::console {

CapturingConsole::CapturingConsole(Size size)
    : screen_([this](std::string_view out) {
          bytes_ += out.size();
          ++frames_;
      }) {
    // As the terminal console opens: the first frame is the program's first screen.
    screen_.Compose();
    screen_.Resize(size);
    screen_.ShowCursor(false);
}

uint32_t CapturingConsole::MostWritesOnACell() const {
    uint32_t most = 0;
    const Size s = screen_.GetSize();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) most = std::max(most, WritesOn(x, y));
    return most;
}

void CapturingConsole::ResetCounts() {
    bytes_ = 0;
    frames_ = 0;
    screen_.Renderer().ResetCounts();
}

void CapturingConsole::Resize(Size size) {
    // Composing holds back what the resize handler draws, so it leaves as one frame; a redraw that
    // was already open stays open for its own present.
    const bool composing = screen_.Composing();
    screen_.Compose();
    screen_.Resize(size);
    NotifyResize(size);
    if (!composing) screen_.Present();
}

bool CapturingConsole::SetCursorSize(int percent) {
    if (percent < 1 || percent > 100) return false;
    screen_.SetCursorSize(percent);
    return true;
}

bool CapturingConsole::KeyWaiting() {
    if (screen_.Composing()) screen_.Present();
    return keys_.KeyWaiting();
}

int CapturingConsole::ReadKey() {
    if (screen_.Composing()) screen_.Present();
    // Runs after the present, so the hook sees counters that include the current frame.
    if (beforeRead) beforeRead();
    return keys_.ReadKey();
}

void CapturingConsole::SleepMs(unsigned ms) {
    if (screen_.Composing()) screen_.Present();
    now_ += ms;
}

}  // namespace platform::console
