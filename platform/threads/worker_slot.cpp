#include "platform/threads/worker_slot.h"

#include "platform/threads/worker_pool.h"

namespace platform::threads {

WorkerSlot::WorkerSlot(WorkerPool* owner) : owner_(owner) {}

WorkerSlot::~WorkerSlot() {
    if (OnOwnThread()) {
        // The body is ending its own object: its thread must not touch the slot again.
        state_->slotFreed.store(true);
    }
    // Also after an earlier RequestStop: the body may still be running its last refresh on
    // the owner, so the owner must not go before it.
    CloseHandle();
}

bool WorkerSlot::Start(int32_t type, int32_t number, int32_t param1, int32_t param2) {
    if (owner_ == nullptr || type < 1 || type > WorkerPool::kBodyCount) {
        return false;
    }
    if (!Finished()) {
        return false;
    }
    JoinEnded();
    type_.store(type, std::memory_order_relaxed);
    number_.store(number, std::memory_order_relaxed);
    param1_.store(param1, std::memory_order_relaxed);
    param2_.store(param2, std::memory_order_relaxed);
    free_.store(false);
    State& state = *state_;
    // Held until the handle is stored: a body that lets go of its own thread at once, or
    // ends at once and frees the slot for the next start, finds the handle in place.
    std::unique_lock<std::mutex> lock(state.handleMutex);
    state.signal.Arm();
    const bool created = owner_->CreateThread(thread_, [this, shared = state_] { ThreadProc(this, shared); });
    lock.unlock();
    if (!created) {
        Reset();
        return false;
    }
    return true;
}

void WorkerSlot::Reset() {
    type_.store(0, std::memory_order_relaxed);
    number_.store(0, std::memory_order_relaxed);
    param1_.store(0, std::memory_order_relaxed);
    param2_.store(0, std::memory_order_relaxed);
    state_->signal.Disarm();
    free_.store(true);
}

void WorkerSlot::RequestStop() {
    number_.store(0, std::memory_order_relaxed);
    state_->signal.RequestStop();
}

bool WorkerSlot::WaitForStop(std::chrono::milliseconds timeout) { return state_->signal.WaitForStop(timeout); }

void WorkerSlot::SetWakeup(std::function<void()> wakeup) { state_->signal.SetWakeup(std::move(wakeup)); }

void WorkerSlot::WaitFinished() {
    if (OnOwnThread()) {
        return;
    }
    state_->signal.WaitFinished();
}

void WorkerSlot::JoinEnded() {
    WaitFinished();
    std::thread old;
    {
        std::lock_guard<std::mutex> lock(state_->handleMutex);
        old = std::move(thread_);
    }
    if (old.joinable()) {
        old.join();
    }
}

bool WorkerSlot::Join(std::chrono::milliseconds timeout) {
    if (OnOwnThread() || !state_->signal.WaitFinished(timeout)) {
        return false;
    }
    JoinEnded();
    return true;
}

bool WorkerSlot::Kill(std::chrono::milliseconds timeout) {
    RequestStop();
    if (!Join(timeout)) {
        return false;
    }
    Reset();
    return true;
}

void WorkerSlot::CloseHandle() {
    if (OnOwnThread()) {
        // A body cannot join its own thread: let it go, so that neither a later Start nor
        // the destructor joins it (nor destroys it joinable).
        std::lock_guard<std::mutex> lock(state_->handleMutex);
        if (thread_.joinable()) {
            thread_.detach();
        }
        return;
    }
    if (!Finished()) {
        // A thread let go of earlier may still run its body: wait for it all the same.
        RequestStop();
    }
    JoinEnded();
}

bool WorkerSlot::HasThread() const {
    std::lock_guard<std::mutex> lock(state_->handleMutex);
    return thread_.joinable();
}

void WorkerSlot::SetFinished() {
    // The slot may be freed as soon as `finished` shows: keep the state alive for the notify.
    const std::shared_ptr<State> state = state_;
    state->signal.MarkFinished();
}

void WorkerSlot::ThreadProc(WorkerSlot* slot, std::shared_ptr<State> state) {
    state->workerId.store(std::this_thread::get_id());
    if (!state->signal.StopRequested()) {
        slot->owner_->RunBody(*slot);
    }
    if (state->slotFreed.load()) {
        // The body freed its own object, slot and owner with it.
        state->signal.MarkFinished();
        return;
    }
    // A stop from here on must not run a wake-up into what the body has let go of.
    state->signal.SetWakeup(nullptr);
    // The starter stores the handle under this lock: taking it here keeps the callback, after
    // which the slot may be started again, behind the store.
    { std::lock_guard<std::mutex> lock(state->handleMutex); }
    slot->owner_->Callback(*slot);
    slot->owner_->MarkFinished(*slot);
}

}  // namespace platform::threads
