// mavrel: the event notifier.
#include <iostream>
#include <string>

#include "notifier/mavrel_app.h"
#include "platform/driver/driver.h"
#include "platform/machine/usage.h"
#include "simulator/driver_backend.h"

namespace {
notifier::CMavrelApp theApp;
}  // namespace

int main(int argc, char** argv) {
    // This machine's controllers are the simulated ones: they are its driver.
    sim::RegisterAsDriverBackend();
    // A machine directory it cannot use is named before any window opens.
    if (std::string error; !platform::driver::CheckMachineReady(error)) {
        std::cerr << "mavrel: " << error << "\n";
        return 1;
    }
    constexpr const char* kUsage =
        "usage: mavrel\n"
        "  Polls the controller events of this machine and delivers them as its settings\n"
        "  (mavrel.cnf in the current directory) say: message box, log file, network\n"
        "  messages, mail. It takes no arguments.\n";
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    if (argc > 1) return platform::machine::UsageError(kUsage);
    // Without a display that answers, AfxWinMain says so and returns 1.
    return AfxWinMain(argc, argv);
}
