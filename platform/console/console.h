#pragma once
// The narrow console interfaces the text-window toolkit works on: the screen (cells, a
// cursor, teletype text and a clock) and, apart from it, the keyboard, so that a test can
// give a screen its keys from a script. Two implementations of both: the real terminal and
// an in-memory fake for tests. Nothing above these interfaces touches the terminal.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/console/cell.h"

namespace platform::console {

// The keyboard: whether a key waits, and a blocking read of the next key code.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual bool KeyWaiting() = 0;
    virtual int ReadKey() = 0;
};

class Console {
public:
    virtual ~Console() = default;

    // The screen size now; a terminal that was resized reports its new size here.
    virtual Size GetSize() = 0;

    // Copy a rectangle of `rect.width * rect.height` cells, row by row, from or to the screen.
    // Only the part inside the screen is transferred; cells of the buffer that fall outside
    // are left as they are (read) or ignored (write). A write reaches the screen at once,
    // unless a redraw is being composed (below).
    virtual void ReadRect(const Rect& rect, std::span<Cell> cells) = 0;
    virtual void WriteRect(const Rect& rect, std::span<const Cell> cells) = 0;

    // Cursor position on the screen; positions outside are clamped to it.
    virtual Point GetCursor() = 0;
    virtual void SetCursor(Point p) = 0;
    virtual bool IsCursorShown() = 0;
    virtual void ShowCursor(bool shown) = 0;
    // Cursor size in percent of the cell (1..100); false for a size outside that range.
    virtual int GetCursorSize() = 0;
    virtual bool SetCursorSize(int percent) = 0;

    // Teletype output of code page 437 text at the cursor (for texts shown before or
    // after the screen exists); '\n' starts a new line.
    virtual void WriteText(std::string_view text) = 0;

    // Monotonic milliseconds and a sleep on the same clock.
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(unsigned ms) = 0;

    // A redraw of the whole screen: from ComposeScreen on, writes and cursor changes are
    // gathered and reach the screen together as one frame at PresentScreen, or at the latest
    // when the program waits for a key, sleeps or writes teletype text. A console that keeps
    // no terminal to send frames to (the fake) may show every write at once.
    virtual void ComposeScreen() {}
    virtual void PresentScreen() {}

    // Called with the new size when the console notices that the screen changed size: the
    // terminal while it waits for keys (and when asked for its size), the fake when a test
    // resizes it. The screen's cells then hold the old ones where they overlap.
    void SetResizeHandler(std::function<void(Size)> handler) { resizeHandler_ = std::move(handler); }

protected:
    void NotifyResize(Size size) {
        if (resizeHandler_) resizeHandler_(size);
    }

private:
    std::function<void(Size)> resizeHandler_;
};

}  // namespace platform::console
