#pragma once
// The statistics chart's geometry as pure arithmetic: the chart and legend rectangles of a
// client area, the axis labels, the polyline points, the sweep cursor and the strips one
// sampling tick repaints. OnDraw and OnTimer use these; so do the tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

namespace guiconsole {

struct ChartLayout {
    int left = 0, top = 0, width = 0, height = 0;
    // legendLeft -1: no legend.
    int legendLeft = -1, legendTop = 0, legendWidth = 0, legendHeight = 0;
    bool HasLegend() const { return legendLeft >= 0; }
    int Bottom() const { return top + height; }
    int Right() const { return left + width; }
};

// The layout of `client` for `entries` chart lines with labels `charHeight` pixels high.
ChartLayout ComputeChartLayout(const CRect& client, int charHeight, int entries);

struct AxisLabel {
    std::string text;
    int y;  // the label's vertical centre
};
// "%d" of Scale x i / k for i < k, k the largest power of two not above height / h (none when
// height < h), then "KB/s" at the top.
std::vector<AxisLabel> AxisLabels(const ChartLayout& layout, int charHeight, int32_t scale);

// Point j (0..60) of a line.
int PointX(const ChartLayout& layout, int j);
// A sample's height: sample x height / scale in 64 bits, at most the chart's height.
int PointY(const ChartLayout& layout, uint32_t sample, int32_t scale);
// The sweep cursor's x at a sample slot.
int SweepX(const ChartLayout& layout, int slot);

// The legend's columns: Color, Drive, Type, Last, Max., Retries/Reass.
std::array<int, 6> LegendColumns(const ChartLayout& layout);
int LegendRowTop(const ChartLayout& layout, int charHeight, int row);

// What one sampling tick repaints: the strip behind the cursor (or, after wrapping, the old
// cursor's strip to the right edge and the first column) and the legend's value columns.
std::vector<CRect> TickStrips(const ChartLayout& layout, int previousSweepX, int sweepX, bool wrapped);

}  // namespace guiconsole
