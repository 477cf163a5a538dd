#pragma once
// Text in the system's ANSI code page, Windows-1252 here (event texts, names the programs
// store as bytes), as UTF-16 for the Windows interfaces that take it and as UTF-8 for
// everything written on this system. Bytes the code page leaves undefined stay the C1
// control of the same number.

#include <string>
#include <string_view>

namespace platform::os {

std::u16string AnsiToUtf16(std::string_view text);
std::string AnsiToUtf8(std::string_view text);

}  // namespace platform::os
