#pragma once
// A bar of a statistics row: a run of full blocks for the value over a run of shaded cells
// for the highest value seen, both against the bar's maximum.

#include <cstdint>

#include "textconsole/twin/text_window.h"

namespace textconsole {

inline constexpr uint8_t kBarValueChar = 0xDB;
inline constexpr uint8_t kBarPeakChar = 0xB1;

class CStatBar : public twin::CTextWindow {
public:
    // One row at `origin` of `parent`, `width` cells, drawn in `attr`.
    CStatBar(const twin::CTextPoint& origin, int32_t width, uint8_t attr, const twin::WindowStyle& style,
             twin::CTextWindow* parent);

    void Draw() override;

    // A maximum of 0 becomes 1.
    void SetMaximum(uint32_t maximum) { maximum_ = maximum == 0 ? 1 : maximum; }
    // Sets the value and raises the peak to it; the peak is never lowered.
    void SetValue(uint32_t value);
    void SetShowPeak(bool on) { showPeak_ = on; }

    uint32_t Value() const { return value_; }
    uint32_t Peak() const { return peak_; }
    uint32_t Maximum() const { return maximum_; }

private:
    // Cells of the bar that `amount` fills, at most its width.
    int32_t Cells(uint32_t amount) const;

    uint32_t value_ = 0;
    uint32_t peak_ = 0;
    uint32_t maximum_ = 100;
    bool showPeak_ = true;
    uint8_t attr_;
};

}  // namespace textconsole
