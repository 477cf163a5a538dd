#pragma once
// The rows of the enclosure status screen of an enclosure processor.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/controller/controller.h"
#include "textconsole/dialog_templates.h"

namespace textconsole::screens {

// From the status values of a processor with `power` supplies, `fans` fans and `sensors`
// temperature sensors: 3 + power + fans + sensors rows.
std::vector<std::string> EnclosureStatusRows(std::span<const int32_t> values, int power, int fans, int sensors);

// The " Select Disk " list of slot candidates: the device index chosen, -1 for Esc; M5003
// and -1 when there is none.
int ChooseCandidateDisk(model::CController& c, const std::vector<int>& candidates);
// The " Enclosure Slots " list: the slot number and the device row (or M1032) a row.
const ListTemplate& EnclosureSlotListTemplate();

}  // namespace textconsole::screens
