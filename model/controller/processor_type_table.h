#pragma once
// ProcessorTypeTable: the names of the controllers' I/O processors by `processorCode`.

#include <cstdint>
#include <string>

namespace model {

// "unknown" for a code the table lacks.
std::string ProcessorTypeName(uint32_t code);

}  // namespace model
