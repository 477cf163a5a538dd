// What a terminal receives when brimlet draws its whole screen: the first screen, F10, F9
// and a resize each go out as one frame, every cell written once; a move of the menu bar
// sends the two rows it changes.

#include <gtest/gtest.h>

#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"
#include "textconsole/tests/redraw_walk.h"

namespace textconsole {
namespace {

TEST(RedrawTest, FullRedrawsWriteEachCellOnce) {
    platform::machine::ScopedMachineRoot root;
    ASSERT_TRUE(sim::SeedSample("default"));
    const testing::RedrawWalk walk = testing::WalkRedraws();
    ASSERT_EQ(walk.exitCode, 0);
    ASSERT_GE(walk.reads, 8) << "the walk did not reach the quit question";
    struct Case {
        const char* name;
        const testing::RedrawStep& step;
        bool everyCell;  // the terminal's contents were unknown: every cell is drawn
    };
    for (const Case& k : {Case{"first screen", walk.first, true}, Case{"F10", walk.f10, false},
                          Case{"F9", walk.f9, false}, Case{"resize", walk.resize, true}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.step.mostOnACell, 1u) << "a cell was written more than once";
        if (k.everyCell) EXPECT_EQ(k.step.cells, static_cast<uint64_t>(k.step.screenCells));
        else EXPECT_LE(k.step.cells, static_cast<uint64_t>(k.step.screenCells));
    }
    EXPECT_EQ(walk.resize.screenCells, 100 * 30);
    // The bar moved by one line: its old and its new row, each cell once, with no more beside
    // them than a cursor move and a colour change for each row.
    EXPECT_GT(walk.lineMove.cells, 0u);
    EXPECT_EQ(walk.lineMove.mostOnACell, 1u);
    EXPECT_LE(walk.lineMove.bytes, walk.lineMove.cells + 2 * (8 + 12)) << walk.lineMove.cells << " cells";
}

}  // namespace
}  // namespace textconsole
