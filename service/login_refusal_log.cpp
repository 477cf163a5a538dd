// The service's log of refused logins: warnings in the event log under their own ids, the
// first ones of a peer in full, then summed up (login_failures.h decides which); and the
// pace of each peer's logins (login_throttle.h).

#include <string>

#include "service/ulo_service.h"

namespace dolvane {

namespace {

// A user name as sent, fit for a log line: control characters and bytes outside ASCII
// written as \xNN, so that no name can forge a line or drive a terminal.
std::string Printable(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace

void CUloService::LoginRefused(const std::string& peer, std::string_view user, LoginOutcome why) {
    // A login that was never checked neither counts nor shows.
    if (why == LoginOutcome::Abandoned) return;
    const auto now = LoginFailureLog::Clock::now();
    // A refusal without a check says nothing of the password: it does not slow the address.
    if (why != LoginOutcome::NoSessionFree && why != LoginOutcome::NotChecked) loginThrottle_->Refused(peer, now);
    const LoginFailureLog::Writes writes = loginFailures_->Refused(peer, user, why, now);
    for (const auto& summary : writes.summaries) WriteLoginRefusals(summary);
    for (const auto& entry : writes.entries) WriteLoginRefusal(entry);
}

bool CUloService::TakeLoginTurn(const std::string& peer, LoginThrottle::Clock::time_point& until) {
    return loginThrottle_->TakeTurn(peer, LoginThrottle::Clock::now(), until);
}

void CUloService::FlushLoginRefusals(bool all) {
    for (const auto& summary : loginFailures_->Flush(LoginFailureLog::Clock::now(), all)) WriteLoginRefusals(summary);
}

void CUloService::WriteLoginRefusal(const LoginFailureLog::Entry& entry) {
    const std::string why(LoginOutcomeText(entry.why));
    const std::string user = Printable(entry.user);
    WriteEventLog(svc::EVENTLOG_WARNING_TYPE, EVMSG_LOGIN_REFUSED, nullptr, 0, user.c_str(), entry.peer.c_str(),
                  why.c_str());
}

void CUloService::WriteLoginRefusals(const LoginFailureLog::Summary& summary) {
    const std::string count = std::to_string(summary.count);
    WriteEventLog(svc::EVENTLOG_WARNING_TYPE, EVMSG_LOGIN_REFUSALS_SUMMED, nullptr, 0, count.c_str(),
                  summary.peer.c_str());
}

}  // namespace dolvane
