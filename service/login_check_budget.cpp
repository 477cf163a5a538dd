/*
 * Keeps a token bucket: both public calls take the mutex and refill for the time passed before
 * they look at it.
 */
#include "service/login_check_budget.h"

#include <algorithm>

namespace dolvane {

void LoginCheckBudget::Refill(Clock::time_point now) {
    if (started_ && now > last_) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        // Fractions are kept: at 2 per second, calls 250 ms apart add 0.5 each.
        left_ = std::min<double>(burst_, left_ + seconds * perSecond_);
    }
    // A clock that went back refills nothing.
    if (!started_ || now > last_) last_ = now;
    started_ = true;
}

bool LoginCheckBudget::Take(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Refill(now);
    if (left_ < 1.0) return false;
    left_ -= 1.0;
    return true;
}

uint32_t LoginCheckBudget::Left(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Refill(now);
    return static_cast<uint32_t>(left_);
}

}  // namespace dolvane
