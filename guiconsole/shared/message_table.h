#pragma once
// brimlet+'s message catalogue: every text its windows show in a message box, under a key
// of "M" and four digits. The first digit gives the kind: 0 start-up, 1 titles and labels,
// 2 waiting and hot-plug instructions, 3 questions, 4 errors, 5 notices. Texts may hold '\n'
// and printf placeholders that the caller fills.

#include <array>
#include <cstddef>
#include <string_view>

namespace guiconsole {

inline constexpr size_t kMessageCount = 183;

// Entries "key,text" in ascending key order, then one empty entry that matches no key.
extern const std::array<const char*, kMessageCount + 1> MessageTable;

// The text of a key (never null, never to be freed); "???" for a key the catalogue lacks.
// The whole key must match: "M400" does not find M4000.
const char* GetMessageText(std::string_view key);

}  // namespace guiconsole
