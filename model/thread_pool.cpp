#include "model/thread_pool.h"

#include <algorithm>

namespace model {

CThreadPool::CThreadPool(int32_t slotCount) {
    const auto count = static_cast<size_t>(std::max<int32_t>(slotCount, 0));
    slots_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        slots_.push_back(std::make_unique<CThreadSlot>(this));
    }
    restartForCopy_.assign(count, false);
}

namespace {

thread_local int fieldsOnlyCopies = 0;

}  // namespace

CThreadPool::FieldsOnlyCopies::FieldsOnlyCopies() { ++fieldsOnlyCopies; }
CThreadPool::FieldsOnlyCopies::~FieldsOnlyCopies() { --fieldsOnlyCopies; }

CThreadPool::CThreadPool(const CThreadPool& source) { CopySlots(source); }

CThreadPool& CThreadPool::operator=(const CThreadPool& source) {
    if (this != &source) {
        ReleaseSlots();
        CopySlots(source);
    }
    return *this;
}

CThreadPool::~CThreadPool() { ReleaseSlots(); }

void CThreadPool::CopySlots(const CThreadPool& source) {
    slots_.clear();
    slots_.reserve(source.slots_.size());
    restartForCopy_.assign(source.slots_.size(), false);
    for (size_t i = 0; i < source.slots_.size(); ++i) {
        const CThreadSlot& from = *source.slots_[i];
        auto slot = std::make_unique<CThreadSlot>(this);
        // A slot on its way out (stop requested, body not yet returned) is not revived.
        if (fieldsOnlyCopies == 0 && !from.Finished() && !from.StopRequested()) {
            slot->type_.store(from.Type(), std::memory_order_relaxed);
            slot->number_.store(from.Number(), std::memory_order_relaxed);
            slot->param1_.store(from.Param1(), std::memory_order_relaxed);
            slot->param2_.store(from.Param2(), std::memory_order_relaxed);
            restartForCopy_[i] = true;
        }
        slots_.push_back(std::move(slot));
    }
}

void CThreadPool::StartCopiedSlots() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!restartForCopy_[i]) {
            continue;
        }
        restartForCopy_[i] = false;
        CThreadSlot& slot = *slots_[i];
        // A copy whose monitor thread cannot start is left without it; the copy itself is whole.
        static_cast<void>(slot.Start(slot.Type(), slot.Number(), slot.Param1(), slot.Param2()));
    }
}

void CThreadPool::ReleaseSlots() {
    // Ask all first, so that the threads wind down together, then wait for each.
    for (auto& slot : slots_) {
        slot->RequestStop();
    }
    slots_.clear();
    restartForCopy_.clear();
}

void CThreadPool::ThreadBody1(CThreadSlot&) {}
void CThreadPool::ThreadBody2(CThreadSlot&) {}
void CThreadPool::ThreadBody3(CThreadSlot&) {}
void CThreadPool::ThreadBody4(CThreadSlot&) {}
void CThreadPool::ThreadBody5(CThreadSlot&) {}
void CThreadPool::ThreadBody6(CThreadSlot&) {}
void CThreadPool::ThreadBody7(CThreadSlot&) {}
void CThreadPool::ThreadBody8(CThreadSlot&) {}
void CThreadPool::ThreadBody9(CThreadSlot&) {}
void CThreadPool::ThreadBody10(CThreadSlot&) {}

bool CThreadPool::Refresh() { return true; }

// The service's own thread host (service/service_thread_pool.cpp) dispatches the same way; the
// ten lines are not shared, as the service links nothing of this library and the slot types differ.
void CThreadPool::RunBody(CThreadSlot& slot) {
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

void CThreadPool::MarkFinished(CThreadSlot& slot) { slot.SetFinished(); }

int32_t CThreadPool::Start(int32_t type, int32_t param1, int32_t param2) {
    if (type < 1 || type > kBodyCount) {
        return -1;
    }
    int32_t highest = 0;
    for (const auto& slot : slots_) {
        highest = std::max(highest, slot->Number());
    }
    for (size_t i = 0; i < slots_.size(); ++i) {
        CThreadSlot& slot = *slots_[i];
        if (!slot.Finished()) {
            continue;
        }
        restartForCopy_[i] = false;
        // The old thread has left its body: joining it is quick.
        slot.CloseHandle();
        if (!slot.Start(type, highest + 1, param1, param2)) {
            return -1;
        }
        return static_cast<int32_t>(i);
    }
    return -1;
}

bool CThreadPool::Stop(int32_t index, bool wait) {
    if (index < -1) {
        return false;
    }
    if (index >= 0) {
        if (index >= SlotCount()) {
            return false;
        }
        restartForCopy_[static_cast<size_t>(index)] = false;
        CThreadSlot& slot = *slots_[static_cast<size_t>(index)];
        slot.RequestStop();
        if (wait) {
            slot.WaitFinished();
        }
        return true;
    }
    restartForCopy_.assign(slots_.size(), false);
    // Highest number first, so that the youngest thread goes first.
    for (;;) {
        CThreadSlot* youngest = nullptr;
        for (const auto& slot : slots_) {
            if (slot->Number() > 0 && (youngest == nullptr || slot->Number() > youngest->Number())) {
                youngest = slot.get();
            }
        }
        if (youngest == nullptr) {
            break;
        }
        youngest->RequestStop();
        if (wait) {
            youngest->WaitFinished();
        }
    }
    // A slot asked to stop earlier, or started with number 0, may still be in its body.
    for (const auto& slot : slots_) {
        if (!slot->Finished()) {
            slot->RequestStop();
        }
    }
    if (wait) {
        for (const auto& slot : slots_) {
            slot->WaitFinished();
        }
    }
    return true;
}

void IdleHook() {}

}  // namespace model
