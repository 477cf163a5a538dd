// brimlet: the text console on the controller object library.

#include <iostream>
#include <string>

#include "platform/driver/driver.h"
#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"

int main(int argc, char** argv) {
    if (std::string error; !platform::driver::CheckMachineReady(error)) {
        std::cerr << "brimlet: " << error << "\n";
        return 1;
    }
    return textconsole::BrimletMain(argc, argv, textconsole::ModelSessionFactory(), std::cout, std::cerr);
}
