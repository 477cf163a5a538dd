#pragma once
// How a login (RF_OPEN) ended, and the words a refused one is logged with. The client is
// told no more than "refused" whatever the reason.

#include <cstdint>
#include <string_view>

namespace dolvane {

enum class LoginOutcome : uint8_t {
    Accepted,
    Malformed,    // the user name or password reaches beyond the packet
    BadScramble,  // an unknown scramble kind, or a key outside the seeds
    NoUserTable,  // the user table's key cannot be opened
    UnknownUser,
    WrongPassword,
    UnusableEntry,  // the user's entry has an empty password or an access level above 1
    NoSessionFree,  // all sessions are taken, logged in or being checked: not checked
    NotChecked,     // beyond the server's pace of password checks: not checked
    Abandoned,      // the client left, or the service stops, while the login waited its turn
};

constexpr std::string_view LoginOutcomeText(LoginOutcome outcome) {
    switch (outcome) {
        case LoginOutcome::Accepted: return "accepted";
        case LoginOutcome::Malformed: return "malformed login packet";
        case LoginOutcome::BadScramble: return "unknown password scrambling";
        case LoginOutcome::NoUserTable: return "no user table";
        case LoginOutcome::UnknownUser: return "unknown user";
        case LoginOutcome::WrongPassword: return "wrong password";
        case LoginOutcome::UnusableEntry: return "the user's entry allows no login";
        case LoginOutcome::NoSessionFree: return "no session free";
        case LoginOutcome::NotChecked: return "too many logins on the server; not checked";
        case LoginOutcome::Abandoned: return "abandoned while it waited its turn";
    }
    return "refused";
}

}  // namespace dolvane
