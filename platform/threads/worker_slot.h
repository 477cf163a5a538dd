#pragma once
// One worker thread of a WorkerPool: which body it runs, for which owner, its number and
// parameters, and the hand-over of a stop and of the end between the controlling threads and
// the worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads/worker_signal.h"

namespace platform::threads {

class WorkerPool;

class WorkerSlot {
public:
    // An empty slot: type 0, number 0, stop requested, finished, free, no thread.
    explicit WorkerSlot(WorkerPool* owner = nullptr);
    // Asks a running body to stop and waits for its thread whenever the slot has not
    // finished, whether or not a stop was requested before: the owner may be freed next.
    // Freed by its own body (the body ended its object), the slot lets its thread go: the
    // thread then returns without touching the slot or its owner again.
    ~WorkerSlot();

    // The thread refers to the slot by address: slots never move or copy.
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    // Runs the owner's body `type` (1 to 10) on a new thread; a thread left over from an
    // earlier run that has finished is joined first, unless it was let go already. False when
    // the thread cannot be created (the slot is then reset: free, stopped and finished, type and
    // number 0), and, with nothing changed, when the slot has no owner, the type is out of range
    // or a body still runs in it.
    [[nodiscard]] bool Start(int32_t type, int32_t number, int32_t param1, int32_t param2);

    // Asks the body to end, clears the number and wakes the body (its wait, and its registered
    // wake-up); the thread runs on until the body returns.
    void RequestStop();
    bool StopRequested() const { return state_->signal.StopRequested(); }

    // For bodies: waits up to `timeout` and returns early, true, as soon as a stop is requested.
    bool WaitForStop(std::chrono::milliseconds timeout);
    // For bodies blocked in a call the stop flag cannot reach: what a stop request runs to
    // unblock it (a socket shutdown, say); cleared with an empty function.
    void SetWakeup(std::function<void()> wakeup);

    // Blocks until the body has returned (at once when nothing runs). Never waits for the
    // calling thread itself.
    void WaitFinished();
    // Waits up to `timeout` for the thread to have ended, then joins it. False when it did not
    // end in time, and on the slot's own thread, which cannot join itself.
    bool Join(std::chrono::milliseconds timeout);
    // Asks the body to stop and waits up to `timeout` for it; then joins the thread and resets
    // the slot. False when it did not end in time: the slot then stays busy.
    bool Kill(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Lets go of the thread: a body still running is asked to stop, then the thread is joined.
    // Called by the body itself, the thread cannot be joined: it is detached instead, and
    // the slot remembers that no thread is left to join.
    void CloseHandle();

    bool Finished() const { return state_->signal.Finished(); }
    // Free from the end of a body (its pool's Callback) until the slot is taken again.
    bool IsFree() const { return free_.load(); }
    bool HasThread() const;
    WorkerPool* Owner() const { return owner_; }
    int32_t Type() const { return type_.load(std::memory_order_relaxed); }
    int32_t Number() const { return number_.load(std::memory_order_relaxed); }
    int32_t Param1() const { return param1_.load(std::memory_order_relaxed); }
    int32_t Param2() const { return param2_.load(std::memory_order_relaxed); }
    // The one unsigned value of a pool whose bodies take one, kept as the first parameter.
    uint32_t Parameter() const { return static_cast<uint32_t>(Param1()); }

private:
    friend class WorkerPool;

    // What the slot and its thread share. The thread holds it too, so that a slot freed while
    // its thread still winds down (a thread let go of) is never touched through freed memory.
    struct State {
        // The stop and the end, and the waits for each.
        WorkerSignal signal;
        // Set when the slot was freed by its own body: the thread must not touch it again.
        std::atomic<bool> slotFreed{false};
        std::atomic<std::thread::id> workerId{};
        // Held while the thread handle is stored, taken or let go of.
        std::mutex handleMutex;
    };

    static void ThreadProc(WorkerSlot* slot, std::shared_ptr<State> state);
    void SetFinished();
    void Reset();
    // Waits for the thread of a freed slot to leave, and joins it.
    void JoinEnded();
    bool OnOwnThread() const { return state_->workerId.load() == std::this_thread::get_id(); }

    WorkerPool* const owner_;
    std::atomic<int32_t> type_{0};
    std::atomic<int32_t> number_{0};
    std::atomic<int32_t> param1_{0};
    std::atomic<int32_t> param2_{0};
    std::atomic<bool> free_{true};
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace platform::threads
