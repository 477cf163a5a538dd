#pragma once
// A rectangular text window with its own cells. It can save and restore what lies beneath
// it, draws a frame, and passes its cells to its parent window (which passes them on) or,
// at the top, to the screen. Every copy is clipped to its target: a child placed partly
// outside its parent shows only the part inside.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/screen.h"
#include "textconsole/twin/text_rect.h"

namespace twin {

class CTextWindow : public CTextRect {
public:
    // `schemeTable` (with `schemeCount` records) serves SelectScheme; may be null.
    CTextWindow(const CTextRect& rect, const WindowStyle& style, CTextWindow* parent = nullptr,
                const WindowStyle* schemeTable = nullptr, int schemeCount = 0);
    ~CTextWindow() override;
    CTextWindow(const CTextWindow&) = delete;
    CTextWindow& operator=(const CTextWindow&) = delete;

    virtual void DrawFrame();
    virtual bool Show();
    virtual void Hide();
    virtual bool SetSaveBackground(bool save);
    virtual bool Resize(int32_t width, int32_t height);
    virtual bool SelectScheme(int index);
    virtual void Draw() {}

    bool ResizeBy(int32_t dw, int32_t dh) { return Resize(width + dw, height + dh); }
    void Move(int32_t x, int32_t y);
    void SetFrameAttr(uint8_t attr);
    void Clear();
    void FillRect(const CTextRect& rect);
    void PutText(int32_t col, int32_t row, std::string_view text) { PutTextAttr(col, row, text, style.textAttr); }
    void PutTextAttr(int32_t col, int32_t row, std::string_view text, uint8_t attr);
    void PutTextAt(const CTextPoint& p, std::string_view text) { PutTextAttr(p.x, p.y, text, style.textAttr); }
    void PutTextAtAttr(const CTextPoint& p, std::string_view text, uint8_t attr) { PutTextAttr(p.x, p.y, text, attr); }
    void FillRow(int32_t col, int32_t row, int32_t count, uint8_t ch, uint8_t attr);
    void FillRowAt(const CTextPoint& p, int32_t count, uint8_t ch, uint8_t attr) { FillRow(p.x, p.y, count, ch, attr); }
    void PutCentred(int32_t row, std::string_view text) { PutCentredAttr(row, text, style.textAttr); }
    void PutCentredAttr(int32_t row, std::string_view text, uint8_t attr);
    void SetAutoFlush(bool on);
    bool GetAutoFlush() const { return autoFlush_; }
    void Flush();
    CTextPoint GetScreenOrigin() const;

    // Draws the window again over what lies beneath it now, saving that first: for a screen
    // rebuilt beneath its windows (a resized terminal).
    virtual void Repaint();
    // Every shown window repainted, in the order they were shown.
    static void RepaintShown();
    // Where the window stands in a room of the given size (its parent's cells, or the
    // screen): for a place that follows that size, such as a centred box or a list moved in
    // from the right or bottom edge.
    using Placement = std::function<CTextPoint(int32_t roomWidth, int32_t roomHeight)>;
    // The window keeps to `place` (its place now is taken as that of the room as it is):
    // when the room has another size at a show or a repaint of the shown windows, the
    // window moves first. A Move ends it.
    void SetPlacement(Placement place) { SetPlacement(std::move(place), RoomSize(parent_)); }
    // The same for a place worked out earlier, in a room of size `placedIn`.
    void SetPlacement(Placement place, CTextPoint placedIn);
    // The size of the room a window with this parent stands in (x columns, y rows).
    static CTextPoint RoomSize(const CTextWindow* parent);
    // New place and size with fresh cells for a shown window, which stays shown and keeps
    // its place among the shown windows (the screen's own windows on a resize).
    void Reshape(const CTextRect& rect);

    bool IsShown() const { return shown_; }
    int SchemeIndex() const { return schemeIndex_; }
    CTextWindow* Parent() const { return parent_; }

    // The window's own cells (frame included), for inspection; empty before the first show.
    std::span<const Cell> Cells() const { return cells_; }
    const Cell* CellAt(int32_t col, int32_t row) const;

    // Clipped cell transfer with this window's cells; `r` is in this window's coordinates.
    void CopyIn(const CTextRect& r, std::span<const Cell> cells);
    void CopyOut(const CTextRect& r, std::span<Cell> cells) const;

    WindowStyle style;

protected:
    // What lies beneath: the parent's cells, or the screen for a top-level window. A write
    // to the parent flushes it.
    void ReadBeneath(const CTextRect& r, std::span<Cell> cells) const;
    void WriteBeneath(const CTextRect& r, std::span<const Cell> cells) const;
    bool AllocateCells();
    bool HasCells() const { return cellsAllocated_; }
    // Every change of `shown_` goes through here: it keeps the list of shown windows.
    void SetShown(bool shown);
    // The place `placement_` gives, taken when the room changed size since the last one.
    void FollowPlacement();

    std::vector<Cell> cells_;
    std::vector<Cell> savedBackground_;
    bool cellsAllocated_ = false;
    bool backgroundAllocated_ = false;
    bool shown_ = false;
    bool saveBackground_ = true;
    bool autoFlush_ = true;
    CTextWindow* parent_;
    const WindowStyle* schemeTable_;
    int schemeCount_;
    int schemeIndex_ = 0;

private:
    Placement placement_;
    CTextPoint placedRoom_;
};

}  // namespace twin
