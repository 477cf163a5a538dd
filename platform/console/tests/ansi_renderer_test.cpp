#include "platform/console/ansi_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/cp437.h"

namespace platform::console {
namespace {

TEST(AttributeToSgr, ConsoleColoursBecomeAnsiColours) {
    const struct {
        uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[37;40m"},   // light grey on black
        {0x1E, "\x1b[93;44m"},   // yellow on blue: red and blue bits swap, intensity = bright
        {0x70, "\x1b[30;47m"},   // black on light grey
        {0x08, "\x1b[90;40m"},   // dark grey on black
        {0x31, "\x1b[34;46m"},   // blue on cyan
        {0x4F, "\x1b[97;41m"},   // white on red
        {0x14, "\x1b[31;44m"},   // red on blue
        {0x62, "\x1b[32;43m"},   // green on brown
        {0x5D, "\x1b[95;45m"},   // light magenta on magenta
        {0x9C, "\x1b[91;104m"},  // light red on light blue
        {0xF0, "\x1b[30;107m"},  // black on bright white
    };
    for (const auto& c : cases) EXPECT_EQ(AttributeToSgr(c.attr), c.sgr) << std::hex << int(c.attr);
}

TEST(Cp437, FrameAndShadeCharactersAsUtf8) {
    const struct {
        uint8_t ch;
        const char* utf8;
    } cases[] = {
        {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xDA, "┌"},
        {0xC4, "─"}, {0xBF, "┐"}, {0xB3, "│"}, {0xC0, "└"}, {0xD9, "┘"}, {0xD6, "╓"}, {0xB7, "╖"},
        {0xD3, "╙"}, {0xBD, "╜"}, {0xD5, "╒"}, {0xB8, "╕"}, {0xD4, "╘"}, {0xBE, "╛"}, {0xB0, "░"},
        {0xB1, "▒"}, {0xB2, "▓"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xDD, "▌"}, {0xFE, "■"},
        {0x18, "↑"}, {0x19, "↓"}, {0xF8, "°"}, {0x84, "ä"}, {0x00, " "}, {'A', "A"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendCp437AsUtf8(out, c.ch);
        EXPECT_EQ(out, c.utf8) << std::hex << int(c.ch);
    }
}

class RendererTest : public testing::Test {
protected:
    void SetUp() override {
        r.Resize({80, 25});
        r.Render(hidden);  // first frame: full redraw
    }
    CursorState hidden{{0, 0}, false, 25};
    AnsiRenderer r;
};

TEST_F(RendererTest, FirstFrameClearsAndDrawsEveryCell) {
    AnsiRenderer fresh;
    fresh.Resize({80, 25});
    const std::string out = fresh.Render(hidden);
    EXPECT_EQ(out.rfind("\x1b[?25l\x1b[0m\x1b[2J", 0), 0u);
    size_t blanks = 0;
    for (char c : out) blanks += c == ' ';
    EXPECT_EQ(blanks, 80u * 25u);
}

TEST_F(RendererTest, UnchangedFrameWritesNothing) {
    EXPECT_EQ(r.Render(hidden), "");
    r.At(5, 5) = r.At(5, 5);  // same value written again
    EXPECT_EQ(r.Render(hidden), "");
}

TEST_F(RendererTest, OneChangedCellIsOneMoveAndOneCharacter) {
    r.At(10, 5) = Cell{'X', 0x07};  // attribute as the last one written
    EXPECT_EQ(r.Render(hidden), "\x1b[6;11HX");
    r.At(11, 5) = Cell{'Y', 0x07};  // right of the last one: no move needed... but a new frame
    EXPECT_EQ(r.Render(hidden), "Y");
    r.At(0, 0) = Cell{0xC9, 0x1E};
    EXPECT_EQ(r.Render(hidden), "\x1b[1;1H\x1b[93;44m╔");
}

TEST_F(RendererTest, RunsOfCellsShareOneMoveAndOneColour) {
    for (int x = 20; x < 24; ++x) r.At(x, 2) = Cell{static_cast<uint8_t>('a' + x - 20), 0x1E};
    EXPECT_EQ(r.Render(hidden), "\x1b[3;21H\x1b[93;44mabcd");
}

TEST_F(RendererTest, BottomRightCellNeverWraps) {
    r.At(79, 24) = Cell{'Z', 0x07};
    const std::string out = r.Render(hidden);
    EXPECT_EQ(out, "\x1b[25;80HZ");
    EXPECT_EQ(out.find('\n'), std::string::npos);
    // After the last column the next row's first cell needs its own move (no autowrap).
    r.At(79, 3) = Cell{'a', 0x07};
    r.At(0, 4) = Cell{'b', 0x07};
    EXPECT_EQ(r.Render(hidden), "\x1b[4;80Ha\x1b[5;1Hb");
}

TEST_F(RendererTest, CursorPlacedAndShownAfterEachFlush) {
    CursorState shown{{3, 4}, true, 25};
    EXPECT_EQ(r.Render(shown), "\x1b[5;4H\x1b[4 q\x1b[?25h");
    EXPECT_EQ(r.Render(shown), "");
    // Drawing hides the cursor while the cells go out, then puts it back where it belongs.
    r.At(40, 10) = Cell{'Q', 0x07};
    EXPECT_EQ(r.Render(shown), "\x1b[?25l\x1b[11;41HQ\x1b[5;4H\x1b[?25h");
    shown.size = 100;
    EXPECT_EQ(r.Render(shown), "\x1b[2 q");
    EXPECT_EQ(r.Render(hidden), "\x1b[?25l");
}

TEST_F(RendererTest, ResizeKeepsCellsAndRedrawsAll) {
    r.At(1, 1) = Cell{'k', 0x07};
    r.Render(hidden);
    r.Resize({100, 30});
    EXPECT_EQ(r.At(1, 1).ch, 'k');
    const std::string out = r.Render(hidden);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find('k'), std::string::npos);
    EXPECT_EQ(r.Render(hidden), "");
}

}  // namespace
}  // namespace platform::console
