// The service's log of refused logins: warnings in the event log under their own id, at
// most one a second per peer (login_failures.h decides which).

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

bool CUloService::LoginRefused(const std::string& peer, std::string_view user, LoginOutcome why) {
    const LoginFailureLog::Verdict verdict = loginFailures_.Refused(peer, user, why, LoginFailureLog::Clock::now());
    for (const auto& entry : verdict.write) WriteLoginRefusal(entry);
    return verdict.delay;
}

void CUloService::FlushLoginRefusals() {
    for (const auto& entry : loginFailures_.Flush(LoginFailureLog::Clock::now())) WriteLoginRefusal(entry);
}

void CUloService::WriteLoginRefusal(const LoginFailureLog::Entry& entry) {
    std::string why(LoginOutcomeText(entry.why));
    if (entry.folded > 0)
        why += " (and " + std::to_string(entry.folded) + " more refused login" + (entry.folded == 1 ? "" : "s") +
               " from this address since the last entry)";
    const std::string user = Printable(entry.user);
    WriteEventLog(svc::EVENTLOG_WARNING_TYPE, EVMSG_LOGIN_REFUSED, nullptr, 0, user.c_str(), entry.peer.c_str(),
                  why.c_str());
}

}  // namespace dolvane
