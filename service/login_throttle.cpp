/*
 * Slows an address by remembering its latest refusals and spacing its turns delay_ apart.
 * Refused() records a refusal and sets the wait, TakeTurn() checks that wait and books the next
 * one; both hold the mutex that the private helpers rely on.
 */
#include "service/login_throttle.h"

#include <algorithm>

namespace dolvane {

bool LoginThrottle::Slowed(const Address& a, Clock::time_point now) const {
    // With refusals_ at 3, refusals at 0, 20 and 50 s slow the address until 60 s, unless another
    // follows.
    return a.recent.size() >= refusals_ && now - a.recent.front() < kLoginFailureWindow;
}

// Addresses no longer slowed go first; when none is, the one refused longest ago.
void LoginThrottle::MakeRoom(Clock::time_point now) {
    std::erase_if(addresses_, [&](const auto& entry) { return !Slowed(entry.second, now); });
    if (addresses_.size() < kLoginThrottleAddresses) return;
    addresses_.erase(std::min_element(addresses_.begin(), addresses_.end(), [](const auto& a, const auto& b) {
        return a.second.recent.back() < b.second.recent.back();
    }));
}

bool LoginThrottle::TakeTurn(const std::string& address, Clock::time_point now, Clock::time_point& until) {
    std::lock_guard lock(mutex_);
    auto it = addresses_.find(address);
    if (it == addresses_.end() || !Slowed(it->second, now)) return true;
    if (now < it->second.nextTurn) {
        until = it->second.nextTurn;
        return false;
    }
    // Booked before the login is checked, so parallel connections of one address cannot share a
    // turn.
    it->second.nextTurn = now + delay_;
    return true;
}

void LoginThrottle::Refused(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!addresses_.count(address) && addresses_.size() >= kLoginThrottleAddresses) MakeRoom(now);
    Address& a = addresses_[address];
    a.recent.push_back(now);
    while (a.recent.size() > refusals_) a.recent.pop_front();
    // The refusal that makes the address slowed starts its first wait.
    if (Slowed(a, now)) a.nextTurn = std::max(a.nextTurn, now + delay_);
}

}  // namespace dolvane
