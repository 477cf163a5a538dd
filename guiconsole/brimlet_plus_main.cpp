// brimlet+: the graphical console.
#include "guiconsole/app/app_globals.h"
#include "guiconsole/app/console_app.h"
#include "simulator/driver_backend.h"

namespace {
// The one application object, built before and destroyed after the message loop.
guiconsole::CConsoleApp theApp;
}  // namespace

int main(int argc, char** argv) {
    // This machine's controllers are the simulated ones: they are its driver.
    sim::RegisterAsDriverBackend();
    const int code = AfxWinMain(argc, argv);
    guiconsole::ResetAppSession();
    return code;
}
