#pragma once
// The trace of refused logins in the event log, per peer address: its first refusals one
// entry each, then one summary per interval ("N more refused logins from ADDRESS"), so that
// a guess storm can neither flood the log nor hide in it. A peer quiet for an interval with
// nothing left to sum up is forgotten; a bounded number of peers is kept.
//
// A storm from many addresses is bounded too: at most `totalInFull` entries in full per
// interval for the whole server; the refusals beyond them, and those of new peers while the
// table is full, are counted, not kept per address, and summed up once an interval as
// refused logins from kAnyAddress. Time is the
// caller's, so that tests can drive it.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/login_outcome.h"

namespace dolvane {

inline constexpr size_t kLoginFailurePeers = 256;
// The peer named by the summary of the refusals beyond the server's entries in full.
inline constexpr const char* kAnyAddress = "any address";

class LoginFailureLog {
public:
    using Clock = std::chrono::steady_clock;

    struct Entry {
        std::string peer;
        std::string user;
        LoginOutcome why = LoginOutcome::WrongPassword;
        bool operator==(const Entry&) const = default;
    };
    struct Summary {
        std::string peer;
        uint32_t count = 0;
        bool operator==(const Summary&) const = default;
    };
    // What to write now.
    struct Writes {
        std::vector<Entry> entries;
        std::vector<Summary> summaries;
    };

    LoginFailureLog(size_t inFull, std::chrono::seconds interval, size_t totalInFull = SIZE_MAX)
        : inFull_(inFull), interval_(interval), totalInFull_(totalInFull) {}

    Writes Refused(const std::string& peer, std::string_view user, LoginOutcome why, Clock::time_point now);
    // The summaries whose interval has passed; with `all`, every refusal not yet written.
    std::vector<Summary> Flush(Clock::time_point now, bool all = false);
    size_t Peers() const;

private:
    struct Peer {
        size_t inFull = 0;          // refusals written one entry each
        uint32_t pending = 0;       // refusals since, not yet summed up
        Clock::time_point since{};  // the first of them
        Clock::time_point last{};   // the peer's last refusal
    };
    bool MakeRoom(Clock::time_point now);
    // True when the server may write one more entry in full now (it is then counted).
    bool TakeFullEntry(Clock::time_point now);

    const size_t inFull_;
    const std::chrono::seconds interval_;
    const size_t totalInFull_;
    mutable std::mutex mutex_;
    std::map<std::string, Peer> peers_;
    size_t fullInWindow_ = 0;          // entries in full since windowStart_
    Clock::time_point windowStart_{};  // the first of them
    uint32_t beyond_ = 0;              // refusals beyond the server's entries in full
    Clock::time_point beyondSince_{};  // the first of them
};

}  // namespace dolvane
