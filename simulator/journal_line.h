#pragma once
// One journal entry as one text line: the fields in a fixed order, words escaped, the input
// bytes in hexadecimal.

#include <string>
#include <string_view>

#include "simulator/sim_api.h"

namespace sim {

// The entry's line, ending in '\n'.
std::string EncodeJournalLine(const JournalEntry& e);
// False (and `e` untouched) when the line, without its '\n', is not one entry.
bool DecodeJournalLine(std::string_view line, JournalEntry& e);

}  // namespace sim
