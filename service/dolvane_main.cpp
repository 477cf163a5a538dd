// dolvane: installs, removes and runs itself as the service Ombrix, which serves remote
// consoles and reports controller events.

#include "service/ulo_service.h"
#include "simulator/driver_backend.h"

int main(int argc, char** argv) {
    // This machine's controllers are the simulated ones: they are its driver.
    sim::RegisterAsDriverBackend();
    dolvane::CUloService service;
    if (!service.ParseCommandLine(argc, argv)) service.StartDispatcher();
    return service.ExitCode();
}
