#pragma once
// What the ctrlsim subcommands share: how a refused command ends, and how they read numbers.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "simulator/text_fields.h"

namespace sim {

// A refused command: the reason on stderr, exit status 1.
inline int Fail(const std::string& what) {
    std::cerr << "ctrlsim: " << what << "\n";
    return 1;
}

// A number from 0 to `max`; none when the text is not one.
inline std::optional<uint64_t> Number(const std::string& s, uint64_t max) { return ParseUnsigned(s, max); }

}  // namespace sim
