#include "service_thread_pool.h"

#include <algorithm>
#include <system_error>

namespace dolvane {

// ---- slot -------------------------------------------------------------------------------------

CServiceThreadSlot::~CServiceThreadSlot() {
    RequestStop();
    std::thread t;
    {
        std::lock_guard lock(mutex_);
        t = std::move(thread_);
    }
    if (t.joinable()) t.join();
}

void CServiceThreadSlot::Reset() {
    owner_ = nullptr;
    type_ = 0;
    number_ = 0;
    parameter_ = 0;
    signal_.Disarm();
    free_ = true;
}

int CServiceThreadSlot::Start(CServiceThreadPool* owner, int32_t type, int32_t number, uint32_t parameter) {
    // A slot is reused only once its last thread has ended; release that thread first.
    std::thread old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(thread_);
    }
    if (old.joinable()) old.join();

    owner_ = owner;
    type_ = type;
    number_ = number;
    parameter_ = parameter;
    signal_.Arm();
    // Created under the slot's lock: the thread takes that lock before its callback can
    // free the slot, so the thread object is stored before anyone may reuse the slot.
    std::unique_lock lock(mutex_);
    bool created = owner && owner->CreateThread(thread_, [this] { ThreadProc(); });
    lock.unlock();
    if (!created) {
        Reset();
        return 1;
    }
    return 0;
}

void CServiceThreadSlot::ThreadProc() {
    CServiceThreadPool* owner = owner_.load();
    if (!signal_.StopRequested() && owner) owner->RunBody(*this);
    signal_.SetWakeup(nullptr);
    // The starter stores the thread object under this lock: taking it here keeps the
    // callback, which may free the slot, after the store.
    { std::lock_guard lock(mutex_); }
    if (owner) owner->Callback(*this);
    signal_.MarkFinished();
}

void CServiceThreadSlot::RequestStop() { signal_.RequestStop(); }

bool CServiceThreadSlot::WaitForStop(std::chrono::milliseconds timeout) { return signal_.WaitForStop(timeout); }

void CServiceThreadSlot::SetWakeup(std::function<void()> wakeup) { signal_.SetWakeup(std::move(wakeup)); }

bool CServiceThreadSlot::Join(std::chrono::milliseconds timeout) {
    if (!signal_.WaitFinished(timeout)) return false;
    std::thread t;
    {
        std::lock_guard lock(mutex_);
        t = std::move(thread_);
    }
    if (t.joinable()) t.join();
    return true;
}

bool CServiceThreadSlot::Kill(std::chrono::milliseconds timeout) {
    RequestStop();
    if (!Join(timeout)) return false;
    Reset();
    return true;
}

bool CServiceThreadSlot::HasThread() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

std::thread::id CServiceThreadSlot::ThreadId() const {
    std::lock_guard lock(mutex_);
    return thread_.get_id();
}

// ---- pool -------------------------------------------------------------------------------------

CServiceThreadPool::~CServiceThreadPool() {
    std::vector<std::unique_ptr<CServiceThreadSlot>> slots;
    {
        std::lock_guard lock(mutex_);
        slots = std::move(slots_);
    }
    for (auto& s : slots) s->RequestStop();
    slots.clear();  // each slot joins its thread
}

bool CServiceThreadPool::CreateThread(std::thread& out, std::function<void()> procedure) {
    try {
        out = std::thread(std::move(procedure));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CServiceThreadPool::RunBody(CServiceThreadSlot& slot) {
    switch (slot.Type()) {
    case 1: ThreadBody1(slot); break;
    case 2: ThreadBody2(slot); break;
    case 3: ThreadBody3(slot); break;
    case 4: ThreadBody4(slot); break;
    case 5: ThreadBody5(slot); break;
    case 6: ThreadBody6(slot); break;
    case 7: ThreadBody7(slot); break;
    case 8: ThreadBody8(slot); break;
    case 9: ThreadBody9(slot); break;
    case 10: ThreadBody10(slot); break;
    default: break;
    }
}

void CServiceThreadPool::Resize(int count) {
    if (count < 0) count = 0;
    std::vector<std::unique_ptr<CServiceThreadSlot>> cut;
    {
        std::lock_guard lock(mutex_);
        size_t n = static_cast<size_t>(count);
        if (n < slots_.size()) {
            for (size_t i = n; i < slots_.size(); ++i) cut.push_back(std::move(slots_[i]));
            slots_.resize(n);
        }
        while (slots_.size() < n) slots_.push_back(std::make_unique<CServiceThreadSlot>());
    }
    for (auto& s : cut) s->RequestStop();
    cut.clear();  // joined by the slots' destruction
}

int CServiceThreadPool::StartThread(int32_t type, uint32_t parameter) {
    CServiceThreadSlot* slot = nullptr;
    int index = -1;
    int32_t number = 0;
    {
        // The slot and the number are chosen under the lock, so two starters never take
        // the same slot; the thread is created outside it (a callback may need the lock).
        std::lock_guard lock(mutex_);
        int32_t highest = 0;
        for (const auto& s : slots_) highest = std::max(highest, s->Number());
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]->IsFree()) continue;
            slot = slots_[i].get();
            index = static_cast<int>(i);
            number = highest + 1;
            slot->free_ = false;
            slot->number_ = number;
            break;
        }
    }
    if (!slot) return -1;
    if (slot->Start(this, type, number, parameter) != 0) return -1;
    return index;
}

bool CServiceThreadPool::StopThread(int index, bool wait, std::chrono::milliseconds timeout) {
    std::vector<CServiceThreadSlot*> targets;
    {
        std::lock_guard lock(mutex_);
        if (index >= 0) {
            if (static_cast<size_t>(index) >= slots_.size()) return false;
            targets.push_back(slots_[static_cast<size_t>(index)].get());
        } else {
            for (size_t i = slots_.size(); i-- > 0;) targets.push_back(slots_[i].get());
        }
    }
    for (auto* s : targets)
        if (!s->IsFree()) s->RequestStop();
    if (!wait) return true;
    bool all = true;
    for (auto* s : targets) all = s->Join(timeout) && all;
    return all;
}

void CServiceThreadPool::Callback(CServiceThreadSlot& slot) {
    std::lock_guard lock(mutex_);
    for (auto& s : slots_) {
        if (s.get() == &slot && !s->IsFree()) {
            s->free_ = true;
            return;
        }
    }
}

int CServiceThreadPool::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(slots_.size());
}

CServiceThreadSlot* CServiceThreadPool::Slot(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(index)].get();
}

}  // namespace dolvane
