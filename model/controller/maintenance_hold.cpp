/*
 * Recognises from the controller's last status that another program holds maintenance mode, and
 * words a notice with the latest time the hold can lapse.
 */
#include "model/controller/maintenance_hold.h"

#include <array>

#include "model/controller/config_change.h"
#include "model/controller/controller.h"

namespace model {

bool HeldByAnother(ctrlaccess::ResultCode status) {
    return status == ctrlaccess::ControllerResult(FW_MAINTENANCE_HELD);
}

std::string MaintenanceHoldNotice(const CController& c, std::time_t now) {
    // Any other status gives an empty text.
    if (!HeldByAnother(c.status)) return {};
    const std::time_t until = now + LOCK_TIMEOUT_SECONDS;
    std::tm local{};
    std::array<char, 16> clock{};
    // If the time cannot be converted or formatted, the notice shows "?" as its clock.
    if (localtime_r(&until, &local) == nullptr || std::strftime(clock.data(), clock.size(), "%H:%M:%S", &local) == 0)
        clock = {'?'};
    return "The controller is held in maintenance mode by another program.\nUnless that program renews it, the hold "
           "ends within " +
           std::to_string(LOCK_TIMEOUT_SECONDS) + " seconds (by " + clock.data() + ").";
}

}  // namespace model
