/*
 * Turns a client rectangle, a character height and an entry count into the chart's coordinates,
 * with integer arithmetic and no drawing. ComputeChartLayout comes first: the other functions take
 * its ChartLayout, so points, labels, legend and repaint strips agree as long as they share one
 * layout. No state is kept between calls.
 */
#include "guiconsole/statistics/chart_layout.h"

#include <algorithm>

#include "guiconsole/statistics/chart_entry.h"

namespace guiconsole {

ChartLayout ComputeChartLayout(const CRect& client, int h, int entries) {
    ChartLayout l;
    l.left = client.left + 40;
    l.top = client.top + 10;
    l.width = client.Width() - 50;
    l.height = client.Height() - 20;
    if (entries > 0) {
        // Takes a header row, a row per entry and a 10-pixel gap from the chart. Client 300 high,
        // h 10, 2 entries: 280 - 43 = 237, and the legend runs from 268 to 290. If less than h
        // would remain, the chart keeps its full height and has no legend.
        const int reduced = l.height - ((entries + 1) * (h + 1) + 10);
        if (reduced >= h) {
            l.height = reduced;
            l.legendLeft = client.left + 10;
            l.legendWidth = client.Width() - 20;
            l.legendTop = l.top + reduced + h + 11;
            l.legendHeight = entries * (h + 1);
        }
    }
    return l;
}

std::vector<AxisLabel> AxisLabels(const ChartLayout& l, int h, int32_t scale) {
    std::vector<AxisLabel> out;
    if (h > 0 && l.height >= h) {
        // A height of 237 with h 10 allows 23 labels, so k = 16: they run from 0 to 15/16 of the
        // scale, and the top is left to "KB/s".
        int k = 1;
        while (k * 2 <= l.height / h) k *= 2;
        for (int i = 0; i < k; ++i)
            out.push_back({std::to_string(static_cast<int64_t>(scale) * i / k), l.Bottom() - l.height * i / k});
    }
    out.push_back({"KB/s", l.top});
    return out;
}

int PointX(const ChartLayout& l, int j) { return l.left + (l.width * j) / kChartSlots; }

int PointY(const ChartLayout& l, uint32_t sample, int32_t scale) {
    if (l.height <= 0) return l.Bottom();
    const int64_t full = l.height;
    // A scale of 0 or less puts the point at the top instead of dividing.
    const int64_t raised = scale > 0 ? std::min<int64_t>(static_cast<int64_t>(sample) * full / scale, full) : full;
    return l.Bottom() - static_cast<int>(raised);
}

int SweepX(const ChartLayout& l, int slot) { return l.left + (l.width * slot) / kChartSlots; }

std::array<int, 6> LegendColumns(const ChartLayout& l) {
    const int w = l.legendWidth;
    return {l.legendLeft,
            l.legendLeft + w / 10,
            l.legendLeft + w * 5 / 10,
            l.legendLeft + w * 6 / 10,
            l.legendLeft + w * 7 / 10,
            l.legendLeft + w * 8 / 10};
}

int LegendRowTop(const ChartLayout& l, int h, int row) { return l.legendTop + row * (h + 1); }

std::vector<CRect> TickStrips(const ChartLayout& l, int previousSweepX, int sweepX, bool wrapped) {
    std::vector<CRect> out;
    const int bottom = l.Bottom() + 1;
    if (!wrapped) {
        // The right edge is exclusive, so + 1 takes in the cursor's own column.
        out.push_back(CRect{previousSweepX - 3, l.top, sweepX + 1, bottom});
    } else {
        out.push_back(CRect{previousSweepX, l.top, l.Right() + 1, bottom});
        out.push_back(CRect{l.left, l.top, l.left + 1, bottom});
    }
    if (l.HasLegend())
        out.push_back(CRect{l.legendLeft + l.legendWidth * 6 / 10, l.legendTop, l.legendLeft + l.legendWidth,
                            l.legendTop + l.legendHeight});
    return out;
}

}  // namespace guiconsole
