#pragma once
// Drive administration state in the machine file, after the controller's drives (written
// only when something is set):
//
//   [drive_admin N]  unloaded (host drive numbers off line for the server),
//                    used_capacity (drive:sectors ... of logical drives held smaller)

#include <string>
#include <string_view>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool IsDriveAdminSection(std::string_view name);
bool ReadDriveAdminSection(const TextSection& s, Machine& m, std::string& error);
std::string WriteDriveAdmin(int controller, const Controller& c);

}  // namespace sim
