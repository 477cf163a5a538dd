/*
 * Times the pause between poll rounds as a loop of short waits against a deadline. Restart and Cut
 * change state under the mutex and wake the loop, which then rechecks everything.
 */
#include "snmpagent/poll_pause.h"

#include <algorithm>

namespace snmpagent {

namespace {

constexpr std::chrono::milliseconds kStopCheckStep{1000};

std::chrono::seconds PauseOf(const std::atomic<int32_t>& interval) {
    const int32_t seconds = interval.load();
    return std::chrono::seconds(seconds > 0 ? seconds : PollPause::kIdleSeconds);
}

}  // namespace

bool PollPause::Wait(const model::CThreadSlot& slot, const std::atomic<int32_t>& interval) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    uint64_t seen = restarts_;
    Clock::time_point deadline = Clock::now() + PauseOf(interval);
    for (;;) {
        // Tested before the cut, so a stop wins when both are present.
        if (slot.StopRequested()) return false;
        if (cut_) {
            // Used up here; several cuts before this point end one pause only.
            cut_ = false;
            return true;
        }
        if (restarts_ != seen) {
            seen = restarts_;
            // Counted from now: 20 seconds into a pause, a change to 5 ends it at about 25.
            deadline = Clock::now() + PauseOf(interval);
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return true;
        const auto step = std::min<Clock::duration>(deadline - now, kStopCheckStep);
        changed_.wait_for(lock, step, [&] { return cut_ || restarts_ != seen; });
    }
}

void PollPause::Restart() {
    {
        std::lock_guard lock(mutex_);
        ++restarts_;
    }
    changed_.notify_all();
}

void PollPause::Cut() {
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
    }
    changed_.notify_all();
}

}  // namespace snmpagent
