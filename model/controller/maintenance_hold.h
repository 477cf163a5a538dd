#pragma once
// A maintenance mode held by another: a console or service at work on the controller, or
// one that ended without leaving it (its hold stays until the firmware's time limit). The
// consoles show the notice beside the refusal's own text, so that the user knows the
// controller is not broken and when to try again.

#include <ctime>
#include <string>

#include "access/result_code.h"

namespace model {

class CController;

// The firmware status of a maintenance request refused because another holds the
// controller or the drive.
inline constexpr uint16_t FW_MAINTENANCE_HELD = 6;

// Whether `status` is that refusal.
bool HeldByAnother(ctrlaccess::ResultCode status);

// The notice for a controller whose enter of maintenance mode was just refused (its
// `status`), or empty when the refusal was not for another's hold: "The controller is held
// in maintenance mode by another program. Unless that program renews it, the hold ends
// within 120 seconds (by HH:MM:SS)." The other holder took or renewed its hold at the
// latest `now`, and the firmware lets it lapse one time limit later.
std::string MaintenanceHoldNotice(const CController& c, std::time_t now = std::time(nullptr));

}  // namespace model
