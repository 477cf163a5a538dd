// A redraw composed on the capturing console (the terminal console's own drawing): nothing
// goes out while it is composed, then one frame with every cell once; whatever waits for
// the user or shows teletype text sends the held frame first.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/console/capturing_console.h"

namespace platform::console {
namespace {

constexpr Size kScreen{80, 25};

// Three layers over the whole screen, as a full redraw draws them: blank, background, a window.
void DrawLayers(CapturingConsole& con) {
    const std::vector<Cell> blank(80 * 25, Cell{' ', 0x17});
    const std::vector<Cell> shade(80 * 25, Cell{0xB0, 0x78});
    const std::vector<Cell> window(40 * 10, Cell{'x', 0x1F});
    con.WriteRect({0, 0, 80, 25}, blank);
    con.WriteRect({0, 0, 80, 25}, shade);
    con.WriteRect({20, 5, 40, 10}, window);
    con.SetCursor({21, 6});
}

TEST(ComposedScreenTest, AComposedRedrawIsOneFrameWithEveryCellOnce) {
    struct Case {
        const char* name;
        std::function<void(CapturingConsole&)> end;  // what ends the composition
    };
    const Case cases[] = {
        {"present", [](CapturingConsole& c) { c.PresentScreen(); }},
        {"key wait", [](CapturingConsole& c) { c.KeyWaiting(); }},
        {"key read", [](CapturingConsole& c) { c.ReadKey(); }},
        {"sleep", [](CapturingConsole& c) { c.SleepMs(10); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CapturingConsole con(kScreen);
        con.Keys().PushKey('a');
        // Once drawn, so that the terminal's contents are known and only changes go out.
        con.PresentScreen();
        con.ResetCounts();
        con.ComposeScreen();
        DrawLayers(con);
        EXPECT_EQ(con.Frames(), 0u) << "a frame went out while the redraw was composed";
        k.end(con);
        EXPECT_EQ(con.Frames(), 1u);
        EXPECT_EQ(con.CellsWritten(), 80u * 25u);
        EXPECT_EQ(con.MostWritesOnACell(), 1u);
        EXPECT_FALSE(con.Composing());
    }
}

TEST(ComposedScreenTest, WithoutCompositionEveryWriteGoesOutAtOnce) {
    CapturingConsole con(kScreen);
    con.PresentScreen();
    con.ResetCounts();
    DrawLayers(con);
    EXPECT_GE(con.Frames(), 3u);
    EXPECT_EQ(con.CellsWritten(), 80u * 25u + 80u * 25u + 40u * 10u) << "blank, shade and window each drawn";
    EXPECT_EQ(con.WritesOn(25, 7), 3u);
    EXPECT_EQ(con.WritesOn(0, 0), 2u);
}

TEST(ComposedScreenTest, TheFirstFrameIsTheProgramsFirstScreen) {
    CapturingConsole con(kScreen);
    con.ComposeScreen();
    DrawLayers(con);
    con.ReadKey();
    EXPECT_EQ(con.Frames(), 1u) << "no blank frame before the first screen";
    EXPECT_EQ(con.CellsWritten(), 80u * 25u);
    EXPECT_EQ(con.Shown(25, 7).ch, 'x');
}

TEST(ComposedScreenTest, TeletypeTextGoesOutAtOnce) {
    CapturingConsole con(kScreen);
    con.ComposeScreen();
    con.WriteText("ready\n");
    EXPECT_EQ(con.Frames(), 1u);
    EXPECT_FALSE(con.Composing());
}

TEST(ComposedScreenTest, AResizeAndTheRedrawOfItsHandlerAreOneFrame) {
    CapturingConsole con(kScreen);
    con.PresentScreen();
    con.SetResizeHandler([&con](Size s) {
        const std::vector<Cell> blank(static_cast<size_t>(s.width) * s.height, Cell{' ', 0x07});
        const std::vector<Cell> shade(static_cast<size_t>(s.width) * s.height, Cell{0xB0, 0x78});
        con.WriteRect({0, 0, s.width, s.height}, blank);
        con.WriteRect({0, 0, s.width, s.height}, shade);
    });
    con.ResetCounts();
    con.Resize({100, 30});
    EXPECT_EQ(con.Frames(), 1u);
    EXPECT_EQ(con.CellsWritten(), 100u * 30u);
    EXPECT_EQ(con.MostWritesOnACell(), 1u);
    EXPECT_EQ(con.Shown(99, 29).ch, 0xB0);
}

}  // namespace
}  // namespace platform::console
