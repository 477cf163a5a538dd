#pragma once
// The refused logins of each peer address: which of them go to the event log (at most one
// entry a second per peer, later refusals of that second folded into a count), and which
// come after a delay (those that follow five refusals of the peer within a minute). Kept
// for a bounded number of peers; time is the caller's, so that tests can drive it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/login_outcome.h"

namespace dolvane {

inline constexpr auto kLoginEntryInterval = std::chrono::seconds(1);
inline constexpr auto kLoginFailureWindow = std::chrono::minutes(1);
inline constexpr size_t kLoginFailuresBeforeDelay = 5;
inline constexpr auto kLoginRefusalDelay = std::chrono::seconds(2);
inline constexpr size_t kLoginFailurePeers = 256;

class LoginFailureLog {
public:
    using Clock = std::chrono::steady_clock;

    // One event log entry: the last refusal it stands for, and how many refusals of the
    // same peer before it were folded into it.
    struct Entry {
        std::string peer;
        std::string user;
        LoginOutcome why = LoginOutcome::WrongPassword;
        uint32_t folded = 0;
        bool operator==(const Entry&) const = default;
    };
    struct Verdict {
        std::vector<Entry> write;  // entries to write now
        bool delay = false;        // hold the refusal back by kLoginRefusalDelay
    };

    Verdict Refused(const std::string& peer, std::string_view user, LoginOutcome why, Clock::time_point now);
    // The refusals folded and not yet written whose peer's second has passed.
    std::vector<Entry> Flush(Clock::time_point now);
    size_t Peers() const;

private:
    struct Peer {
        std::deque<Clock::time_point> recent;  // the last refusals, at most kLoginFailuresBeforeDelay
        Clock::time_point lastEntry{};
        bool written = false;  // lastEntry is set
        uint32_t pending = 0;  // folded since the last entry
        std::string lastUser;
        LoginOutcome lastWhy = LoginOutcome::WrongPassword;
    };
    static Entry PendingEntry(const std::string& peer, Peer& p, Clock::time_point now);
    void MakeRoom(Clock::time_point now, std::vector<Entry>& write);

    mutable std::mutex mutex_;
    std::map<std::string, Peer> peers_;
};

}  // namespace dolvane
