/*
 * Runs one owner's body at a time on a thread and carries the stop request and the end of the run
 * between that thread and its controllers. Start resets both flags and launches ThreadProc, which
 * hands the slot to the owner's RunBody and then MarkFinished. Both waits sleep on one mutex and
 * condition variable, and CloseHandle joins the thread.
 */
#include "model/thread_slot.h"

#include <system_error>

#include "model/thread_pool.h"

namespace model {

CThreadSlot::CThreadSlot(CThreadPool* owner) : owner_(owner) {}

CThreadSlot::~CThreadSlot() {
    // Also after an earlier RequestStop: the body may still be running its last refresh on
    // the owner, so the owner must not go before it.
    CloseHandle();
}

bool CThreadSlot::Start(int32_t type, int32_t number, int32_t param1, int32_t param2) {
    if (owner_ == nullptr || type < 1 || type > CThreadPool::kBodyCount) {
        return false;
    }
    // A finished run still leaves a joinable thread, and assigning a new std::thread over it would
    // terminate the process.
    if (thread_.joinable()) {
        if (!Finished()) {
            return false;
        }
        thread_.join();
    }
    type_.store(type, std::memory_order_relaxed);
    number_.store(number, std::memory_order_relaxed);
    param1_.store(param1, std::memory_order_relaxed);
    param2_.store(param2, std::memory_order_relaxed);
    {
        // Reset before the thread exists: ThreadProc skips the body if it still sees the previous
        // run's stop.
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_.store(false, std::memory_order_release);
        finished_.store(false, std::memory_order_release);
    }
    try {
        thread_ = std::thread(&CThreadSlot::ThreadProc, this);
    } catch (const std::system_error&) {
        {
            // Puts the flags back, or WaitFinished would block forever on a thread that never ran.
            std::lock_guard<std::mutex> lock(mutex_);
            stopRequested_.store(true, std::memory_order_release);
            finished_.store(true, std::memory_order_release);
        }
        number_.store(0, std::memory_order_relaxed);
        changed_.notify_all();
        return false;
    }
    return true;
}

void CThreadSlot::RequestStop() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_.store(true, std::memory_order_release);
    }
    number_.store(0, std::memory_order_relaxed);
    changed_.notify_all();
}

bool CThreadSlot::WaitForStop(std::chrono::milliseconds timeout) {
    // True means a stop was requested, false that the timeout ran out.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return StopRequested(); });
}

void CThreadSlot::WaitFinished() {
    if (OnOwnThread()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return Finished(); });
}

void CThreadSlot::CloseHandle() {
    if (!thread_.joinable()) {
        return;
    }
    if (OnOwnThread()) {
        // A body cannot join itself; its thread is joined when the slot is reused or freed.
        return;
    }
    if (!Finished()) {
        RequestStop();
    }
    thread_.join();
}

void CThreadSlot::SetFinished() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.store(true, std::memory_order_release);
    }
    // Waiters for the stop and for the end share this condition variable, so all are woken.
    changed_.notify_all();
}

void CThreadSlot::ThreadProc(CThreadSlot* slot) {
    slot->workerId_.store(std::this_thread::get_id());
    if (!slot->StopRequested()) {
        slot->owner_->RunBody(*slot);
    }
    slot->owner_->MarkFinished(*slot);
}

}  // namespace model
