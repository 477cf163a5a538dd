#pragma once
// The message log in the machine file, one section an entry after its controller:
//
//   [message N]   kind = 0 (screen service) or 3 (event); source = "..."; text = "..."
//
// Entries are kept in the order of their sections. The read cursor of a log that is being
// read in rounds is kept in [message_cursor N] with cursor = the next entry.

#include <string>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool IsMessageLogSection(const std::string& name);
bool ReadMessageLogSection(const TextSection& s, Machine& m, std::string& error);
std::string WriteMessageLog(int controller, const MessageLog& log);

}  // namespace sim
