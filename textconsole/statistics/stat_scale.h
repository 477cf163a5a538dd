#pragma once
// The rate ruler of a drive statistics window: the column captions, ticks every five
// columns and the rate each tick stands for, in KB/s, MB/s or GB/s.

#include <string>

#include "textconsole/twin/text_window.h"

namespace textconsole {

inline constexpr const char* kScaleLabel = "          KB/s  IO/s";

class CStatScale : public twin::CTextWindow {
public:
    // Two rows at `origin` of `parent`, `width` columns; starts at RateScaleIndex.
    CStatScale(const twin::CTextPoint& origin, int32_t width, const twin::WindowStyle& style,
               twin::CTextWindow* parent);

    void Draw() override;
    // Stores `index` here and in RateScaleIndex and redraws.
    void SetScale(int index);
    int ScaleIndex() const { return index_; }

private:
    std::string label_ = kScaleLabel;
    int index_;
    uint8_t attr_;
};

}  // namespace textconsole
