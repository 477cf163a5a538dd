#pragma once
// Keeps what the terminal shows (front) and what it should show (back) as cell buffers and
// produces the ANSI bytes that bring the front up to the back: only changed cells, cursor
// moves only where the next changed cell is not where the terminal's cursor already is,
// colour changes only when the attribute differs from the last one written. The terminal
// runs with autowrap off, so writing the bottom-right cell never scrolls.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/cell.h"

namespace platform::console {

// The SGR sequence of a console attribute: the console's colour numbers have blue in bit 0
// and red in bit 2, ANSI the other way round; the intensity bit selects the bright colours.
std::string AttributeToSgr(uint8_t attr);

// Cursor shape as DECSCUSR knows it: a size of half the cell or more shows a block.
struct CursorState {
    Point position;
    bool shown = true;
    int size = 25;
};

class AnsiRenderer {
public:
    // A new size keeps the overlapping top-left cells of the back buffer and forces a full
    // redraw, as does Invalidate() (the terminal's contents are unknown, e.g. after a resume).
    void Resize(Size size);
    Size GetSize() const { return size_; }
    void Invalidate();

    Cell& At(int x, int y) { return back_[static_cast<size_t>(y) * size_.width + x]; }
    const Cell& At(int x, int y) const { return back_[static_cast<size_t>(y) * size_.width + x]; }

    // Bytes that update the terminal; empty when nothing changed since the last call.
    std::string Render(const CursorState& cursor);

    // Counts of the cells written to the terminal since the last ResetCounts (or resize):
    // all of them, and those on one cell.
    uint64_t CellsWritten() const { return cellsWritten_; }
    uint32_t WritesOn(int x, int y) const { return writesOn_[static_cast<size_t>(y) * size_.width + x]; }
    void ResetCounts();

private:
    Size size_;
    std::vector<Cell> back_;
    std::vector<Cell> front_;
    bool frontValid_ = false;
    // What the terminal is known to have: -1 / false for unknown.
    int lastAttr_ = -1;
    Point termCursor_{-1, -1};
    int termShown_ = -1;
    int termShape_ = -1;
    Point lastCursorPos_{-1, -1};
    uint64_t cellsWritten_ = 0;
    std::vector<uint32_t> writesOn_;
};

}  // namespace platform::console
