#pragma once
// Machines for the agent's tests and benchmark: a sample whose first controller is repeated,
// so that the MIB holds a multiple of the sample's objects.

#include <string>
#include <string_view>

namespace kestrin_testing {

// The machine text with every section of controller 0 repeated for controllers 1 to
// count - 1 (each behind a SCSI port of its own), before the text's [end] line where it has one.
std::string RepeatFirstController(std::string_view machineText, int count);

}  // namespace kestrin_testing
