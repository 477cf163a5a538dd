/*
 * Turns a `ctrlsim controller` command line into one call on the port functions and their result
 * into an exit status. The port is parsed before the command word is looked at, so a bad port is
 * reported even for an unknown command. Command word and argument count together pick the form;
 * whatever fits none ends in the usage text with status 2.
 */
#include "simulator/ctrlsim/controller_port_command.h"

#include <iostream>

#include "simulator/controller_ports.h"
#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

const char* const ControllerUsage = R"(usage: ctrlsim controller COMMAND ARGS

  remove PORT         take the controller off SCSI port PORT, as a hot removal: the port's
                      device is gone (opening it fails, handles opened before fail); refused
                      while a request is in flight (exit code 3: try again)
  put PORT N          put the removed controller N back, on the free port PORT
  put PORT --sample NAME
                      put a new controller on PORT: the first one of sample NAME, under the
                      lowest free controller number (printed)
)";

namespace {

// Success prints nothing here. Busy has a status of its own so that a script can tell "try again"
// from a refusal.
int Outcome(PortChange change, const std::string& error) {
    if (change == PortChange::Done) return 0;
    std::cerr << "ctrlsim: " << error << "\n";
    return change == PortChange::Busy ? 3 : 1;
}

int PortUsage() {
    std::cerr << ControllerUsage;
    return 2;
}

}  // namespace

int ControllerCommand(const std::vector<std::string>& a) {
    if (!a.empty() && (a[0] == "--help" || a[0] == "help")) {
        std::cout << ControllerUsage;
        return 0;
    }
    if (a.size() < 2) return PortUsage();
    const auto port = ParseUnsigned(a[1], MaxPorts - 1);
    if (!port) {
        std::cerr << "ctrlsim: controller: ports are 0 to 15\n";
        return 2;
    }
    const int p = static_cast<int>(*port);
    std::string error;
    // Outcome takes `error` by reference, so it sees the text the call has just written, whatever
    // order the arguments are evaluated in.
    if (a[0] == "remove" && a.size() == 2) return Outcome(RemoveControllerFromPort(p, &error), error);
    if (a[0] == "put" && a.size() == 3) {
        const auto number = ParseUnsigned(a[2], MaxControllers - 1);
        if (!number) return PortUsage();
        return Outcome(PutControllerOnPort(p, static_cast<int>(*number), &error), error);
    }
    if (a[0] == "put" && a.size() == 4 && a[2] == "--sample") {
        int number = -1;
        const PortChange change = PutSampleControllerOnPort(p, a[3], number, &error);
        // The number is chosen inside the update, so it is printed only once the change is done.
        if (change == PortChange::Done) std::cout << "controller " << number << " on port " << p << "\n";
        return Outcome(change, error);
    }
    return PortUsage();
}

}  // namespace sim
