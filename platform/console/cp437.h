#pragma once
// Code page 437, the character set of the console cells, shown on a UTF-8 terminal.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::console {

// The Unicode code point of a code page 437 byte. The control range 0x01..0x1F and 0x7F
// are the PC's glyphs (smileys, arrows); byte 0 is shown as a blank.
char32_t Cp437ToUnicode(uint8_t ch);

// Appends the UTF-8 form of a code page 437 byte.
void AppendCp437AsUtf8(std::string& out, uint8_t ch);

// The code page 437 byte for a typed code point: ASCII and the upper half of the code
// page; nullopt for characters the code page lacks and for the control glyphs (so typed
// text never turns into control keys).
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace platform::console
