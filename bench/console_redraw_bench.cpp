// What the terminal receives when brimlet draws on the default sample machine at 80 x 25:
// the first screen, the full redraws of F10 and F9, a resize to 100 x 30, and a move of the
// menu bar by one line. Besides the time of the whole walk, each redraw reports its bytes,
// its cell writes per cell of the screen (a frame that writes every cell once gives 1) and
// the most writes on one cell; the line move its bytes per changed cell.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/machine/test_root.h"
#include "redraw_walk.h"
#include "simulator/sim_api.h"

namespace {

void Report(benchmark::State& state, const char* name, const textconsole::testing::RedrawStep& step) {
    const std::string n(name);
    state.counters[n + "_bytes"] = double(step.bytes);
    state.counters[n + "_cell_writes"] = double(step.cells);
    state.counters[n + "_writes_per_cell"] = step.WritesPerCell();
    state.counters[n + "_most_on_a_cell"] = double(step.mostOnACell);
}

void BM_BrimletRedraws(benchmark::State& state) {
    platform::machine::ScopedMachineRoot root;
    if (!sim::SeedSample("default")) std::abort();
    textconsole::testing::RedrawWalk walk;
    for (auto _ : state) {
        walk = textconsole::testing::WalkRedraws();
        if (walk.exitCode != 0 || walk.reads < 8) {
            state.SkipWithError("the walk did not reach the quit question");
            return;
        }
    }
    Report(state, "first", walk.first);
    Report(state, "f10", walk.f10);
    Report(state, "f9", walk.f9);
    Report(state, "resize", walk.resize);
    state.counters["line_move_bytes"] = double(walk.lineMove.bytes);
    state.counters["line_move_cells"] = double(walk.lineMove.cells);
    state.counters["line_move_bytes_per_cell"] = walk.lineMove.BytesPerCell();
}
BENCHMARK(BM_BrimletRedraws)->Unit(benchmark::kMillisecond);

}  // namespace
