#pragma once
// The one worker-thread host of the suite: numbered worker threads started by type into an
// array of slots, each running one of ten virtual bodies until it returns or a stop reaches
// it. The object library's background monitors and the service's thread table are both this
// pool; each adds only the operations its callers use.
//
// A body polls its slot's stop flag, or waits on the slot so a stop request wakes it; a body
// blocked in a call registers a wake-up that unblocks the call. When a body returns, the
// pool's Callback is told on that thread, the slot is free again, then it shows finished.
// Every thread is joined: when its slot is reused, stopped with a wait, or at the latest when
// its slot goes.
//
// A derived class whose bodies use its own members stops and joins its threads in its own
// destructor, before those members go: a body is a virtual call on the whole object.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/worker_slot.h"

namespace platform::threads {

class WorkerPool {
public:
    static constexpr int32_t kBodyCount = 10;

    // A pool of that many empty slots.
    explicit WorkerPool(int32_t slotCount = 0);
    // Asks every slot to stop, then waits for each thread.
    virtual ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The ten bodies, in slot type order; body n runs in slots of type n. They return at once
    // here.
    virtual void ThreadBody1(WorkerSlot& slot);
    virtual void ThreadBody2(WorkerSlot& slot);
    virtual void ThreadBody3(WorkerSlot& slot);
    virtual void ThreadBody4(WorkerSlot& slot);
    virtual void ThreadBody5(WorkerSlot& slot);
    virtual void ThreadBody6(WorkerSlot& slot);
    virtual void ThreadBody7(WorkerSlot& slot);
    virtual void ThreadBody8(WorkerSlot& slot);
    virtual void ThreadBody9(WorkerSlot& slot);
    virtual void ThreadBody10(WorkerSlot& slot);

    // Told on a slot's thread when its body has returned; marks the slot free. The slot still
    // holds the type and parameters of the run that ended.
    virtual void Callback(WorkerSlot& slot);
    // The thread's last act on its slot: sets it finished.
    void MarkFinished(WorkerSlot& slot);

    int32_t SlotCount() const;
    // Null for an index that names no slot.
    WorkerSlot* SlotAt(int32_t index) const;

    // Starts body `type` in the first free slot, numbered one above the highest number of any
    // slot (1 when all are 0). Returns the slot index, or -1 when the type is out of range, no
    // slot is free or the thread cannot be created (its slot is then free again).
    int32_t StartWorker(int32_t type, int32_t param1, int32_t param2);

protected:
    // 0: asks every slot to stop and waits for each; growing keeps the existing slots where
    // they are (a running thread refers to its slot) and appends empty ones; shrinking asks the
    // slots cut off to stop and waits for their threads.
    void Resize(int32_t count);

    // Creates the thread; false when it cannot. Tests replace it to make creation fail.
    virtual bool CreateThread(std::thread& out, std::function<void()> procedure);

private:
    friend class WorkerSlot;

    void RunBody(WorkerSlot& slot);

    mutable std::mutex mutex_;  // the slot array, and the choice of slot and number
    std::vector<std::unique_ptr<WorkerSlot>> slots_;
};

}  // namespace platform::threads
