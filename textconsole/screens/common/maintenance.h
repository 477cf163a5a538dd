#pragma once
// Maintenance mode around a change of one logical, RAID-1 or array drive, as every room's
// screens enter and leave it.

#include "model/controller/controller.h"

namespace textconsole::screens {

// The refusal of maintenance mode (M5042), then, when another holds the controller, who
// holds it and until when; `c.status` is the refused request's.
void ShowMaintenanceRefusal(const model::CController& c);
[[nodiscard]] bool EnterLogicalDriveMaintenance(model::CController& c, int number, bool whole);
[[nodiscard]] bool LeaveLogicalDriveMaintenance(model::CController& c, int number, bool whole);
[[nodiscard]] bool EnterMirrorDriveMaintenance(model::CController& c, const model::CMirrorDrive& m, bool whole);
[[nodiscard]] bool LeaveMirrorDriveMaintenance(model::CController& c, const model::CMirrorDrive& m, bool whole);
[[nodiscard]] bool EnterArrayDriveMaintenance(model::CController& c, const model::CArrayDrive& a, bool whole);
[[nodiscard]] bool LeaveArrayDriveMaintenance(model::CController& c, const model::CArrayDrive& a, bool whole);

}  // namespace textconsole::screens
