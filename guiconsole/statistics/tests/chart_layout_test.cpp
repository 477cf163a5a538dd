/*
 * Checks the chart's geometry, the sampling arithmetic and the text form of an entry against fixed
 * numbers, without a window or a controller. The layout tests take a rectangle from
 * ComputeChartLayout, or build a small ChartLayout by hand, and pass it to the label, point,
 * legend and strip functions. Expected values are whole pixels from truncating integer division,
 * so the order of multiplying and dividing matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "guiconsole/statistics/chart_entry.h"
#include "guiconsole/statistics/chart_layout.h"
#include "guiconsole/statistics/chart_sampling.h"

namespace guiconsole {
namespace {

// ---- layout ----

struct LayoutCase {
    const char* name;
    CRect client;
    int h;
    int entries;
    // Given as left, top, width and height of the chart, then the same four for the legend; a
    // legendLeft of -1 stands for no legend.
    ChartLayout expected;
};

TEST(ChartLayoutTest, ChartAndLegendRectangles) {
    const LayoutCase cases[] = {
        {"no entries: no legend", {0, 0, 600, 400}, 12, 0, {40, 10, 550, 380, -1, 0, 0, 0}},
        // H = 380 - (3 x 13 + 10) = 331; legend top 10 + 331 + 12 + 11.
        {"two entries", {0, 0, 600, 400}, 12, 2, {40, 10, 550, 331, 10, 364, 580, 26}},
        {"an offset client", {5, 7, 605, 407}, 12, 1, {45, 17, 550, 344, 15, 384, 580, 13}},
        // 81 high: H = 61 - 49 = 12 = h, just enough.
        {"H equal to h shows the legend", {0, 0, 300, 81}, 12, 2, {40, 10, 250, 12, 10, 45, 280, 26}},
        {"H below h: the full height, no legend", {0, 0, 300, 80}, 12, 2, {40, 10, 250, 60, -1, 0, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartLayout l = ComputeChartLayout(c.client, c.h, c.entries);
        EXPECT_EQ(l.left, c.expected.left);
        EXPECT_EQ(l.top, c.expected.top);
        EXPECT_EQ(l.width, c.expected.width);
        EXPECT_EQ(l.height, c.expected.height);
        EXPECT_EQ(l.legendLeft, c.expected.legendLeft);
        if (c.expected.HasLegend()) {
            EXPECT_EQ(l.legendTop, c.expected.legendTop);
            EXPECT_EQ(l.legendWidth, c.expected.legendWidth);
            EXPECT_EQ(l.legendHeight, c.expected.legendHeight);
        }
    }
}

TEST(ChartLayoutTest, AxisLabelsArePowersOfTwoOfTheScale) {
    const ChartLayout l = ComputeChartLayout({0, 0, 600, 400}, 12, 2);  // height 331: 27 lines, k = 16
    const auto labels = AxisLabels(l, 12, 4096);
    ASSERT_EQ(labels.size(), 17u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(labels[static_cast<size_t>(i)].text, std::to_string(4096 * i / 16)) << i;
        // Measured up from the bottom edge, 10 + 331 = 341: label 1 sits at 341 - 331 / 16 = 341 -
        // 20 = 321.
        EXPECT_EQ(labels[static_cast<size_t>(i)].y, 341 - 331 * i / 16) << i;
    }
    // The unit takes the top place, where the value 4096 itself would stand, so 16 divisions give
    // 17 labels.
    EXPECT_EQ(labels.back().text, "KB/s");
    EXPECT_EQ(labels.back().y, 10);
    // Exactly a power of two of lines: 96 / 12 = 8 gives k = 8; 95 gives 4.
    EXPECT_EQ(AxisLabels(ChartLayout{40, 10, 100, 96}, 12, 1000).size(), 9u);
    EXPECT_EQ(AxisLabels(ChartLayout{40, 10, 100, 95}, 12, 1000).size(), 5u);
    const auto low = AxisLabels(ChartLayout{40, 10, 100, 11}, 12, 1000);
    ASSERT_EQ(low.size(), 1u) << "a chart lower than a line has only the unit";
    EXPECT_EQ(low[0].text, "KB/s");
    // The largest scale times i stays exact.
    EXPECT_EQ(AxisLabels(ChartLayout{40, 10, 100, 96}, 12, 131072)[7].text, std::to_string(131072 * 7 / 8));
}

TEST(ChartLayoutTest, PointsOfALine) {
    const ChartLayout l{40, 10, 550, 331};
    EXPECT_EQ(PointX(l, 0), 40);
    EXPECT_EQ(PointX(l, 1), 40 + 550 / 60);
    // Multiplied before dividing: 550 * 59 / 60 = 540, whereas 59 steps of the truncated 550 / 60
    // = 9 would reach only 531.
    EXPECT_EQ(PointX(l, 59), 40 + 550 * 59 / 60);
    EXPECT_EQ(PointX(l, 60), 590);
    EXPECT_EQ(PointY(l, 0, 4096), 341);
    EXPECT_EQ(PointY(l, 2048, 4096), 341 - 331 * 2048 / 4096);
    EXPECT_EQ(PointY(l, 4096, 4096), 10);
    EXPECT_EQ(PointY(l, 5000, 4096), 10) << "above the scale: on the top edge";
    EXPECT_EQ(PointY(l, std::numeric_limits<uint32_t>::max(), 256), 10) << "no 32-bit wrap of sample x height";
    EXPECT_EQ(PointY(l, 100, 0), 10) << "a scale of 0 divides nothing";
    EXPECT_EQ(SweepX(l, 0), 40);
    EXPECT_EQ(SweepX(l, 30), 40 + 550 * 30 / 60);
}

TEST(ChartLayoutTest, LegendColumnsAndRows) {
    const ChartLayout l = ComputeChartLayout({0, 0, 600, 400}, 12, 2);
    // Columns start at 0, 1, 5, 6, 7 and 8 tenths of the legend width of 580, counted from its
    // left edge at 10.
    const std::array<int, 6> expected = {10, 10 + 58, 10 + 290, 10 + 348, 10 + 406, 10 + 464};
    EXPECT_EQ(LegendColumns(l), expected);
    EXPECT_EQ(LegendRowTop(l, 12, 0), 364);
    EXPECT_EQ(LegendRowTop(l, 12, 1), 377);
}

TEST(ChartLayoutTest, StripsOneTickRepaints) {
    const ChartLayout l = ComputeChartLayout({0, 0, 600, 400}, 12, 2);
    const auto normal = TickStrips(l, 49, 58, false);
    ASSERT_EQ(normal.size(), 2u);
    // Runs from three pixels left of the old position 49 to one past the new position 58, and to
    // one past the bottom edge 341, because a rectangle's right and bottom edges lie outside it.
    EXPECT_EQ(normal[0], (CRect{46, 10, 59, 342}));
    EXPECT_EQ(normal[1], (CRect{10 + 348, 364, 590, 390})) << "Last, Max. and Retries/Reass.";
    const auto wrapped = TickStrips(l, 580, 40, true);
    // On a wrap the sweep leaves the right end and reappears at the left, so the chart needs two
    // strips, one from 580 to the right edge and one column at 40; the legend adds the third.
    ASSERT_EQ(wrapped.size(), 3u);
    EXPECT_EQ(wrapped[0], (CRect{580, 10, 591, 342}));
    EXPECT_EQ(wrapped[1], (CRect{40, 10, 41, 342}));
    const auto noLegend = TickStrips(ComputeChartLayout({0, 0, 600, 400}, 12, 0), 49, 58, false);
    EXPECT_EQ(noLegend.size(), 1u);
}

// ---- sampling arithmetic ----

TEST(ChartSamplingTest, RatesIn64BitsSaturated) {
    EXPECT_EQ(ChartRate(2000, 1000), 1000u) << "2000 sectors of 512 bytes in a second";
    EXPECT_EQ(ChartRate(10'000'000, 1000), 5'000'000u) << "past 8.6 million sectors u32 arithmetic would wrap";
    EXPECT_EQ(ChartRate(uint64_t{1} << 33, 1), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(ChartRate(1234, 0), 0u);
    const std::array<uint32_t, 10> prev{0, 100, 0, 0, 0, 0, 0xFFFFFFF0u, 10, 0, 0};
    const std::array<uint32_t, 10> cur{0, 1100, 0, 0, 0, 0, 0x10, 30, 0, 0};
    // Positions 6 and 7 are the read and write counters. 0x10 - 0xFFFFFFF0 modulo 2^32 is 0x20, or
    // 32, and the writes add 30 - 10 = 20, which makes the 52 below. The change at position 1 must
    // not count.
    EXPECT_EQ(MeasuredSectors(CHART_MEASURE_READ, cur, prev, 6, 7), 0x20u) << "the counter wrapped";
    EXPECT_EQ(MeasuredSectors(CHART_MEASURE_WRITE, cur, prev, 6, 7), 20u);
    EXPECT_EQ(MeasuredSectors(CHART_MEASURE_ALL, cur, prev, 6, 7), 52u);
}

TEST(ChartSamplingTest, SweepWrapsAtSlot60) {
    SweepState s;
    for (int i = 1; i < 60; ++i) {
        EXPECT_FALSE(AdvanceSweep(s, 40, 550));
        EXPECT_EQ(s.slot, i);
        EXPECT_EQ(s.sweepX, 40 + 550 * i / 60);
    }
    const int last = s.sweepX;
    // The 60th advance goes back to slot 0 and reports the wrap; previousSweepX keeps 580, the old
    // position TickStrips needs for its first strip.
    EXPECT_TRUE(AdvanceSweep(s, 40, 550));
    EXPECT_EQ(s.slot, 0);
    EXPECT_EQ(s.sweepX, 40);
    EXPECT_EQ(s.previousSweepX, last);
}

// ---- profile format ----

TEST(ChartEntryTest, SettingsFormatAndParse) {
    ChartEntry e;
    e.kind = CHART_KIND_DEVICE;
    e.channel = 1;
    e.id = 3;
    e.number = 0;
    e.penStyle = 2;
    e.penWidth = 1;
    e.colour = 0xFF00FF;
    e.measure = CHART_MEASURE_ALL;
    // The order is kind, channel, id, number, pen style, pen width, colour, measure. The colour is
    // written in decimal, 0xFF00FF as 16711935.
    EXPECT_EQ(FormatEntrySettings(e), "0,1,3,0,2,1,16711935,2");
    const auto back = ParseEntrySettings("0,1,3,0,2,1,16711935,2");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(FormatEntrySettings(*back), "0,1,3,0,2,1,16711935,2");
    EXPECT_TRUE(ParseEntrySettings(" 2, 0 ,0,5,0,8,0,1").has_value());
    // Refused are the unused mark, empty text, seven or nine fields instead of eight, a field that
    // is empty, no number or beyond 32 bits, a trailing comma, and values just outside kind 0 to
    // 2, style 0 to 4, width 1 to 8 and measure 0 to 2.
    const char* refused[] = {
        "-1",
        "",
        "0,1,3,0,2,1,255",
        "0,1,3,0,2,1,255,2,9",
        "0,1,3,0,2,1,255,x",
        "3,0,0,0,0,1,255,0",
        "0,1,3,0,5,1,255,0",
        "0,1,3,0,-1,1,255,0",
        "0,1,3,0,0,0,255,0",
        "0,1,3,0,0,9,255,0",
        "0,1,3,0,0,1,255,3",
        "0,99999999999,3,0,0,1,255,0",
        "0,1,3,0,0,1,,0",
        "0,1,3,0,0,1,255,0,",
    };
    for (const char* text : refused) EXPECT_FALSE(ParseEntrySettings(text).has_value()) << text;
    EXPECT_FALSE(ParseEntrySettings(std::string(300, '1')).has_value()) << "longer than any value of ours";
}

}  // namespace
}  // namespace guiconsole
