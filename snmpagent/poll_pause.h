#pragma once
// The poll thread's pause between rounds. A manager that changes the poll interval must not
// wait out the pause of the old one (a pause of 2147483647 seconds is 68 years): the change
// starts the pause again with the new interval. Something that needs a round at once (a
// controller found gone by a request) ends the pause. A stop is seen within a second.

#include "model/thread_pool.h"
#include "platform/threads/worker_slot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace snmpagent {

class PollPause {
public:
    // The pause when polling is off (interval 0): the thread still looks for a stop and for
    // controllers to find again.
    static constexpr int32_t kIdleSeconds = 10;

    // Pauses `interval` seconds (kIdleSeconds when it is not above 0), read again whenever
    // Restart is called. Returns false when a stop was requested.
    bool Wait(const model::CThreadSlot& slot, const std::atomic<int32_t>& interval);
    // The interval changed: a running pause starts over with the new one.
    void Restart();
    // A running pause (or the next one) ends at once.
    void Cut();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t restarts_ = 0;
    bool cut_ = false;
};

}  // namespace snmpagent
