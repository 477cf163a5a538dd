/*
 * Keeps the screen as a plain row-by-row vector of cells that writes change at once, with no
 * frames or terminal bytes in between. Alongside the cells it counts write calls and cursor
 * visibility changes and records teletype text, for tests to inspect.
 */
#include "platform/console/fake_console.h"

#include <algorithm>

namespace platform::console {

FakeConsole::FakeConsole(Size size, Cell fill) : size_(size), fill_(fill) {
    // Negative dimensions count as 0, so the product cannot turn into a huge allocation.
    cells_.assign(static_cast<size_t>(std::max(size.width, 0)) * std::max(size.height, 0), fill);
}

void FakeConsole::SetSize(Size size) {
    std::vector<Cell> next(static_cast<size_t>(std::max(size.width, 0)) * std::max(size.height, 0), fill_);
    // At() indexes with size_.width, so the old size and cells must stay in place until this copy
    // is done.
    for (int y = 0; y < std::min(size.height, size_.height); ++y)
        for (int x = 0; x < std::min(size.width, size_.width); ++x)
            next[static_cast<size_t>(y) * size.width + x] = At(x, y);
    cells_ = std::move(next);
    size_ = size;
    // The cursor is clamped again once size_ is new, and the handler is called last so that it
    // finds the finished screen.
    SetCursor(cursor_);
    NotifyResize(size);
}

std::string FakeConsole::RowText(int y, int x, int count) const {
    std::string out;
    if (y < 0 || y >= size_.height) return out;
    // A negative count means up to the end of the row. With x -2 and count 5 the end is 3, so
    // columns 0 to 2 are returned.
    const int end = count < 0 ? size_.width : std::min(size_.width, x + count);
    for (int i = std::max(x, 0); i < end; ++i) out.push_back(static_cast<char>(At(i, y).ch));
    return out;
}

void FakeConsole::ReadRect(const Rect& rect, std::span<Cell> cells) {
    const Rect c = ClipRect(rect, size_);
    if (c.Empty() || cells.size() < static_cast<size_t>(rect.width) * rect.height) return;
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int x = c.x; x < c.x + c.width; ++x)
            cells[static_cast<size_t>(y - rect.y) * rect.width + (x - rect.x)] = At(x, y);
}

void FakeConsole::WriteRect(const Rect& rect, std::span<const Cell> cells) {
    // Counts calls, including those that are clipped away or whose buffer is too small.
    ++writes_;
    const Rect c = ClipRect(rect, size_);
    if (c.Empty() || cells.size() < static_cast<size_t>(rect.width) * rect.height) return;
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int x = c.x; x < c.x + c.width; ++x)
            cells_[static_cast<size_t>(y) * size_.width + x] =
                cells[static_cast<size_t>(y - rect.y) * rect.width + (x - rect.x)];
}

void FakeConsole::SetCursor(Point p) {
    cursor_.x = std::clamp(p.x, 0, std::max(size_.width - 1, 0));
    cursor_.y = std::clamp(p.y, 0, std::max(size_.height - 1, 0));
}

void FakeConsole::ShowCursor(bool shown) {
    // Only a real change counts; showing a shown cursor again does not.
    if (shown != shown_) ++showChanges_;
    shown_ = shown;
}

bool FakeConsole::SetCursorSize(int percent) {
    if (percent < 1 || percent > 100) return false;
    cursorSize_ = percent;
    return true;
}

void FakeConsole::WriteText(std::string_view text) {
    for (char c : text) {
        // The text goes to the record and moves the cursor, but the cells keep their contents.
        teletype_.push_back(c);
        if (c == '\n') {
            cursor_.x = 0;
            if (cursor_.y + 1 < size_.height) ++cursor_.y;
        } else if (cursor_.x + 1 < size_.width) {
            ++cursor_.x;
        } else {
            cursor_.x = 0;
            if (cursor_.y + 1 < size_.height) ++cursor_.y;
        }
    }
}

}  // namespace platform::console
