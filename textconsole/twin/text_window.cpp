/*
 * Keeps a buffer of cells for each window and moves rectangles of cells between that buffer and
 * whatever lies beneath, which is the parent's buffer or the screen. Drawing calls change the
 * buffer and then flush it, and a flush into a parent makes the parent flush in turn, until the
 * top window writes to the screen. Show saves the covered cells and Hide puts them back, so
 * overlapping windows need to be hidden in the reverse order of showing. A list of the shown
 * windows lets RepaintShown rebuild the picture from the bottom up.
 */
#include "textconsole/twin/text_window.h"

#include <algorithm>

namespace twin {
namespace {

// A negative side counts as zero, so -3 x 5 gives 0 and not a huge unsigned number.
size_t Area(int32_t w, int32_t h) { return static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)); }

// The overlap of `r` with a w x h area at the origin, as a console rectangle.
Rect Clip(const CTextRect& r, int32_t w, int32_t h) {
    // For example, a 6 x 4 rectangle at (-3,-2) against a 10 x 5 area leaves 3 x 2 cells at (0,0).
    return platform::console::ClipRect(Rect{r.origin.x, r.origin.y, r.width, r.height}, {w, h});
}

// The shown windows, oldest first (one thread draws).
std::vector<CTextWindow*>& ShownWindows() {
    // Holds plain pointers that own nothing; the destructor takes a window out before its memory
    // goes.
    static std::vector<CTextWindow*> list;
    return list;
}

}  // namespace

// Allocates no cells; that waits for the first Show. The scheme table is kept by pointer, so it
// has to outlive the window.
CTextWindow::CTextWindow(const CTextRect& rect, const WindowStyle& s, CTextWindow* parent,
                         const WindowStyle* schemeTable, int schemeCount)
    : CTextRect(rect.origin, std::max(rect.width, 0), std::max(rect.height, 0)),
      style(s),
      parent_(parent),
      schemeTable_(schemeTable),
      schemeCount_(schemeTable ? schemeCount : 0) {}

CTextWindow::~CTextWindow() {
    // Restoring the background writes into the parent, so the parent must still exist when a shown
    // child is destroyed.
    if (shown_) CTextWindow::Hide();
    SetShown(false);
}

void CTextWindow::SetShown(bool shown) {
    std::vector<CTextWindow*>& list = ShownWindows();
    // Added only on the change from hidden to shown, so showing a window twice neither lists it
    // twice nor alters its place in the order.
    if (shown && !shown_) list.push_back(this);
    if (!shown) std::erase(list, this);
    shown_ = shown;
}

void CTextWindow::Repaint() {
    if (!shown_ || !cellsAllocated_) return;
    const CTextRect area(origin, width, height);
    // What lies beneath must be read before the window's own cells are written over it, or Hide
    // would later restore the window's own picture.
    if (saveBackground_ && backgroundAllocated_ && savedBackground_.size() == Area(width, height))
        ReadBeneath(area, savedBackground_);
    WriteBeneath(area, cells_);
}

void CTextWindow::RepaintShown() {
    const std::vector<CTextWindow*> list = ShownWindows();  // a repaint shows or hides no window
    // The screen's own windows have their new size already: each window first takes the
    // place its room now gives, then is drawn there.
    for (CTextWindow* w : list) {
        w->FollowPlacement();
        w->Repaint();
    }
}

CTextPoint CTextWindow::RoomSize(const CTextWindow* parent) {
    if (parent) return CTextPoint(parent->width, parent->height);
    int w = 0, h = 0;
    GetScreenSize(w, h);
    return CTextPoint(w, h);
}

void CTextWindow::SetPlacement(Placement place, CTextPoint placedIn) {
    placement_ = std::move(place);
    placedRoom_ = placedIn;
}

// Asks the placement for a new origin only if the room differs from the one last used. With a
// placement that centres 20 columns, a change from 80 to 100 columns moves x from 30 to 40.
void CTextWindow::FollowPlacement() {
    if (!placement_) return;
    const CTextPoint room = RoomSize(parent_);
    if (room.x == placedRoom_.x && room.y == placedRoom_.y) return;
    placedRoom_ = room;
    origin = placement_(room.x, room.y);
}

// Changes only the buffers: the old area is not restored and the new one is not drawn until a
// later flush or repaint. The blank background is given the new size so that Repaint accepts it
// and fills it with what really lies beneath.
void CTextWindow::Reshape(const CTextRect& rect) {
    origin = rect.origin;
    width = std::max(rect.width, 0);
    height = std::max(rect.height, 0);
    cells_.assign(Area(width, height), Cell{style.fillChar, style.fillAttr});
    cellsAllocated_ = true;
    if (saveBackground_) {
        savedBackground_.assign(Area(width, height), Cell{});
        backgroundAllocated_ = true;
    }
    Clear();
}

// The pointer leads into the window's buffer, so it must not be kept across a Resize or Reshape.
const Cell* CTextWindow::CellAt(int32_t col, int32_t row) const {
    if (!cellsAllocated_ || col < 0 || row < 0 || col >= width || row >= height) return nullptr;
    return &cells_[static_cast<size_t>(row) * width + col];
}

// `cells` is laid out by the unclipped width of `r`, so source positions count from its origin
// even where that is negative. With `r` 6 x 4 at (-3,-2), cell (0,0) comes from index 2 * 6 + 3 =
// 15. A span too short for `r` copies nothing.
void CTextWindow::CopyIn(const CTextRect& r, std::span<const Cell> cells) {
    if (!cellsAllocated_ || cells.size() < Area(r.width, r.height)) return;
    const Rect c = Clip(r, width, height);
    for (int32_t y = c.y; y < c.y + c.height; ++y)
        for (int32_t x = c.x; x < c.x + c.width; ++x)
            cells_[static_cast<size_t>(y) * width + x] =
                cells[static_cast<size_t>(y - r.origin.y) * r.width + (x - r.origin.x)];
}

// Positions of `r` outside this window leave the matching entries of `cells` as they were. CopyIn
// clips in the same way, so those entries are not written back either.
void CTextWindow::CopyOut(const CTextRect& r, std::span<Cell> cells) const {
    if (!cellsAllocated_ || cells.size() < Area(r.width, r.height)) return;
    const Rect c = Clip(r, width, height);
    for (int32_t y = c.y; y < c.y + c.height; ++y)
        for (int32_t x = c.x; x < c.x + c.width; ++x)
            cells[static_cast<size_t>(y - r.origin.y) * r.width + (x - r.origin.x)] =
                cells_[static_cast<size_t>(y) * width + x];
}

void CTextWindow::ReadBeneath(const CTextRect& r, std::span<Cell> cells) const {
    if (parent_) parent_->CopyOut(r, cells);
    else ReadScreenRect(Rect{r.origin.x, r.origin.y, r.width, r.height}, cells);
}

void CTextWindow::WriteBeneath(const CTextRect& r, std::span<const Cell> cells) const {
    if (parent_) {
        parent_->CopyIn(r, cells);
        // Passes the change upward. If the parent is hidden or has its automatic flush off, the
        // cells wait in its buffer.
        parent_->Flush();
    } else {
        WriteScreenRect(Rect{r.origin.x, r.origin.y, r.width, r.height}, cells);
    }
}

bool CTextWindow::AllocateCells() {
    // Cells are created once and survive Hide, so a window shown again has its old contents. Text
    // put before they exist is dropped by the drawing methods.
    if (cellsAllocated_) return true;
    cells_.assign(Area(width, height), Cell{style.fillChar, style.fillAttr});
    cellsAllocated_ = true;
    Clear();
    return true;
}

bool CTextWindow::Show() {
    // A window already shown must not move here, because its saved background belongs to the
    // present origin.
    if (!shown_) FollowPlacement();
    if (!AllocateCells()) return false;
    const CTextRect area(origin, width, height);
    if (saveBackground_) {
        if (!backgroundAllocated_ || savedBackground_.size() != Area(width, height)) {
            savedBackground_.assign(Area(width, height), Cell{});
            backgroundAllocated_ = true;
        }
        // Skipped for a window already shown, since its own cells now lie there and would be saved
        // as the background.
        if (!shown_) ReadBeneath(area, savedBackground_);
    }
    // Comes before Flush, which does nothing for a window not marked as shown.
    SetShown(true);
    Flush();
    return true;
}

// Without a saved background the window's cells stay visible beneath; only the shown state
// changes.
void CTextWindow::Hide() {
    if (shown_ && saveBackground_ && backgroundAllocated_)
        WriteBeneath(CTextRect(origin, width, height), savedBackground_);
    SetShown(false);
}

bool CTextWindow::SetSaveBackground(bool save) {
    saveBackground_ = save;
    if (save) {
        savedBackground_.assign(Area(width, height), Cell{});
        backgroundAllocated_ = true;
    } else {
        savedBackground_.clear();
        backgroundAllocated_ = false;
    }
    return true;
}

bool CTextWindow::Resize(int32_t w, int32_t h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // Before the first show there is nothing to copy or redraw, so the new size is just recorded
    // for AllocateCells.
    if (!cellsAllocated_) {
        width = w;
        height = h;
        return true;
    }
    const bool wasShown = shown_;
    std::vector<Cell> old = std::move(cells_);
    const int32_t oldW = width, oldH = height;
    // Has to run while width and height still hold the old size, as the saved background is
    // written back with them.
    Hide();
    const bool save = saveBackground_;
    saveBackground_ = false;
    width = w;
    height = h;
    cells_.assign(Area(w, h), Cell{style.fillChar, style.fillAttr});
    Clear();
    // Old and new rows have different lengths, so each index uses its own width. From 4 x 2 to 2 x
    // 3, two columns of two rows are copied and the third row keeps the fill.
    for (int32_t y = 0; y < std::min(oldH, h); ++y)
        for (int32_t x = 0; x < std::min(oldW, w); ++x)
            cells_[static_cast<size_t>(y) * w + x] = old[static_cast<size_t>(y) * oldW + x];
    // The frame belongs to the new border: without this a window made shorter (a menu that
    // hides an item) would show its old inner row where its bottom frame should be.
    DrawFrame();
    saveBackground_ = save;
    // Show reads the background for the new area, and the window becomes the newest in the list of
    // shown windows.
    if (wasShown) return Show();
    return true;
}

void CTextWindow::Move(int32_t x, int32_t y) {
    // Dropped first, as the Show below could otherwise ask the placement and replace the requested
    // position.
    placement_ = nullptr;
    if (shown_) {
        Hide();
        origin.Set(x, y);
        Show();
    } else {
        origin.Set(x, y);
    }
}

bool CTextWindow::SelectScheme(int index) {
    if (!schemeTable_ || index < 0 || index >= schemeCount_) return false;
    schemeIndex_ = index;
    style = schemeTable_[index];
    // Characters stay, but attributes given to single texts are lost. The frame gets its own
    // attribute back from DrawFrame.
    for (Cell& c : cells_) c.attr = style.fillAttr;
    DrawFrame();
    Flush();
    return true;
}

void CTextWindow::SetFrameAttr(uint8_t attr) {
    style.frameAttr = attr;
    DrawFrame();
    Flush();
}

// Later parts overwrite earlier ones, which settles narrow windows: with one row the bottom parts
// remain, and with one column the right-hand ones. Only the buffer changes, so a caller that wants
// the frame seen must flush.
void CTextWindow::DrawFrame() {
    if (!cellsAllocated_ || style.frameStyle < 1 || style.frameStyle > 15 || width <= 0 || height <= 0) return;
    const auto put = [&](int32_t x, int32_t y, FramePart part) {
        cells_[static_cast<size_t>(y) * width + x] = Cell{FrameChar(style.frameStyle, part), style.frameAttr};
    };
    for (int32_t x = 0; x < width; ++x) {
        put(x, 0, FRAME_TOP);
        put(x, height - 1, FRAME_BOTTOM);
    }
    for (int32_t y = 1; y < height; ++y) put(0, y, FRAME_LEFT);
    for (int32_t y = 0; y < height - 1; ++y) put(width - 1, y, FRAME_RIGHT);
    put(0, 0, FRAME_TOP_LEFT);
    put(width - 1, 0, FRAME_TOP_RIGHT);
    put(0, height - 1, FRAME_BOTTOM_LEFT);
    put(width - 1, height - 1, FRAME_BOTTOM_RIGHT);
}

void CTextWindow::Clear() {
    if (!cellsAllocated_) return;
    const bool old = autoFlush_;
    // Keeps an overriding DrawFrame from flushing halfway. Clear does not flush by itself, so the
    // emptied cells appear with the next flush.
    autoFlush_ = false;
    std::fill(cells_.begin(), cells_.end(), Cell{style.fillChar, style.fillAttr});
    DrawFrame();
    autoFlush_ = old;
}

// Frame cells inside the rectangle are overwritten too and are not redrawn.
void CTextWindow::FillRect(const CTextRect& rect) {
    if (!cellsAllocated_) return;
    const Rect c = Clip(rect, width, height);
    for (int32_t y = c.y; y < c.y + c.height; ++y)
        for (int32_t x = c.x; x < c.x + c.width; ++x)
            cells_[static_cast<size_t>(y) * width + x] = Cell{style.fillChar, style.fillAttr};
    Flush();
}

void CTextWindow::PutTextAttr(int32_t col, int32_t row, std::string_view text, uint8_t attr) {
    if (!cellsAllocated_) return;
    if (row >= 0 && row < height) {
        for (size_t i = 0; i < text.size(); ++i) {
            // Added in 64 bits, so a column near the int32_t limit cannot overflow. Each byte of
            // the text takes one cell.
            const int64_t x = static_cast<int64_t>(col) + static_cast<int64_t>(i);
            if (x < 0) continue;
            if (x >= width) break;
            cells_[static_cast<size_t>(row) * width + static_cast<size_t>(x)] =
                Cell{static_cast<uint8_t>(text[i]), attr};
        }
    }
    Flush();
}

void CTextWindow::FillRow(int32_t col, int32_t row, int32_t count, uint8_t ch, uint8_t attr) {
    if (!cellsAllocated_) return;
    if (row >= 0 && row < height && count > 0) {
        // Both ends are clipped before the loop: column -2 with count 5 in a window 4 wide fills
        // columns 0 to 2.
        const int64_t start = std::max<int64_t>(col, 0);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(col) + count, width);
        for (int64_t x = start; x < end; ++x)
            cells_[static_cast<size_t>(row) * width + static_cast<size_t>(x)] = Cell{ch, attr};
    }
    Flush();
}

void CTextWindow::PutCentredAttr(int32_t row, std::string_view text, uint8_t attr) {
    // Division rounds toward zero. Width 5 with two characters gives column 1 and leaves the spare
    // column on the right; width 4 with seven gives -1, which cuts one character on the left and
    // two on the right.
    const int64_t col = (static_cast<int64_t>(width) - static_cast<int64_t>(text.size())) / 2;
    // Text too long for its start column to fit in int32_t is not drawn, which keeps the cast
    // below in range.
    if (col < INT32_MIN) return;
    PutTextAttr(static_cast<int32_t>(col), row, text, attr);
}

// Turning it on sends what has gathered in the buffer; turning it off makes this Flush do nothing.
void CTextWindow::SetAutoFlush(bool on) {
    autoFlush_ = on;
    if (cellsAllocated_) Flush();
}

void CTextWindow::Flush() {
    if (shown_ && autoFlush_ && cellsAllocated_) WriteBeneath(CTextRect(origin, width, height), cells_);
}

// Origins are relative to the parent, so they are added up along the chain: 1 in 2 in 5 gives
// screen column 8.
CTextPoint CTextWindow::GetScreenOrigin() const {
    CTextPoint p = origin;
    for (const CTextWindow* w = parent_; w; w = w->parent_) p.Add(w->origin);
    return p;
}

}  // namespace twin
