#pragma once
// What the ctrlsim subcommands share: how a refused command ends. Numbers are read with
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

}  // namespace sim
