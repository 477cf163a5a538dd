#pragma once
// Letter case of the names a user types (workstation and recipient names): every letter of
// Unicode, as the C library's UTF-8 character tables give it. Bytes that are no UTF-8 are
// left as they are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::machine {

// The code point of the well-formed UTF-8 sequence at `at` and its length; 0 when none starts there.
size_t DecodeUtf8(std::string_view s, size_t at, uint32_t& cp);
void AppendUtf8(uint32_t cp, std::string& out);

// One form for all the letter cases of a text: each character as the lower case of its upper
// case, so that "MÜLLER", "Müller" and "müller" are one, and "Σ", "σ" and "ς" too.
std::string FoldCase(std::string_view utf8);

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace platform::machine
