#pragma once
// The message catalogue of the text console: every text it shows in a message box,
// question, busy popup, status line or start-up line, under a key of "M" and four digits.
// The first digit gives the kind: 0 start-up, 1 titles and labels, 2 waiting notices and
// hot-plug instructions, 3 yes/no questions, 4 errors, 5 notices and warnings. Texts are
// code page 437 and may hold '\n' and placeholders that the caller fills with FormatString.

#include <array>
#include <string_view>

namespace textconsole {

inline constexpr size_t kMessageCount = 299;

// Entries "key,text" in ascending key order, then one empty entry.
extern const std::array<const char*, kMessageCount + 1> MessageTable;

// The text of a key (never null, never to be freed); "???" for a key the catalogue lacks.
const char* GetMessageText(std::string_view key);

}  // namespace textconsole
