#pragma once
// The pace of logins per peer address. An address refused `refusals` times within a minute
// gets one login checked per `delay` from then on, however many connections it opens; a
// login waits for its address's turn before its password is looked at, so that a guesser
// learns nothing sooner by giving up on a slow answer. Other addresses are not slowed.
// Kept for a bounded number of addresses; time is the caller's, so that tests drive it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace dolvane {

inline constexpr auto kLoginFailureWindow = std::chrono::minutes(1);
inline constexpr size_t kLoginThrottleAddresses = 256;

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    LoginThrottle(size_t refusals, std::chrono::milliseconds delay) : refusals_(refusals), delay_(delay) {}

    // True when a login of `address` may be checked now (its turn is then taken); else
    // false, and `until` is when to ask again.
    bool TakeTurn(const std::string& address, Clock::time_point now, Clock::time_point& until);
    // A checked login of `address` was refused.
    void Refused(const std::string& address, Clock::time_point now);

private:
    struct Address {
        std::deque<Clock::time_point> recent;  // the last refusals, at most refusals_
        Clock::time_point nextTurn{};
    };
    bool Slowed(const Address& a, Clock::time_point now) const;
    void MakeRoom(Clock::time_point now);

    const size_t refusals_;
    const std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::map<std::string, Address> addresses_;
};

}  // namespace dolvane
