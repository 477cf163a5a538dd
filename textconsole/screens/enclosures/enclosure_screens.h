#pragma once
// The screens of an enclosure processor: its status, its slots, and the rows and lists they show.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/controller/controller.h"
#include "textconsole/dialog_templates.h"

namespace textconsole::screens {

bool ShowEnclosureStatus(model::CController& c, int deviceIndex);
bool ShowEnclosureSlots(model::CController& c, int deviceIndex);
int ChooseSlotDisk(model::CController& c, int deviceIndex, const std::vector<model::SepSlot>& slots, int slot);

// From the status values of a processor with `power` supplies, `fans` fans and `sensors`
// temperature sensors: 3 + power + fans + sensors rows.
std::vector<std::string> EnclosureStatusRows(std::span<const int32_t> values, int power, int fans, int sensors);

// The " Select Disk " list of slot candidates: the device index chosen, -1 for Esc; M5003
// and -1 when there is none.
int ChooseCandidateDisk(model::CController& c, const std::vector<int>& candidates);
// The " Enclosure Slots " list: the slot number and the device row (or M1032) a row.
const ListTemplate& EnclosureSlotListTemplate();

}  // namespace textconsole::screens
