/*
 * Checks the thin layer between the window code and the console: cursor state, key queue, clock,
 * clipped cell writes and cursor limits. Calls go through the free functions, and the results are
 * read from the in-memory console that the fixture installed.
 */
#include "textconsole/twin/screen.h"

#include <vector>

#include "fake_screen.h"

namespace twin {
namespace {

using testing::FakeScreen;

TEST_F(FakeScreen, HidingTheCursorTwiceChangesTheConsoleOnce) {
    HideConsoleCursor();
    HideConsoleCursor();
    EXPECT_EQ(con.CursorShowChanges(), 1);
    EXPECT_FALSE(IsCursorVisible());
    ShowConsoleCursor();
    ShowConsoleCursor();
    EXPECT_EQ(con.CursorShowChanges(), 2);
    EXPECT_TRUE(con.IsCursorShown());
}

TEST_F(FakeScreen, FlushKeysDropsOnlyWaitingKeys) {
    FlushKeys();  // nothing waiting: returns at once
    EXPECT_EQ(con.ExhaustedReads(), 0);
    con.PushKeys({'a', 'b'});
    // This key counts as queued but not as pressed until the clock has moved on 500 ms, so the
    // flush must leave it.
    con.PushKey('c', 500);  // typed later
    FlushKeys();
    EXPECT_EQ(con.KeysLeft(), 1u);
    EXPECT_FALSE(IsKeyPressed());
    SleepMs(500);
    EXPECT_TRUE(IsKeyPressed());
    EXPECT_EQ(ReadKey(), 'c');
}

TEST_F(FakeScreen, ClockMovesWithTheSleeps) {
    const uint64_t start = TickCount();
    for (int i = 0; i < 10; ++i) SleepMs(100);
    // An exact match is possible because the fake clock advances by just the time slept.
    EXPECT_EQ(TickCount() - start, 1000u);
}

TEST_F(FakeScreen, RectangleWritesAreClippedToTheScreen) {
    std::vector<Cell> cells(6 * 3, Cell{'#', 0x1E});
    WriteScreenRect({77, 23, 6, 3}, cells);  // three columns and two rows inside
    int changed = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) changed += Ch(x, y) == '#';
    EXPECT_EQ(changed, 3 * 2);
    EXPECT_EQ(Ch(79, 24), '#');
    // A buffer smaller than the rectangle is refused rather than overread.
    std::vector<Cell> tooSmall(2, Cell{'!', 0x07});
    WriteScreenRect({0, 0, 4, 4}, tooSmall);
    EXPECT_EQ(Ch(0, 0), '.');
}

TEST_F(FakeScreen, CursorPositionIsClampedToTheScreen) {
    // Each axis is clamped by itself: 200 becomes 79 and -3 becomes 0.
    SetCursorPosition({200, -3});
    EXPECT_EQ(GetCursorPosition(), (Point{79, 0}));
    // 65586 keeps 50 in its low 16 bits, so it is accepted.
    EXPECT_TRUE(SetCursorSize(0x10000 + 50));  // low 16 bits
    EXPECT_EQ(GetCursorSize(), 50);
    EXPECT_FALSE(SetCursorSize(101));
    EXPECT_EQ(DefaultCursorSize(), 100);
}

}  // namespace
}  // namespace twin
