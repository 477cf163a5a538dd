/*
 * Maps service states to names and back through one table indexed by the state's value: 4 gives
 * RUNNING. Slot 0 serves every value outside 1 to 7, and unknown names parse to 0.
 */
#include "service_types.h"

#include <array>

namespace platform::service {

namespace {
constexpr std::array<std::string_view, 8> kStates = {"UNKNOWN", "STOPPED",          "START_PENDING", "STOP_PENDING",
                                                     "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
}

std::string_view StateName(uint32_t state) { return state < kStates.size() ? kStates[state] : kStates[0]; }

uint32_t ParseStateName(std::string_view name) {
    for (uint32_t i = 1; i < kStates.size(); ++i)
        if (kStates[i] == name) return i;
    return 0;
}

}  // namespace platform::service
