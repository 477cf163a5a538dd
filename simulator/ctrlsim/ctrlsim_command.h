#pragma once
// What the ctrlsim subcommands share: how a refused command and a wrong command line end. Numbers are read with
// ParseUnsigned (text_fields.h).

#include <cstdint>
#include <iostream>
#include <string>

#include "simulator/text_fields.h"

namespace sim {

// A refused command: the reason on stderr, exit status 1.
inline int Fail(const std::string& what) {
    std::cerr << "ctrlsim: " << what << "\n";
    return 1;
}

// A command line ctrlsim cannot read (a missing or malformed argument): the reason on stderr,
// exit status 2, as for an unknown command.
inline int WrongLine(const std::string& what) {
    std::cerr << "ctrlsim: " << what << "\n";
    return 2;
}

}  // namespace sim
