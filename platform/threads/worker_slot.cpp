#include "platform/threads/worker_slot.h"

#include <system_error>

#include "model/thread_pool.h"

namespace model {

CThreadSlot::CThreadSlot(CThreadPool* owner) : owner_(owner) {}

CThreadSlot::~CThreadSlot() {
    if (OnOwnThread()) {
        // The body is ending its own object: its thread must not touch the slot again.
        state_->slotFreed.store(true);
    }
    // Also after an earlier RequestStop: the body may still be running its last refresh on
    // the owner, so the owner must not go before it.
    CloseHandle();
}

bool CThreadSlot::Start(int32_t type, int32_t number, int32_t param1, int32_t param2) {
    if (owner_ == nullptr || type < 1 || type > CThreadPool::kBodyCount) {
        return false;
    }
    if (!Finished()) {
        return false;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    type_.store(type, std::memory_order_relaxed);
    number_.store(number, std::memory_order_relaxed);
    param1_.store(param1, std::memory_order_relaxed);
    param2_.store(param2, std::memory_order_relaxed);
    State& state = *state_;
    // Held until the handle is stored: a body that lets go of its own thread at once finds
    // the handle in place.
    std::unique_lock<std::mutex> lock(state.handleMutex);
    state.signal.Arm();
    try {
        thread_ = std::thread(&CThreadSlot::ThreadProc, this, state_);
    } catch (const std::system_error&) {
        lock.unlock();
        number_.store(0, std::memory_order_relaxed);
        state.signal.Disarm();
        return false;
    }
    return true;
}

void CThreadSlot::RequestStop() {
    state_->signal.RequestStop();
    number_.store(0, std::memory_order_relaxed);
}

bool CThreadSlot::WaitForStop(std::chrono::milliseconds timeout) { return state_->signal.WaitForStop(timeout); }

void CThreadSlot::WaitFinished() {
    if (OnOwnThread()) {
        return;
    }
    state_->signal.WaitFinished();
}

void CThreadSlot::CloseHandle() {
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
        WaitFinished();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CThreadSlot::Finish(State& state) { state.signal.MarkFinished(); }

void CThreadSlot::SetFinished() {
    // The slot may be freed as soon as `finished` shows: keep the state alive for the notify.
    const std::shared_ptr<State> state = state_;
    Finish(*state);
}

void CThreadSlot::ThreadProc(CThreadSlot* slot, std::shared_ptr<State> state) {
    state->workerId.store(std::this_thread::get_id());
    if (!state->signal.StopRequested()) {
        slot->owner_->RunBody(*slot);
    }
    if (state->slotFreed.load()) {
        // The body freed its own object, slot and owner with it.
        Finish(*state);
        return;
    }
    slot->owner_->MarkFinished(*slot);
}

}  // namespace model
