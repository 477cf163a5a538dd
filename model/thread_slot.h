#pragma once
// One worker thread of an object of the library: which body it runs, for which owner, and
// the two flags that hand a stop over between the controlling thread and the worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads/worker_signal.h"

namespace model {

class CThreadPool;

class CThreadSlot {
public:
    // An empty slot: type 0, number 0, stop requested, finished, no thread.
    explicit CThreadSlot(CThreadPool* owner = nullptr);
    // Asks a running body to stop and waits for its thread whenever the slot has not
    // finished, whether or not a stop was requested before: the owner may be freed next.
    // Freed by its own body (the body ended its object), the slot lets its thread go: the
    // thread then returns without touching the slot or its owner again.
    ~CThreadSlot();

    // The thread refers to the slot by address: slots never move or copy.
    CThreadSlot(const CThreadSlot&) = delete;
    CThreadSlot& operator=(const CThreadSlot&) = delete;

    // Runs the owner's body `type` (1 to 10) on a new thread; a thread left over from an
    // earlier run that has finished is joined first, unless it was let go already. False when
    // the thread cannot be created (the slot is then stopped and finished with number 0), and,
    // with nothing changed, when the slot has no owner, the type is out of range or a body
    // still runs in it.
    [[nodiscard]] bool Start(int32_t type, int32_t number, int32_t param1, int32_t param2);

    // Asks the body to end and clears the number; the thread runs on until the body sees it.
    void RequestStop();
    bool StopRequested() const { return state_->signal.StopRequested(); }

    // For bodies: waits up to `timeout` and returns early, true, as soon as a stop is requested.
    bool WaitForStop(std::chrono::milliseconds timeout);

    // Blocks until the body has returned (at once when nothing runs). Never waits for the
    // calling thread itself.
    void WaitFinished();

    // Lets go of the thread: a body still running is asked to stop, then the thread is joined.
    // Called by the body itself, the thread cannot be joined: it is detached instead, and
    // the slot remembers that no thread is left to join.
    void CloseHandle();

    bool Finished() const { return state_->signal.Finished(); }
    bool HasThread() const { return thread_.joinable(); }
    CThreadPool* Owner() const { return owner_; }
    int32_t Type() const { return type_.load(std::memory_order_relaxed); }
    int32_t Number() const { return number_.load(std::memory_order_relaxed); }
    int32_t Param1() const { return param1_.load(std::memory_order_relaxed); }
    int32_t Param2() const { return param2_.load(std::memory_order_relaxed); }

private:
    friend class CThreadPool;

    // What the slot and its thread share. The thread holds it too, so that a slot freed while
    // its thread still winds down (a thread let go of) is never touched through freed memory.
    struct State {
        // The stop and the end, and the waits for each.
        platform::threads::WorkerSignal signal;
        // Set when the slot was freed by its own body: the thread must not touch it again.
        std::atomic<bool> slotFreed{false};
        std::atomic<std::thread::id> workerId{};
        // Held while the thread handle is stored or let go of.
        std::mutex handleMutex;
    };

    static void ThreadProc(CThreadSlot* slot, std::shared_ptr<State> state);
    static void Finish(State& state);
    void SetFinished();
    bool OnOwnThread() const { return state_->workerId.load() == std::this_thread::get_id(); }

    CThreadPool* const owner_;
    std::atomic<int32_t> type_{0};
    std::atomic<int32_t> number_{0};
    std::atomic<int32_t> param1_{0};
    std::atomic<int32_t> param2_{0};
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace model
