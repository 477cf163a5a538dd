// mavrel: the event notifier.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "notifier/mavrel_app.h"
#include "platform/machine/usage.h"
#include "simulator/driver_backend.h"

namespace {
notifier::CMavrelApp theApp;
}  // namespace

int main(int argc, char** argv) {
    // This machine's controllers are the simulated ones: they are its driver.
    sim::RegisterAsDriverBackend();
    constexpr const char* kUsage =
        "usage: mavrel\n"
        "  Polls the controller events of this machine and delivers them as its settings\n"
        "  (mavrel.cnf in the current directory) say: message box, log file, network\n"
        "  messages, mail. It takes no arguments.\n";
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    if (argc > 1) return platform::machine::UsageError(kUsage);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless = platform && *platform && std::string_view(platform) != "xcb" && std::string_view(platform) != "wayland";
    if (!headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "mavrel: no display to show its window on (DISPLAY is not set)\n";
        return 1;
    }
    return AfxWinMain(argc, argv);
}
