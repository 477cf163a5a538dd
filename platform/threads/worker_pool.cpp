/*
 * Starts bodies in slots and takes the slots back when they end. StartWorker claims a slot under
 * mutex_, then joins the slot's previous thread and starts the new one with the lock released;
 * that thread comes back through RunBody, then Callback, which frees the slot, then MarkFinished.
 * Resize changes the array under the same lock but waits for the threads of removed slots outside
 * it.
 */
#include "platform/threads/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace platform::threads {

WorkerPool::WorkerPool(int32_t slotCount) { Resize(slotCount); }

WorkerPool::~WorkerPool() { Resize(0); }

void WorkerPool::ThreadBody1(WorkerSlot&) {}
void WorkerPool::ThreadBody2(WorkerSlot&) {}
void WorkerPool::ThreadBody3(WorkerSlot&) {}
void WorkerPool::ThreadBody4(WorkerSlot&) {}
void WorkerPool::ThreadBody5(WorkerSlot&) {}
void WorkerPool::ThreadBody6(WorkerSlot&) {}
void WorkerPool::ThreadBody7(WorkerSlot&) {}
void WorkerPool::ThreadBody8(WorkerSlot&) {}
void WorkerPool::ThreadBody9(WorkerSlot&) {}
void WorkerPool::ThreadBody10(WorkerSlot&) {}

void WorkerPool::RunBody(WorkerSlot& slot) {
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

// Free shows before finished, so StartWorker may claim the slot while this thread is still
// leaving; its JoinEnded waits out the rest. An override that skips this call leaves the slot
// taken after the run.
void WorkerPool::Callback(WorkerSlot& slot) { slot.free_.store(true); }

void WorkerPool::MarkFinished(WorkerSlot& slot) { slot.SetFinished(); }

bool WorkerPool::CreateThread(std::thread& out, std::function<void()> procedure) {
    try {
        // The constructor throws system_error when no thread can be made; the false result lets
        // Start reset the slot.
        out = std::thread(std::move(procedure));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void WorkerPool::Resize(int32_t count) {
    const auto wanted = static_cast<size_t>(std::max<int32_t>(count, 0));
    std::vector<std::unique_ptr<WorkerSlot>> cut;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = wanted; i < slots_.size(); ++i) {
            cut.push_back(std::move(slots_[i]));
        }
        // The min keeps this from growing the array with null pointers; new slots come from the
        // loop below. From 3 slots, a count of 1 moves out slots 1 and 2 and keeps slot 0.
        slots_.resize(std::min(wanted, slots_.size()));
        while (slots_.size() < wanted) {
            slots_.push_back(std::make_unique<WorkerSlot>(this));
        }
    }
    // Ask all first, so that the threads wind down together; each slot then waits for its own.
    for (auto& slot : cut) {
        slot->RequestStop();
    }
    // Destroying a slot waits for its thread, so mutex_ must be free here: a body or callback
    // still running may call SlotAt.
    cut.clear();
}

int32_t WorkerPool::SlotCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(slots_.size());
}

WorkerSlot* WorkerPool::SlotAt(int32_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= slots_.size()) {
        return nullptr;
    }
    // The pointer outlives the lock, but holds only until a Resize cuts this slot off.
    return slots_[static_cast<size_t>(index)].get();
}

int32_t WorkerPool::StartWorker(int32_t type, int32_t param1, int32_t param2) {
    if (type < 1 || type > kBodyCount) {
        return -1;
    }
    WorkerSlot* slot = nullptr;
    int32_t index = -1;
    int32_t number = 0;
    {
        // The slot and the number are chosen under the lock, so two starters never take the
        // same slot; the thread is created outside it (a callback may need the lock).
        std::lock_guard<std::mutex> lock(mutex_);
        // A stop request zeroes a slot's number, so numbers can come round again: with 3 and 5 the
        // next is 6, but once 5 is stopped it is 4.
        int32_t highest = 0;
        for (const auto& each : slots_) {
            highest = std::max(highest, each->Number());
        }
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]->IsFree()) {
                continue;
            }
            slot = slots_[i].get();
            index = static_cast<int32_t>(i);
            number = highest + 1;
            slot->free_.store(false);
            slot->number_.store(number, std::memory_order_relaxed);
            break;
        }
    }
    if (slot == nullptr) {
        return -1;
    }
    // The old thread has left its body: joining it is quick.
    slot->JoinEnded();
    if (!slot->Start(type, number, param1, param2)) {
        return -1;
    }
    return index;
}

}  // namespace platform::threads
