/*
 * Starts workers by type and stops them in two passes: a stop request to each busy slot, then an
 * optional join.
 */
#include "service_thread_pool.h"

#include <vector>

namespace dolvane {

int CServiceThreadPool::StartThread(int32_t type, uint32_t parameter) {
    return StartWorker(type, static_cast<int32_t>(parameter), 0);
}

bool CServiceThreadPool::StopThread(int index, bool wait, std::chrono::milliseconds timeout) {
    std::vector<CServiceThreadSlot*> targets;
    if (index >= 0) {
        CServiceThreadSlot* slot = Slot(index);
        if (slot == nullptr) return false;
        targets.push_back(slot);
    } else {
        for (int i = Count(); i-- > 0;)
            if (CServiceThreadSlot* slot = Slot(i)) targets.push_back(slot);
    }
    // Every request goes out before the first join, so the threads wind down side by side.
    for (auto* s : targets)
        if (!s->IsFree()) s->RequestStop();
    if (!wait) return true;
    bool all = true;
    // Join stands left of && so one timeout does not skip the remaining slots.
    for (auto* s : targets) all = s->Join(timeout) && all;
    return all;
}

}  // namespace dolvane
