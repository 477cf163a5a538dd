#include "model/thread_pool.h"

#include <algorithm>
#include <stdexcept>

namespace model {

CThreadPool::CThreadPool(int32_t slotCount) : WorkerPool(slotCount) {
    restartForCopy_.resize(static_cast<size_t>(SlotCount()));
}

namespace {

thread_local int fieldsOnlyCopies = 0;

}  // namespace

CThreadPool::FieldsOnlyCopies::FieldsOnlyCopies() { ++fieldsOnlyCopies; }
CThreadPool::FieldsOnlyCopies::~FieldsOnlyCopies() { --fieldsOnlyCopies; }

CThreadPool::CThreadPool(const CThreadPool& source) : WorkerPool() { CopySlots(source); }

CThreadPool& CThreadPool::operator=(const CThreadPool& source) {
    if (this != &source) {
        ReleaseSlots();
        CopySlots(source);
    }
    return *this;
}

CThreadPool::~CThreadPool() { ReleaseSlots(); }

void CThreadPool::CopySlots(const CThreadPool& source) {
    const int32_t count = source.SlotCount();
    Resize(count);
    restartForCopy_.assign(static_cast<size_t>(count), std::nullopt);
    for (int32_t i = 0; i < count; ++i) {
        const CThreadSlot& from = source.Slot(i);
        // A slot on its way out (stop requested, body not yet returned) is not revived.
        if (fieldsOnlyCopies == 0 && !from.Finished() && !from.StopRequested()) {
            restartForCopy_[static_cast<size_t>(i)] =
                CopiedRun{from.Type(), from.Number(), from.Param1(), from.Param2()};
        }
    }
}

void CThreadPool::StartCopiedSlots() {
    for (size_t i = 0; i < restartForCopy_.size(); ++i) {
        const std::optional<CopiedRun> run = std::exchange(restartForCopy_[i], std::nullopt);
        if (run) {
            // A copy whose monitor thread cannot start is left without it; the copy itself is whole.
            static_cast<void>(Slot(static_cast<int32_t>(i)).Start(run->type, run->number, run->param1, run->param2));
        }
    }
}

void CThreadPool::ReleaseSlots() {
    Resize(0);
    restartForCopy_.clear();
}

CThreadSlot& CThreadPool::Slot(int32_t index) {
    CThreadSlot* slot = SlotAt(index);
    if (slot == nullptr) {
        throw std::out_of_range("CThreadPool::Slot");
    }
    return *slot;
}

const CThreadSlot& CThreadPool::Slot(int32_t index) const { return const_cast<CThreadPool&>(*this).Slot(index); }

bool CThreadPool::Refresh() { return true; }

// The slots a copy takes over are started by the copy's own constructor or assignment, before
// anyone else can start one: nothing is left for a start here to clear.
int32_t CThreadPool::Start(int32_t type, int32_t param1, int32_t param2) { return StartWorker(type, param1, param2); }

bool CThreadPool::Stop(int32_t index, bool wait) {
    if (index < -1) {
        return false;
    }
    if (index >= 0) {
        if (index >= SlotCount()) {
            return false;
        }
        restartForCopy_[static_cast<size_t>(index)] = std::nullopt;
        CThreadSlot& slot = Slot(index);
        slot.RequestStop();
        if (wait) {
            slot.WaitFinished();
        }
        return true;
    }
    restartForCopy_.assign(restartForCopy_.size(), std::nullopt);
    const int32_t count = SlotCount();
    // Highest number first, so that the youngest thread goes first.
    for (;;) {
        CThreadSlot* youngest = nullptr;
        for (int32_t i = 0; i < count; ++i) {
            CThreadSlot& slot = Slot(i);
            if (slot.Number() > 0 && (youngest == nullptr || slot.Number() > youngest->Number())) {
                youngest = &slot;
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
    for (int32_t i = 0; i < count; ++i) {
        if (!Slot(i).Finished()) {
            Slot(i).RequestStop();
        }
    }
    if (wait) {
        for (int32_t i = 0; i < count; ++i) {
            Slot(i).WaitFinished();
        }
    }
    return true;
}

void IdleHook() {}

}  // namespace model
