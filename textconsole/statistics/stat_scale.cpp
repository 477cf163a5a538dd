/*
 * Draws a two-line ruler to go with the rate bars: captions, ticks and rule on the lower line, the
 * rate at each tick on the upper. SetScale stores the new index, also for windows made later, and
 * redraws; Draw picks the unit and the number format from that index.
 */
#include "textconsole/statistics/stat_scale.h"

#include <algorithm>

#include "textconsole/statistics/stat_settings.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

constexpr uint8_t kNormalAttr = 0x17;
constexpr uint8_t kAlternateAttr = 0x08;
constexpr int32_t kSegment = 5;
constexpr uint8_t kFirstTick = 195, kMajorTick = 197, kMinorTick = 194, kRule = 196;

}  // namespace

CStatScale::CStatScale(const twin::CTextPoint& topLeft, int32_t columns, const twin::WindowStyle& windowStyle,
                       twin::CTextWindow* parent)
    : CTextWindow(twin::CTextRect(topLeft, columns, 2), windowStyle, parent),
      index_(RateScaleIndex),
      attr_(twin::AlternateColours ? kAlternateAttr : kNormalAttr) {}

void CStatScale::SetScale(int index) {
    index_ = index;
    RateScaleIndex = index;
    Draw();
}

void CStatScale::Draw() {
    Clear();
    const uint64_t full = FullScale(index_);
    const char* unit = "KB/s";
    uint64_t divisor = 1;
    if (full > 99999) {
        unit = "GB/s";
        divisor = 1000000;
    } else if (full > 99) {
        unit = "MB/s";
        divisor = 1000;
    }
    PutTextAttr(0, 1, label_, attr_);
    const int32_t l = static_cast<int32_t>(label_.size());
    // Steps of 100 to 5000 KB/s and of 100000 are shown with a tenth: index 4 reads 0.0, 0.5, 1.0
    // MB/s, while index 8 reads 0, 10, 20.
    const bool decimal = (index_ >= 2 && index_ <= 7) || index_ > 10;
    // With 80 columns and the 20-character label there are 12 segments: 11 carry ticks and the
    // last is left for the unit.
    const int32_t segments = (width - l) / kSegment;
    if (segments >= 2) {
        for (int32_t i = 0; i <= segments - 2; ++i) {
            const int32_t col = l + kSegment * i;
            const uint8_t tick = i == 0 ? kFirstTick : (i % 5 == 0 ? kMajorTick : kMinorTick);
            FillRow(col + 1, 1, 1, tick, attr_);
            FillRow(col + 2, 1, kSegment - 1, kRule, attr_);
            const uint64_t v = full * static_cast<uint64_t>(i);
            const uint64_t whole = v / divisor;
            if (decimal) {
                const uint64_t tenth = (v * 10 - whole * divisor * 10) / divisor;
                // Starting one column further left puts the decimal point above the tick; in the
                // other branch a number of up to two digits ends above it.
                PutTextAttr(std::max(col - 1, 0), 0, twin::FormatString("%2d.%1d", whole, tenth), attr_);
            } else {
                PutTextAttr(col, 0, twin::FormatString("%2d", whole), attr_);
            }
        }
        PutTextAttr(l + kSegment * (segments - 1) - 1, 0, unit, attr_);
    }
    Flush();
}

}  // namespace textconsole
