#pragma once
// The rows of the enclosure status screen of an enclosure processor.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace textconsole::screens {

// From the status values of a processor with `power` supplies, `fans` fans and `sensors`
// temperature sensors: 3 + power + fans + sensors rows.
std::vector<std::string> EnclosureStatusRows(std::span<const int32_t> values, int power, int fans, int sensors);

}  // namespace textconsole::screens
