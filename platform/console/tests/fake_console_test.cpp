#include "platform/console/fake_console.h"
#include "platform/console/key_script.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::console {
namespace {

TEST(FakeConsole, RectanglesAreClippedToTheScreen) {
    FakeConsole con({10, 5});
    const struct {
        Rect rect;
        int cellsChanged;
    } cases[] = {
        {{-2, -1, 4, 3}, 2 * 2},       // top-left corner overlaps 2 x 2
        {{8, 3, 5, 5}, 2 * 2},         // bottom-right overlaps 2 x 2
        {{10, 0, 3, 3}, 0},            // right of the screen
        {{0, 5, 3, 3}, 0},             // below it
        {{-5, -5, 3, 3}, 0},           // above and left
        {{2, 1, 0, 3}, 0},             // empty
        {{0x7FFFFFF0, 0, 100, 1}, 0},  // coordinates that would overflow
    };
    for (const auto& c : cases) {
        FakeConsole fresh({10, 5});
        std::vector<Cell> cells(static_cast<size_t>(std::max(c.rect.width, 0)) * std::max(c.rect.height, 0),
                                Cell{'#', 0x1E});
        fresh.WriteRect(c.rect, cells);
        int changed = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 10; ++x) changed += fresh.At(x, y).ch == '#';
        EXPECT_EQ(changed, c.cellsChanged) << c.rect.x << "," << c.rect.y;
    }
    // A read of a partly outside rectangle leaves the outside cells of the buffer alone.
    con.WriteRect({0, 0, 1, 1}, std::vector<Cell>{Cell{'a', 0x07}});
    std::vector<Cell> out(4, Cell{'?', 0});
    con.ReadRect({-1, -1, 2, 2}, out);
    EXPECT_EQ(out[0].ch, '?');
    EXPECT_EQ(out[3].ch, 'a');
}

TEST(FakeConsole, TimedKeysWaitForTheClock) {
    FakeConsole con;
    con.PushKey('a', 300);
    EXPECT_FALSE(con.KeyWaiting());
    con.SleepMs(200);
    EXPECT_FALSE(con.KeyWaiting());
    con.SleepMs(100);
    EXPECT_TRUE(con.KeyWaiting());
    EXPECT_EQ(con.ReadKey(), 'a');
    EXPECT_EQ(con.ReadKey(), 27);  // script ran out
    EXPECT_EQ(con.ExhaustedReads(), 1);
}

// A script of its own runs on the clock it is given: a blocking read sleeps on that clock
// until its key is typed, and the console's own keys stay unread.
TEST(KeyScript, ABlockingReadSleepsOnItsClockUntilTheKeyIsTyped) {
    FakeConsole clock;
    clock.PushKey('c');
    KeyScript keys(clock);
    keys.PushText("ab");
    keys.PushKey('z', 2000);
    EXPECT_EQ(keys.ReadKey(), 'a');
    EXPECT_EQ(keys.ReadKey(), 'b');
    EXPECT_EQ(clock.NowMs(), 0u);
    EXPECT_EQ(keys.ReadKey(), 'z');
    EXPECT_EQ(clock.NowMs(), 2000u);
    EXPECT_EQ(clock.KeysLeft(), 1u);
}

}  // namespace
}  // namespace platform::console
