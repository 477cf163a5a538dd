/*
 * Turns a grid of console cells into escape sequences for a terminal. The back buffer is the
 * wanted picture and the front buffer what the terminal shows; Render writes the cells that differ
 * and brings the front up to date. It also remembers the terminal's cursor and colours to leave
 * out needless sequences, so its output must reach the terminal complete and in order, or
 * Invalidate must be called.
 */
#include "platform/console/ansi_renderer.h"

#include <algorithm>

#include "platform/console/cp437.h"

namespace platform::console {
namespace {

// The console has blue in bit 0 and red in bit 2, ANSI the other way round; green stays. 1 becomes
// 4, and 3 becomes 6.
int AnsiColour(int console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendMove(std::string& out, Point p) {
    out += "\x1b[";
    AppendNumber(out, p.y + 1);
    out += ';';
    AppendNumber(out, p.x + 1);
    out += 'H';
}

}  // namespace

// 0x1E, bright yellow on blue, gives 90 + 3 and 40 + 4, so "\x1b[93;44m".
std::string AttributeToSgr(uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x0F;
    std::string out = "\x1b[";
    AppendNumber(out, ((fg & 8) ? 90 : 30) + AnsiColour(fg));
    out += ';';
    AppendNumber(out, ((bg & 8) ? 100 : 40) + AnsiColour(bg));
    out += 'm';
    return out;
}

void AnsiRenderer::Resize(Size size) {
    size.width = std::max(size.width, 0);
    size.height = std::max(size.height, 0);
    std::vector<Cell> next(static_cast<size_t>(size.width) * size.height);
    const int w = std::min(size.width, size_.width);
    const int h = std::min(size.height, size_.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) next[static_cast<size_t>(y) * size.width + x] = At(x, y);
    // Changed only after the copy, which still reads the old cells through At.
    size_ = size;
    back_ = std::move(next);
    front_.assign(back_.size(), Cell{});
    Invalidate();
    // Sizes the write counters by the new back buffer, so it has to come after that is in place.
    ResetCounts();
}

void AnsiRenderer::ResetCounts() {
    cellsWritten_ = 0;
    writesOn_.assign(back_.size(), 0);
}

void AnsiRenderer::Invalidate() {
    // The values set here match no real state, so the next Render sends everything again.
    frontValid_ = false;
    lastAttr_ = -1;
    termCursor_ = {-1, -1};
    termShown_ = -1;
    termShape_ = -1;
}

std::string AnsiRenderer::Render(const CursorState& cursor) {
    std::string body;
    if (!frontValid_) body += "\x1b[0m\x1b[2J";  // unknown contents: clear, then every cell
    for (int y = 0; y < size_.height; ++y) {
        for (int x = 0; x < size_.width; ++x) {
            const size_t i = static_cast<size_t>(y) * size_.width + x;
            const Cell& want = back_[i];
            if (frontValid_ && front_[i] == want) continue;
            // Neighbouring cells need no move, as writing one already carries the cursor to the
            // next.
            if (termCursor_ != Point{x, y}) AppendMove(body, {x, y});
            if (lastAttr_ != want.attr) {
                body += AttributeToSgr(want.attr);
                lastAttr_ = want.attr;
            }
            AppendCp437AsUtf8(body, want.ch);
            front_[i] = want;
            ++cellsWritten_;
            ++writesOn_[i];
            // Without autowrap the cursor sticks at the last column: its place is then unknown
            // to us in the sense that the next cell to the right does not exist.
            termCursor_ = (x + 1 < size_.width) ? Point{x + 1, y} : Point{-1, -1};
        }
    }
    frontValid_ = true;

    std::string out;
    // The drawing is built first because the cursor is hidden only if there is any. An unchanged
    // picture with an unchanged cursor gives an empty string.
    const bool drew = !body.empty();
    if (drew && termShown_ != 0) {
        out += "\x1b[?25l";  // no cursor flicker across the drawing
        termShown_ = 0;
    }
    out += body;
    const int shape = cursor.size >= 50 ? 2 : 4;  // steady block or steady underline
    if (cursor.shown) {
        // The inner max keeps the bounds valid for an empty grid, where the last column would be
        // -1.
        const Point p{std::clamp(cursor.position.x, 0, std::max(size_.width - 1, 0)),
                      std::clamp(cursor.position.y, 0, std::max(size_.height - 1, 0))};
        if (termCursor_ != p || p != lastCursorPos_) {
            AppendMove(out, p);
            termCursor_ = p;
        }
        lastCursorPos_ = p;
        if (termShape_ != shape) {
            out += "\x1b[";
            AppendNumber(out, shape);
            out += " q";
            termShape_ = shape;
        }
        if (termShown_ != 1) {
            out += "\x1b[?25h";
            termShown_ = 1;
        }
    } else if (termShown_ != 0) {
        out += "\x1b[?25l";
        termShown_ = 0;
    }
    return out;
}

}  // namespace platform::console
