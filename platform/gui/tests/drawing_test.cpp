/*
 * Draws on a small memory bitmap and counts the pixels that result, so that pens, brushes, copies
 * and text are held to exact GDI rules. SetUp selects a white 64 x 48 bitmap into dc_; a test
 * draws, then calls Picture() for a snapshot and checks colours by point or by area. Picture()
 * takes the bitmap out of the device context and puts it back, so drawing and reading can
 * alternate. The last test loads bitmaps from registered PNG bytes instead.
 */
#include <gtest/gtest.h>

#include "platform/gui/dc.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/resources.h"
#include "platform/gui/tests/png_writer.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class DrawingTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a selected
    // bitmap.
    void SetUp() override {
        guitest::EnsureApplication();
        ASSERT_TRUE(bitmap_.CreateBitmap(64, 48, kWhite));
        ASSERT_TRUE(dc_.CreateCompatibleDC(nullptr));
        dc_.SelectObject(&bitmap_);
    }
    guitest::Picture Picture() {
        // Reading the bitmap ends the drawing on it; select it again for more.
        CDC reader;
        reader.CreateCompatibleDC(nullptr);
        // The cast picks the bitmap overload of SelectObject; a bare nullptr would fit the pen and
        // brush overloads as well.
        dc_.SelectObject(static_cast<CBitmap*>(nullptr));
        auto p = guitest::FromBitmap(bitmap_);
        dc_.SelectObject(&bitmap_);
        return p;
    }
    // Declared before dc_ and so destroyed after it: the bitmap is still there when the device
    // context that has it selected goes away.
    CBitmap bitmap_;
    CDC dc_;
};

TEST_F(DrawingTest, ColourRefIsBlueGreenRed) {
    EXPECT_EQ(kRed, 0x0000FFu);
    // The lowest byte is red, so 0x0000FF is red and 0xFF0000 is blue. A mix-up of the two in
    // drawing or reading would swap the two squares.
    dc_.FillSolidRect({0, 0, 4, 4}, 0x0000FF);
    dc_.FillSolidRect({4, 0, 8, 4}, 0xFF0000);
    const auto p = Picture();
    EXPECT_EQ(p.At(1, 1), 0x0000FFu);
    EXPECT_EQ(p.At(5, 1), 0xFF0000u);
    EXPECT_EQ(p.Count(0x0000FF), 16);
}

TEST_F(DrawingTest, PenStylesAndWidths) {
    struct Case {
        int style;
        int width;
        int pixels;      // pixels the line from x 0 to 40 on row 10 sets
        bool alternate;  // every other pixel
        int rows;        // rows the line covers
    };
    const Case cases[] = {
        {PS_SOLID, 1, 40, false, 1},     {PS_DOT, 1, 20, true, 1},
        {PS_DOT, 3, 20, true, 1},  // styled pens stay one pixel wide
        {PS_SOLID, 3, 40 * 3, false, 3}, {PS_NULL, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The bitmap keeps what earlier cases drew, so each one starts by painting it white.
        dc_.FillSolidRect({0, 0, 64, 48}, kWhite);
        CPen pen(c.style, c.width, kRed);
        CPen* old = dc_.SelectObject(&pen);
        dc_.MoveTo(0, 10);
        dc_.LineTo(40, 10);
        // The old pen goes back before this one is destroyed at the end of the pass.
        dc_.SelectObject(old);
        const auto p = Picture();
        SCOPED_TRACE(testing::Message() << "style " << c.style << " width " << c.width);
        // A line from 0 to 40 sets x 0 to 39: 40 pixels solid, 20 dotted, 120 when three pixels
        // wide.
        EXPECT_EQ(p.Count(kRed), c.pixels);
        EXPECT_EQ(p.Count(kRed, {40, 0, 64, 48}), 0) << "the end point is not drawn";
        if (c.alternate) {
            EXPECT_EQ(p.At(0, 10), kRed);
            EXPECT_EQ(p.At(1, 10), kWhite);
            EXPECT_EQ(p.At(2, 10), kRed);
        }
        int rows = 0;
        // Each comparison adds 1 or 0, so this counts the rows with at least one red pixel.
        for (int y = 0; y < 48; ++y) rows += p.Count(kRed, {0, y, 64, y + 1}) > 0;
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(DrawingTest, APolylineRunsItsPatternOnAcrossCorners) {
    // Twelve segments of 5 pixels on one row: drawn one by one, each would start the dash anew
    // and a dash longer than 5 pixels would fill the row.
    CPoint points[13];
    // The points lie at x 0, 5, 10 and so on to 60, so a solid line sets x 0 to 59, which is 60
    // pixels.
    for (int i = 0; i < 13; ++i) points[i] = {i * 5, 10};
    for (int style : {PS_SOLID, PS_DASH, PS_DASHDOT, PS_DASHDOTDOT}) {
        SCOPED_TRACE(style);
        dc_.FillSolidRect({0, 0, 64, 48}, kWhite);
        CPen pen(style, 1, kBlack);
        dc_.SelectObject(&pen);
        EXPECT_TRUE(dc_.Polyline(points, 13));
        const int set = Picture().Count(kBlack, {0, 10, 60, 11});
        if (style == PS_SOLID) EXPECT_EQ(set, 60);
        else EXPECT_LT(set, 55);
    }
    // A single point makes no segment, so the call fails.
    EXPECT_FALSE(dc_.Polyline(points, 1));
    // A wide pen is solid, drawn as a band.
    dc_.FillSolidRect({0, 0, 64, 48}, kWhite);
    CPen wide(PS_SOLID, 3, kBlack);
    dc_.SelectObject(&wide);
    EXPECT_TRUE(dc_.Polyline(points, 13));
    EXPECT_EQ(Picture().Count(kBlack, {30, 0, 31, 48}), 3);
}

TEST_F(DrawingTest, RectangleFillsInsideAndLeavesRightAndBottomOut) {
    CPen pen(PS_SOLID, 1, kBlack);
    CBrush brush(kRed);
    dc_.SelectObject(&pen);
    dc_.SelectObject(&brush);
    // Covers x 10 to 19 and y 10 to 15. The outline takes two rows of 10 and two columns of 4, 28
    // pixels, and leaves 8 x 4 for the brush.
    ASSERT_TRUE(dc_.Rectangle(10, 10, 20, 16));
    const auto p = Picture();
    EXPECT_EQ(p.Count(kBlack), 2 * 10 + 2 * 4);  // outline of 10x6
    EXPECT_EQ(p.Count(kRed), 8 * 4);             // interior
    EXPECT_EQ(p.At(20, 12), kWhite);
    EXPECT_EQ(p.At(12, 16), kWhite);
    EXPECT_EQ(p.At(19, 15), kBlack);

    dc_.SelectHollowBrush();
    dc_.FillSolidRect({0, 0, 64, 48}, kWhite);
    CPen wide(PS_SOLID, 2, kBlack);
    dc_.SelectObject(&wide);
    dc_.Rectangle(0, 0, 10, 10);
    const auto q = Picture();
    // The band takes two pixels from each side of the 10 x 10 square, leaving 6 x 6 = 36 white and
    // 64 black. With the hollow brush, no red returns inside.
    EXPECT_EQ(q.Count(kBlack), 100 - 36);  // a two-pixel band inside
    EXPECT_EQ(q.Count(kRed), 0);
}

TEST_F(DrawingTest, BitBltCopiesAMemoryPicture) {
    CBitmap source;
    ASSERT_TRUE(source.CreateBitmap(8, 8, kRed));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&dc_));
    memory.SelectObject(&source);
    memory.FillSolidRect({0, 0, 4, 8}, kBlack);
    // The source is black at x 0 to 3 and red at 4 to 7. Copying 6 columns from x 2 takes two
    // black and four red ones, so the colour changes at target x 32.
    ASSERT_TRUE(dc_.BitBlt(30, 20, 6, 5, &memory, 2, 1, SRCCOPY));
    const auto p = Picture();
    EXPECT_EQ(p.Count(kBlack), 2 * 5);
    EXPECT_EQ(p.Count(kRed), 4 * 5);
    EXPECT_EQ(p.At(30, 20), kBlack);
    EXPECT_EQ(p.At(32, 20), kRed);
    EXPECT_EQ(p.At(36, 20), kWhite);
    EXPECT_FALSE(dc_.BitBlt(0, 0, 4, 4, nullptr, 0, 0));
}

TEST_F(DrawingTest, CentredTextSitsInTheMiddle) {
    CFont font;
    ASSERT_TRUE(font.CreateFont(-12, FW_BOLD, false, "Arial"));
    dc_.SelectObject(&font);
    dc_.SetTextColor(kBlack);
    dc_.SetBkMode(TRANSPARENT);
    // DT_VCENTER works only together with DT_SINGLELINE. The text reads the same both ways, so its
    // left and right margins should match.
    dc_.DrawText("HIH", {0, 0, 64, 48}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const auto p = Picture();
    // The bounds start inside out. If no pixel is found, left stays 64 and right 0, and the check
    // below stops the test.
    int left = 64, right = 0, top = 48, bottom = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (p.At(x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    ASSERT_LT(left, right) << "no text drawn";
    EXPECT_NEAR(left, 64 - right, 2);
    EXPECT_NEAR(top, 48 - bottom, 3);
    // Aliased text: only the text colour and the background.
    for (COLORREF c : p.pixels) ASSERT_TRUE(c == kWhite || c == kBlack) << std::hex << c;
}

TEST_F(DrawingTest, BitmapsComeByIdAndAMissingIdFails) {
    const std::vector<COLORREF> pixels(4 * 3, kRed);
    // Static and defined before the table, because the table's spans point into these vectors and
    // do not own the bytes.
    static const std::vector<uint8_t> png = guitest::EncodePng(4, 3, pixels);
    static const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', 1, 2, 3};
    static const BitmapResource bitmaps[] = {{9001, std::span<const uint8_t>(png)},
                                             {9002, std::span<const uint8_t>(broken)}};
    resources::RegisterBitmaps(bitmaps);
    CBitmap good;
    ASSERT_TRUE(good.LoadBitmap(9001));
    EXPECT_EQ(good.GetSize(), (CSize{4, 3}));
    EXPECT_EQ(good.GetPixel(3, 2), kRed);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(9999));
    EXPECT_FALSE(missing.IsLoaded());
    CBitmap bad;
    // This id is registered, unlike 9999, but its bytes do not decode, so both ways of failing
    // give the same answer.
    EXPECT_FALSE(bad.LoadBitmap(9002));
    // Drawing a bitmap that did not load draws nothing and says so.
    CDC memory;
    memory.CreateCompatibleDC(&dc_);
    memory.SelectObject(&missing);
    EXPECT_FALSE(dc_.BitBlt(0, 0, 4, 3, &memory, 0, 0));
}

}  // namespace
