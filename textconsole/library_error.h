#pragma once
// The texts the user sees for a failed ResultCode: a catalogue message for each code of the
// object library, the firmware's status name for the controller layer, and the whole value
// in hexadecimal for everything else.

#include <array>
#include <cstdint>
#include <string>

#include "access/result_code.h"

namespace textconsole {

// Names of the firmware status codes -15 to 10, indexed from 0 (= -15).
inline constexpr int kControllerStatusFirst = -15;
inline constexpr int kControllerStatusLast = 10;
extern const std::array<const char*, kControllerStatusLast - kControllerStatusFirst + 1> ControllerStatusTexts;

// The name of a controller-layer code (its low 16 bits as a signed number).
const char* ControllerStatusText(int16_t status);

// The catalogue key of an abstraction-layer code; null for a code without one (0, above 24).
const char* AbstractionMessageKey(uint16_t code);

// The remote server refused the request because the session may only read.
bool IsReadOnlyRefusal(ctrlaccess::ResultCode rc);

// The text ShowLibraryError shows for `rc`.
std::string LibraryErrorText(ctrlaccess::ResultCode rc);

// One message box with that text; returns after the user's key.
void ShowLibraryError(ctrlaccess::ResultCode rc);

}  // namespace textconsole
