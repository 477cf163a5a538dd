/*
 * Draws a text window with a one-cell shadow along its right and bottom edges and can put back
 * what both covered. Show saves the cells below, draws the shadow, then flushes the window; Hide
 * writes the saved cells back. The save has to precede the drawing, or the shadow would be kept as
 * background.
 */
#include "textconsole/twin/shadow_window.h"

#include <algorithm>

namespace twin {

CShadowWindow::~CShadowWindow() {
    // Hiding must happen here, while the saved cells still exist; the base destructor can no
    // longer reach this override.
    if (shown_) CShadowWindow::Hide();
}

bool CShadowWindow::PrepareBuffers() {
    if (!AllocateCells()) return false;
    const CTextRect outer = OuterRect();
    const size_t outerArea = static_cast<size_t>(outer.width) * static_cast<size_t>(outer.height);
    if (saveBackground_ && (!backgroundAllocated_ || savedBackground_.size() != outerArea)) {
        savedBackground_.assign(outerArea, Cell{});
        backgroundAllocated_ = true;
    }
    shadowCells_.assign(static_cast<size_t>(width) + static_cast<size_t>(height), Cell{});
    // Read only while hidden, as a shown window could find its own image there.
    if (!shown_ && saveBackground_) ReadBeneath(outer, savedBackground_);
    return true;
}

bool CShadowWindow::Show() {
    if (!shown_) FollowPlacement();
    if (!PrepareBuffers()) return false;
    DrawShadow();
    SetShown(true);
    Flush();
    return true;
}

// Expects what lies below to have been drawn anew: it is taken as the new background before shadow
// and window go over it.
void CShadowWindow::Repaint() {
    if (!shown_ || !HasCells()) return;
    const CTextRect outer = OuterRect();
    if (saveBackground_ && backgroundAllocated_ &&
        savedBackground_.size() == static_cast<size_t>(outer.width) * static_cast<size_t>(outer.height))
        ReadBeneath(outer, savedBackground_);
    if (shadowCells_.size() == static_cast<size_t>(width) + static_cast<size_t>(height)) DrawShadow();
    WriteBeneath(CTextRect(origin, width, height), cells_);
}

// Keeps the characters beneath and changes only their attribute. A 10 x 4 window at (5, 3) shades
// row 7 in columns 6 to 15 and column 15 in rows 4 to 7; the corner (15, 7) belongs to both
// strips.
void CShadowWindow::DrawShadow() {
    if (!hasShadow_ || width <= 0 || height <= 0) return;
    std::span<Cell> bottom(shadowCells_.data(), static_cast<size_t>(width));
    std::span<Cell> right(shadowCells_.data() + width, static_cast<size_t>(height));
    const CTextRect bottomStrip(origin.x + 1, origin.y + height, width, 1);
    const CTextRect rightStrip(origin.x + width, origin.y + 1, 1, height);
    // Cells beneath that lie outside the target keep this fill and are not written back.
    std::fill(shadowCells_.begin(), shadowCells_.end(), Cell{' ', kShadowAttr});
    ReadBeneath(bottomStrip, bottom);
    ReadBeneath(rightStrip, right);
    for (Cell& c : shadowCells_) c.attr = kShadowAttr;
    WriteBeneath(bottomStrip, bottom);
    WriteBeneath(rightStrip, right);
}

void CShadowWindow::Hide() {
    if (shown_ && saveBackground_ && backgroundAllocated_) WriteBeneath(OuterRect(), savedBackground_);
    SetShown(false);
}

bool CShadowWindow::SetSaveBackground(bool save) {
    saveBackground_ = save;
    if (save) {
        // Room for window and shadow: 10 x 4 needs 11 * 5 = 55 cells. PrepareBuffers fills them at
        // the next Show from hidden.
        savedBackground_.assign(static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1), Cell{});
        backgroundAllocated_ = true;
    } else {
        savedBackground_.clear();
        backgroundAllocated_ = false;
    }
    return true;
}

bool CShadowWindow::Resize(int32_t w, int32_t h) {
    // The strips no longer fit the new size; while they are empty Repaint leaves the shadow out,
    // until PrepareBuffers sizes them again.
    shadowCells_.clear();
    return CTextWindow::Resize(w, h);
}

bool CShadowWindow::SelectScheme(int index) {
    if (!CTextWindow::SelectScheme(index)) return false;
    DrawShadow();
    return true;
}

}  // namespace twin
