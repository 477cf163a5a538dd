/*
 * Applies cell and cursor changes to the renderer's back buffer and then sends the difference to
 * the output callback. Changes go through Update, which holds them back while a redraw is
 * composed; WriteText and Present send regardless and end the composing.
 */
#include "platform/console/composed_screen.h"

#include <algorithm>
#include <string>

namespace platform::console {

void ComposedScreen::Read(const Rect& rect, std::span<Cell> cells) const {
    const Rect c = ClipRect(rect, renderer_.GetSize());
    // The buffer must hold the whole unclipped rectangle, even if only part of it is visible;
    // otherwise nothing is copied.
    if (c.Empty() || cells.size() < static_cast<size_t>(rect.width) * rect.height) return;
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int x = c.x; x < c.x + c.width; ++x)
            cells[static_cast<size_t>(y - rect.y) * rect.width + (x - rect.x)] = renderer_.At(x, y);
}

void ComposedScreen::Write(const Rect& rect, std::span<const Cell> cells) {
    const Rect c = ClipRect(rect, renderer_.GetSize());
    if (c.Empty() || cells.size() < static_cast<size_t>(rect.width) * rect.height) return;
    // Buffer positions count from the unclipped origin: with rect.x at -2, screen column 0 takes
    // buffer column 2.
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int x = c.x; x < c.x + c.width; ++x)
            renderer_.At(x, y) = cells[static_cast<size_t>(y - rect.y) * rect.width + (x - rect.x)];
    Update();
}

void ComposedScreen::WriteText(std::string_view text) {
    const Size s = renderer_.GetSize();
    Point& at = cursor_.position;
    for (char c : text) {
        if (c == '\n') {
            at.x = 0;
            // On the bottom row the cursor stays there: nothing scrolls, and later text overwrites
            // that row.
            if (at.y + 1 < s.height) ++at.y;
            continue;
        }
        if (at.x < s.width && at.y < s.height) renderer_.At(at.x, at.y) = Cell{static_cast<uint8_t>(c), 0x07};
        if (at.x + 1 < s.width) {
            ++at.x;
        } else {
            at.x = 0;
            if (at.y + 1 < s.height) ++at.y;
        }
    }
    Present();
}

void ComposedScreen::SetCursor(Point p) {
    const Size s = renderer_.GetSize();
    // The inner max keeps the upper bound at 0 for an empty screen, since std::clamp needs low <=
    // high.
    cursor_.position = {std::clamp(p.x, 0, std::max(s.width - 1, 0)), std::clamp(p.y, 0, std::max(s.height - 1, 0))};
    Update();
}

void ComposedScreen::ShowCursor(bool shown) {
    cursor_.shown = shown;
    Update();
}

void ComposedScreen::SetCursorSize(int percent) {
    cursor_.size = percent;
    Update();
}

void ComposedScreen::Present() {
    composing_ = false;
    Send();
}

void ComposedScreen::Send() {
    const std::string out = renderer_.Render(cursor_);
    // No difference means no call, so the callback is not given empty frames.
    if (!out.empty() && output_) output_(out);
}

}  // namespace platform::console
