#include "service/service_backend.h"

#include <poll.h>

#include <algorithm>

#include "service/ulo_service.h"
#include "service/user_table.h"

namespace dolvane {

namespace {
constexpr auto kPauseStep = std::chrono::milliseconds(500);
constexpr auto kTurnStep = std::chrono::milliseconds(100);
}  // namespace

bool ServiceBackend::WaitUntilServing() {
    while (holdWhilePaused_ && service_.ServiceHoldsRequests())
        if (slot_.WaitForStop(kPauseStep)) return false;
    return !slot_.StopRequested();
}

bool ServiceBackend::AwaitLoginTurn() {
    using Clock = LoginThrottle::Clock;
    Clock::time_point until;
    while (!service_.TakeLoginTurn(peer_, until)) {
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            const auto step = std::min<Clock::duration>(until - now, kTurnStep);
            const auto ms = std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(step).count(), 1);
            if (socket_ < 0) {
                if (slot_.WaitForStop(std::chrono::milliseconds(ms))) return false;
                continue;
            }
            // Only a hang-up ends the wait (a stop request shuts the socket down).
            pollfd fd{socket_, POLLRDHUP, 0};
            if (::poll(&fd, 1, static_cast<int>(ms)) > 0 || slot_.StopRequested()) return false;
        }
    }
    return !slot_.StopRequested();
}

LoginOutcome ServiceBackend::ValidateUser(std::string_view user, std::string_view password, uint16_t& level) {
    if (!AwaitLoginTurn()) return LoginOutcome::Abandoned;
    const LoginOutcome outcome = CheckUser(user, password, level);
    if (outcome == LoginOutcome::Accepted && entry_ >= 0 && !service_.TakeSession(entry_))
        return LoginOutcome::NoSessionFree;
    return outcome;
}

void ServiceBackend::LoginRefused(std::string_view user, LoginOutcome why) { service_.LoginRefused(peer_, user, why); }

ctrlaccess::ResultCode ServiceBackend::ControllerCount(uint32_t& count) { return service_.ControllerCount(count); }

ctrlaccess::ResultCode ServiceBackend::Request(uint16_t controller, ctrlaccess::RequestRecord& record) {
    return service_.ExecuteRequest(controller, record);
}

}  // namespace dolvane
