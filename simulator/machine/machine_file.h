#pragma once
// The machine file: the text form of a Machine. The writer's output reads back into the
// same machine, so a dump is a loadable configuration.

#include <string>
#include <string_view>

#include "simulator/machine/machine.h"

namespace sim {

// Parses and checks a machine file. On failure `error` names the line and the fault and
// `out` is left untouched.
// A machine file ends with an [end] line, so a file cut short at a section boundary is not
// taken for a smaller machine. The file in the machine directory must have it; text given
// to seed a machine may leave it out, but nothing may follow it.
enum class EndLine : uint8_t { Optional, Required };
bool ParseMachine(std::string_view text, Machine& out, std::string& error, EndLine end = EndLine::Optional);

std::string WriteMachine(const Machine& m);

// Names of the driver fault kinds as the file and ctrlsim write them.
const char* FaultKindName(DriverFaultKind kind);
bool FaultKindFromName(std::string_view name, DriverFaultKind& kind);

}  // namespace sim
