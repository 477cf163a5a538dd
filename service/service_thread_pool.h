#pragma once
// dolvane's worker-thread table: the suite's worker pool (platform/threads), holding the
// listener, one thread per session and the NetBIOS threads as numbered workers started by
// type. The service sizes it once, before any thread starts. A body polls its slot's stop
// flag, or waits on the slot so a stop request wakes it; a body blocked in a call registers a
// wake-up that unblocks the call (a socket shutdown, say). When a body returns, Callback is
// told, then the slot is free.
//
// A derived class whose bodies use its own members stops and joins its threads
// (StopThread(-1, true)) in its own destructor, before those members go.

#include <chrono>
#include <cstdint>

#include "platform/threads/worker_pool.h"

namespace dolvane {

// One slot of the table; its one parameter is Parameter().
using CServiceThreadSlot = platform::threads::WorkerSlot;

class CServiceThreadPool : public platform::threads::WorkerPool {
public:
    CServiceThreadPool() = default;

    // 0: stop every thread and free the table; otherwise grow (existing slots stay where
    // they are) or shrink (the threads of the slots cut off are stopped and joined first).
    using WorkerPool::Resize;
    // Number: one more than the highest number of any slot (1 when all are 0). Takes the
    // first free slot; the slot index, or -1 when none is free or the thread cannot be
    // created (its slot is free again).
    int StartThread(int32_t type, uint32_t parameter);
    // Stops the slot's thread (index -1: every slot, from the last to the first). With
    // `wait`, waits for each to end, bounded by `timeout` each, and joins it; false when
    // one did not end in time.
    bool StopThread(int index, bool wait, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    int Count() const { return SlotCount(); }
    CServiceThreadSlot* Slot(int index) { return SlotAt(index); }
};

}  // namespace dolvane
