#pragma once
// The names the consoles and the report give to codes of the controller records: the cache
// memory type of the board record and the I/O chip of a channel's information.

#include <array>
#include <cstdint>
#include <string_view>

namespace model {

// Board record memory types by code.
inline constexpr std::array<std::string_view, 6> MEMORY_TYPE_NAMES = {"30-pin", "FPM",  "FPM i.",
                                                                      "EDO",    "BEDO", "SDRAM"};

// The name of a memory type code, "???" for an unknown one. Inline: the console's core
// reads it without the library.
constexpr std::string_view MemoryTypeName(uint32_t code) {
    return code < MEMORY_TYPE_NAMES.size() ? MEMORY_TYPE_NAMES[code] : "???";
}
// The name of an I/O chip code, "???" for an unknown one.
std::string_view IoChipName(uint32_t code);

}  // namespace model
