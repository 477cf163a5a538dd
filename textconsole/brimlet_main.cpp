// brimlet: the text console on the controller object library.

#include <iostream>
#include <string>

#include "platform/driver/driver.h"
#include "simulator/driver_backend.h"
#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"

int main(int argc, char** argv) {
    // This machine's controllers are the simulated ones: they are its driver.
    sim::RegisterAsDriverBackend();
    if (std::string error; !platform::driver::CheckMachineReady(error)) {
        std::cerr << "brimlet: " << error << "\n";
        return 1;
    }
    return textconsole::BrimletMain(argc, argv, textconsole::ModelSessionFactory(), std::cout, std::cerr);
}
