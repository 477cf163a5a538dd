/*
 * Draws a value and its peak as one-line bars scaled to a maximum.
 */
#include "textconsole/statistics/stat_bar.h"

#include <algorithm>

namespace textconsole {

CStatBar::CStatBar(const twin::CTextPoint& topLeft, int32_t columns, uint8_t attr, const twin::WindowStyle& windowStyle,
                   twin::CTextWindow* parent)
    : CTextWindow(twin::CTextRect(topLeft, columns, 1), windowStyle, parent), attr_(attr) {}

void CStatBar::SetValue(uint32_t value) {
    value_ = value;
    peak_ = std::max(peak_, value);
}

int32_t CStatBar::Cells(uint32_t amount) const {
    // Width 50, amount 30 and maximum 100 fill 15 cells; 64 bits keep the product from
    // overflowing.
    const uint64_t cells = static_cast<uint64_t>(std::max(width, 0)) * amount / maximum_;
    return static_cast<int32_t>(std::min<uint64_t>(cells, static_cast<uint64_t>(std::max(width, 0))));
}

void CStatBar::Draw() {
    Clear();
    // The peak goes first, since the value's run overwrites its left part.
    if (showPeak_) FillRow(0, 0, Cells(peak_), kBarPeakChar, attr_);
    FillRow(0, 0, Cells(value_), kBarValueChar, attr_);
    Flush();
}

}  // namespace textconsole
