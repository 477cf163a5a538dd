#include "service/service_backend.h"

#include "service/login_failures.h"
#include "service/ulo_service.h"
#include "service/user_table.h"

namespace dolvane {

namespace {
constexpr auto kPauseStep = std::chrono::milliseconds(500);
}  // namespace

bool ServiceBackend::WaitUntilServing() {
    while (holdWhilePaused_ && service_.ServiceHoldsRequests())
        if (slot_.WaitForStop(kPauseStep)) return false;
    return !slot_.StopRequested();
}

LoginOutcome ServiceBackend::ValidateUser(std::string_view user, std::string_view password, uint16_t& level) {
    return CheckUser(user, password, level);
}

void ServiceBackend::LoginRefused(std::string_view user, LoginOutcome why) {
    if (service_.LoginRefused(peer_, user, why)) slot_.WaitForStop(kLoginRefusalDelay);
}

ctrlaccess::ResultCode ServiceBackend::ControllerCount(uint32_t& count) { return service_.ControllerCount(count); }

ctrlaccess::ResultCode ServiceBackend::Request(uint16_t controller, ctrlaccess::RequestRecord& record) {
    return service_.ExecuteRequest(controller, record);
}

}  // namespace dolvane
