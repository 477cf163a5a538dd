/*
 * Connects one remote session to the service and adds the waiting that pauses and logins need. A
 * login passes the peer's turn, the server-wide pace and the claim of a session, in that order,
 * before its password is checked. The waits run in short steps, so that a stop or a departed
 * client ends them early. Controller requests go straight to the service.
 */
#include "service/service_backend.h"

#include <poll.h>

#include <algorithm>

#include "service/ulo_service.h"
#include "service/user_table.h"

namespace dolvane {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPauseStep = std::chrono::milliseconds(500);
constexpr auto kTurnStep = std::chrono::milliseconds(100);
}  // namespace

bool ServiceBackend::WaitUntilServing() {
    // A session that does not hold while paused skips the loop and only learns whether a stop was
    // requested.
    while (holdWhilePaused_ && service_.ServiceHoldsRequests())
        if (slot_.WaitForStop(kPauseStep)) return false;
    return !slot_.StopRequested();
}

bool ServiceBackend::WaitUntil(Clock::time_point until) {
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto step = std::min<Clock::duration>(until - now, kTurnStep);
        // Rounded up to at least 1 ms, so that a tiny rest does not become a zero timeout and a
        // busy loop: 0.3 ms left waits 1 ms, 250 ms left waits 100 ms first.
        const auto ms = std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(step).count(), 1);
        if (socket_ < 0) {
            if (slot_.WaitForStop(std::chrono::milliseconds(ms))) return false;
            continue;
        }
        // Only a hang-up ends the wait (a stop request shuts the socket down).
        pollfd fd{socket_, POLLRDHUP, 0};
        if (::poll(&fd, 1, static_cast<int>(ms)) > 0 || slot_.StopRequested()) return false;
    }
    return !slot_.StopRequested();
}

bool ServiceBackend::AwaitLoginTurn() {
    Clock::time_point until;
    // After a wait the turn is asked for again, not taken for granted; a new refusal sets a new
    // time to wait for.
    while (!service_.TakeLoginTurn(peer_, until))
        if (!WaitUntil(until)) return false;
    return !slot_.StopRequested();
}

LoginOutcome ServiceBackend::ValidateUser(std::string_view user, std::string_view password, uint16_t& level) {
    // Its bytes are read now: without this the connection would look silent while it waits.
    if (entry_ >= 0) service_.LoginCame(entry_);
    if (!AwaitLoginTurn()) return LoginOutcome::Abandoned;
    // Beyond the server's pace the password is not looked at; the answer comes no sooner
    // than a slowed address's would.
    if (!service_.TakeLoginCheck())
        return WaitUntil(Clock::now() + service_.UncheckedRefusalDelay()) ? LoginOutcome::NotChecked
                                                                          : LoginOutcome::Abandoned;
    if (entry_ >= 0) {
        // Once this returns Begun, EndLogin has to follow whether the password is right or wrong.
        // The two other results return without it.
        switch (service_.BeginLogin(entry_)) {
            case CUloService::LoginStart::Begun: break;
            case CUloService::LoginStart::NoSessionFree: return LoginOutcome::NoSessionFree;
            case CUloService::LoginStart::Gone: return LoginOutcome::Abandoned;
        }
    }
    const LoginOutcome outcome = CheckUser(user, password, level);
    if (entry_ >= 0) service_.EndLogin(entry_, outcome == LoginOutcome::Accepted);
    return outcome;
}

void ServiceBackend::LoginRefused(std::string_view user, LoginOutcome why) { service_.LoginRefused(peer_, user, why); }

ctrlaccess::ResultCode ServiceBackend::ControllerCount(uint32_t& count) { return service_.ControllerCount(count); }

ctrlaccess::ResultCode ServiceBackend::Request(uint16_t controller, ctrlaccess::RequestRecord& record) {
    return service_.ExecuteRequest(controller, record);
}

}  // namespace dolvane
