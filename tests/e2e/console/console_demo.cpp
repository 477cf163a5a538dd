// Draws a framed window in yellow on blue on the terminal console and shows the code of
// every key it reads, numbered, until it is ended by a signal (or the key 'Q'); the key
// 'S' shows the screen size as the console reports it now.
// Usage: console_demo [pid-file]

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"
#include "textconsole/twin/shadow_window.h"
#include "textconsole/twin/text_window.h"

using namespace twin;

int main(int argc, char** argv) {
    if (argc > 1) std::ofstream(argv[1]) << ::getpid() << "\n";
    std::string why;
    if (!OpenScreen(&why)) {
        std::fprintf(stderr, "Unable to create screen: %s\n", why.c_str());
        return 2;
    }
    int width = 0, height = 0;
    GetScreenSize(width, height);
    {
        CTextWindow background(CTextRect(0, 0, width, height), WindowStyle{0, 0x00, 0x78, 0x78, 176});
        background.Show();
        background.PutTextAttr(0, 0, "TOPROW", 0x70);
        background.PutTextAttr(width - 1, height - 1, "Z", 0x70);  // the bottom-right cell
        CShadowWindow box(CTextRect(4, 2, 44, 8), WindowStyle{5, 0x1E, 0x1E, 0x1E, ' '}, &background);
        box.Show();
        box.PutCentred(0, " Console demo ");
        box.PutText(2, 2, FormatString("READY %dx%d", width, height));
        for (int count = 1;; ++count) {
            const int key = ReadKey();
            box.PutText(2, 4, FormatString("#%03d key %d;          ", count, key));
            if (key == 'S') {  // the size now: a resized terminal reports its new size
                GetScreenSize(width, height);
                box.PutText(2, 5, FormatString("SIZE %dx%d ", width, height));
            }
            if (key == 'Q') break;
        }
    }
    CloseScreen();
    return 0;
}
