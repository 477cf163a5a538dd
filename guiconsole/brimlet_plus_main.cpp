// brimlet+: the graphical console.
#include <iostream>
#include <string>

#include "guiconsole/app/console_app.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/driver/driver.h"
#include "platform/machine/usage.h"
#include "simulator/driver_backend.h"

namespace {
// The one application object, built before and destroyed after the message loop.
guiconsole::CConsoleApp theApp;
}  // namespace

int main(int argc, char** argv) {
    // Flags it does not know are ignored, as the framework does; only help ends it at once.
    if (platform::machine::AsksForHelp(argc, argv))
        return platform::machine::PrintUsage(
            "usage: brimlet+ [/Admin] [/Advanced] [/UloDebug] [/Lock] [/prot TRANSPORT] [/m MACHINE]\n"
            "  /Admin       enables Format Disk, the firmware update and the remote hot plug commands\n"
            "  /Advanced    enables the Advanced >> button of Controller Settings\n"
            "  /UloDebug    enables Low-Level IO\n"
            "  /Lock        the hot plug commands start with the lock flag\n"
            "  /prot, /m    the transport (e.g. Sockets) and machine to connect to instead of the last ones\n"
            "Flags may begin with / or -, in any case; flags it does not know are ignored.\n");
    // This machine's controllers are the simulated ones: they are its driver.
    sim::RegisterAsDriverBackend();
    // A machine directory it cannot use is named before any window opens.
    if (std::string error; !platform::driver::CheckMachineReady(error)) {
        std::cerr << "brimlet+: " << error << "\n";
        return 1;
    }
    const int code = AfxWinMain(argc, argv);
    guiconsole::ResetAppSession();
    return code;
}
