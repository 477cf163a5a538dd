/*
 * Draws a progress bar into a text window of its own, one row high or three with a frame. Create
 * builds the window and sets the range, SetValue only stores a clamped value, and Redraw turns
 * that value into blocks through BarText. A new value therefore reaches the window only with the
 * next Show or Redraw.
 */
#include "textconsole/twin/progress_bar.h"

#include <algorithm>

#include "textconsole/twin/shadow_window.h"

namespace twin {

CProgressBar::CProgressBar(const CTextPoint& position, const ProgressBarStyle& style, CTextWindow* parent)
    : position_(position), style_(style), parent_(parent) {
    style_.barWidth = std::max(style_.barWidth, 1);
}

CProgressBar::~CProgressBar() = default;

// The window is built once; a later call keeps it and resets only range, value and titles.
bool CProgressBar::Create(int minimum, int maximum, std::string_view topTitle, std::string_view bottomTitle) {
    if (!window_) {
        const bool framed = style_.frameStyle != 0;
        const CTextRect rect =
            framed ? CTextRect(position_, style_.barWidth + 2, 3) : CTextRect(position_, style_.barWidth, 1);
        const WindowStyle ws{style_.frameStyle, style_.frameAttr, style_.fillAttr, style_.textAttr, style_.fillChar};
        if (style_.shadow) window_ = std::make_unique<CShadowWindow>(rect, ws, parent_);
        else window_ = std::make_unique<CTextWindow>(rect, ws, parent_);
    }
    minimum_ = minimum;
    maximum_ = maximum;
    value_ = minimum;
    topTitle_ = topTitle;
    bottomTitle_ = bottomTitle;
    return true;
}

void CProgressBar::SetValue(int value) {
    // The range may run downwards, so the bounds are put in order first: a bar from 100 to 0 still
    // accepts 0 to 100.
    value_ = std::clamp(value, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
}

// Counts in half blocks, rounding down: width 20, range 0 to 100 and value 33 give 33 * 20 * 2 /
// 100 = 13 halves, so six full blocks and a half one.
std::string CProgressBar::BarText() const {
    const int64_t span = static_cast<int64_t>(maximum_) - minimum_;
    // An empty range has nothing to show progress over.
    const int64_t halves = span == 0 ? 0 : (static_cast<int64_t>(value_) - minimum_) * style_.barWidth * 2 / span;
    std::string bar(static_cast<size_t>(std::clamp<int64_t>(halves / 2, 0, style_.barWidth)),
                    static_cast<char>(kFullBlock));
    if ((halves & 1) != 0 && static_cast<int>(bar.size()) < style_.barWidth)
        bar.push_back(static_cast<char>(kHalfBlock));
    return bar;
}

bool CProgressBar::Show() {
    if (!window_ || !window_->Show()) return false;
    Redraw();
    return true;
}

void CProgressBar::Redraw() {
    if (!window_) return;
    const bool framed = style_.frameStyle != 0;
    const int col = framed ? 1 : 0, row = framed ? 1 : 0;
    const bool old = window_->GetAutoFlush();
    window_->SetAutoFlush(false);
    // Blanking the row first removes blocks left over from a higher value.
    window_->FillRow(col, row, style_.barWidth, style_.fillChar, style_.fillAttr);
    window_->PutTextAttr(col, row, BarText(), style_.textAttr);
    if (framed) {
        if (!topTitle_.empty()) window_->PutCentredAttr(0, topTitle_, style_.frameAttr);
        if (!bottomTitle_.empty()) window_->PutCentredAttr(2, bottomTitle_, style_.frameAttr);
    }
    window_->SetAutoFlush(old);
}

}  // namespace twin
