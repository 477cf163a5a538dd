#pragma once
// The pace of password checks for the whole server, whatever the addresses: a bucket of
// `burst` checks that refills at `perSecond`. The per-address pace (login_throttle.h) keeps
// one address from guessing fast; this keeps many addresses together from it. A login
// beyond the budget is refused without its password looked at. Time is the caller's, so
// that tests drive it; the state is two numbers.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace dolvane {

class LoginCheckBudget {
public:
    using Clock = std::chrono::steady_clock;

    LoginCheckBudget(uint32_t perSecond, uint32_t burst) : perSecond_(perSecond), burst_(burst), left_(burst) {}

    // True when a check may run now (it is then counted).
    bool Take(Clock::time_point now);
    // The checks that could run at once at `now`.
    uint32_t Left(Clock::time_point now);

private:
    void Refill(Clock::time_point now);

    const uint32_t perSecond_;
    const uint32_t burst_;
    std::mutex mutex_;
    double left_;
    Clock::time_point last_{};
    bool started_ = false;
};

}  // namespace dolvane
