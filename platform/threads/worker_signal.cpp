/*
 * Guards two flags and one wake-up with a single mutex, and serves both kinds of wait from a
 * single condition variable. Setters change state under the lock, then notify and run wake-ups
 * after releasing it. Arm opens a run; MarkFinished or Disarm closes it.
 */
#include "platform/threads/worker_signal.h"

#include <utility>

namespace platform::threads {

void WorkerSignal::Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeup_ = nullptr;
    stopRequested_.store(false, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
}

void WorkerSignal::Disarm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeup_ = nullptr;
        stopRequested_.store(true, std::memory_order_release);
        finished_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void WorkerSignal::RequestStop() {
    std::function<void()> wakeup;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_.store(true, std::memory_order_release);
        // Copied rather than moved, so a repeated stop request runs the wake-up again.
        wakeup = wakeup_;
    }
    // Stop and end waiters share changed_, so waking just one could pick the wrong one.
    changed_.notify_all();
    if (wakeup) {
        wakeup();
    }
}

bool WorkerSignal::WaitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag is tested before sleeping, so a timeout of 0 just reports it.
    return changed_.wait_for(lock, timeout, [this] { return StopRequested(); });
}

void WorkerSignal::SetWakeup(std::function<void()> wakeup) {
    std::function<void()> runNow;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeup_ = std::move(wakeup);
        // A stop requested before the worker got here would otherwise never reach the call.
        if (StopRequested()) {
            runNow = wakeup_;
        }
    }
    if (runNow) {
        runNow();
    }
}

void WorkerSignal::MarkFinished() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeup_ = nullptr;
        finished_.store(true, std::memory_order_release);
    }
    // This still touches the signal after finished shows, so the caller must keep it alive until
    // the call returns.
    changed_.notify_all();
}

void WorkerSignal::WaitFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return Finished(); });
}

bool WorkerSignal::WaitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return Finished(); });
}

}  // namespace platform::threads
