#pragma once
// The lines of the Fibre Channel information screen, from the channel's information and
// link records.

#include <string>
#include <vector>

#include "model/controller/channel_record.h"

namespace textconsole::screens {

std::vector<std::string> FibreChannelInfoLines(const model::ChannelRecord& channel);

// The world wide name as its sixteen hexadecimal digits.
std::string WorldWideNameText(uint32_t high, uint32_t low);

}  // namespace textconsole::screens
