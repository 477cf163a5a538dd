#pragma once
// The hand-over between one worker thread and the threads that control it: a stop request
// that ends the worker's waits at once (and runs a wake-up the worker registered to unblock a
// call it sits in), and the worker's end, which those waiting for it see. Every flag changes
// under the one lock its waits use, so a request made just before a wait starts is never lost.
//
// Idle (no worker) means: stop requested and finished. Arm() before creating the thread,
// MarkFinished() as the worker's last act; the thread handle itself stays with the caller.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::threads {

class WorkerSignal {
public:
    WorkerSignal() = default;
    WorkerSignal(const WorkerSignal&) = delete;
    WorkerSignal& operator=(const WorkerSignal&) = delete;

    // A new run: neither stop requested nor finished, no wake-up.
    void Arm();
    // Back to idle without a run (the thread could not be created): wakes every waiter.
    void Disarm();

    // Sets the stop flag, ends the worker's waits and runs its wake-up (outside the lock,
    // so the wake-up may take locks of its own).
    void RequestStop();
    bool StopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    // For the worker: waits up to `timeout`; true as soon as (or when already) a stop is requested.
    bool WaitForStop(std::chrono::milliseconds timeout);
    // For the worker: what a stop request runs besides ending the waits (empty: nothing).
    // Registered after a stop was requested, it runs at once, here.
    void SetWakeup(std::function<void()> wakeup);

    // The worker's last act on the signal: wakes every WaitFinished.
    void MarkFinished();
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    void WaitFinished();
    // False when the worker has not finished within `timeout`.
    [[nodiscard]] bool WaitFinished(std::chrono::milliseconds timeout);

private:
    std::atomic<bool> stopRequested_{true};
    std::atomic<bool> finished_{true};
    std::function<void()> wakeup_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace platform::threads
