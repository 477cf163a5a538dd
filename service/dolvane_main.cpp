// dolvane: installs, removes and runs itself as the service Ombrix, which serves remote
// consoles and reports controller events.

#include "service/ulo_service.h"

int main(int argc, char** argv) {
    dolvane::CUloService service;
    if (!service.ParseCommandLine(argc, argv)) service.StartDispatcher();
    return service.ExitCode();
}
