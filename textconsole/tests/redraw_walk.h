#pragma once
// brimlet on the simulated machine of the current machine root, drawn at 80 x 25 on a
// capturing console: what the terminal receives for the first screen, for a move of the
// menu bar by one line, for the full redraws of F10 and F9 and for a resize to 100 x 30.
// For the redraw test and the redraw benchmark.

#include <cstdint>
#include <sstream>
#include <vector>

#include "access/transport_table.h"
#include "platform/console/capturing_console.h"
#include "platform/console/key_codes.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_state.h"
#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"
#include "textconsole/twin/screen.h"

namespace textconsole::testing {

struct RedrawStep {
    uint64_t bytes = 0;
    uint64_t cells = 0;  // cells written
    uint32_t mostOnACell = 0;
    int screenCells = 0;  // cells of the screen
    double WritesPerCell() const { return screenCells ? double(cells) / screenCells : 0; }
    double BytesPerCell() const { return cells ? double(bytes) / double(cells) : 0; }
};

struct RedrawWalk {
    RedrawStep first, lineMove, f10, f9, resize;
    int reads = 0;
    int exitCode = -1;
};

inline RedrawWalk WalkRedraws() {
    namespace pc = platform::console;
    ResetConsoleGlobals();
    ResetDialogState();
    pc::CapturingConsole con({80, 25});
    RedrawWalk walk;
    auto take = [&con](RedrawStep& step) {
        const pc::Size s = con.GetSize();
        step = {con.Bytes(), con.CellsWritten(), con.MostWritesOnACell(), s.width * s.height};
        con.ResetCounts();
    };
    // Reads: 1 the interface menu (the first screen), 2 after Down, 3 after Up, 4 the
    // controller list, 5 the interface menu after F10, 6 the list, 7 the menu after F9 (then
    // the terminal is resized), 8 the quit question.
    con.beforeRead = [&] {
        switch (++walk.reads) {
            case 1: take(walk.first); break;
            case 2: take(walk.lineMove); break;
            case 5: take(walk.f10); break;
            case 7:
                take(walk.f9);
                con.Resize({100, 30});
                take(walk.resize);
                break;
            default: con.ResetCounts(); break;
        }
    };
    uint64_t at = 0;
    for (int key : {pc::KEY_DOWN, pc::KEY_UP, pc::KEY_ENTER, pc::KEY_F10, pc::KEY_ENTER, pc::KEY_F9, pc::KEY_ESC,
                    int('y'), int('y'), int('y')})
        con.Keys().PushKey(key, at += 200);
    {
        twin::ScopedConsole bound(con, con);
        std::ostringstream out, err;
        const char* args[] = {"brimlet"};
        walk.exitCode = BrimletMain(1, args, ModelSessionFactory(), out, err);
    }
    ctrlaccess::ResetTransportTable();
    return walk;
}

}  // namespace textconsole::testing
