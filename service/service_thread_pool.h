#pragma once
// dolvane's worker-thread table: numbered worker threads (the listener, one per session)
// started by type into a fixed array of slots. A body polls its slot's stop flag, or waits
// on the slot so a stop request wakes it; a body blocked in a call registers a wake-up that
// unblocks the call (a socket shutdown, say). When a body returns, the pool's Callback is
// told, then the slot is free. Every thread is joined: when its slot is reused, stopped
// with a wait, or at the latest when the table is destroyed.
//
// A derived class whose bodies use its own members stops and joins its threads
// (StopThread(-1, true)) in its own destructor, before those members go.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/worker_signal.h"

namespace dolvane {

class CServiceThreadPool;

class CServiceThreadSlot {
public:
    CServiceThreadSlot() = default;
    ~CServiceThreadSlot();
    CServiceThreadSlot(const CServiceThreadSlot&) = delete;
    CServiceThreadSlot& operator=(const CServiceThreadSlot&) = delete;

    // Stores the thread's type, number and parameter, clears the stop flag and creates
    // the thread. 0 on success; on failure the slot is reset (free) and the result nonzero.
    int Start(CServiceThreadPool* owner, int32_t type, int32_t number, uint32_t parameter);
    // Sets the stop flag and wakes the body (its wait, and its registered wake-up). The
    // thread ends when its body returns.
    void RequestStop();
    // Stops the thread by request and wake-up and waits up to `timeout` for it to end; then
    // joins it and resets the slot. False when it did not end in time (the slot stays busy).
    bool Kill(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits up to `timeout` for the slot's thread to have ended, and joins it.
    bool Join(std::chrono::milliseconds timeout);

    // For bodies: the stop flag; a wait that a stop request ends early (true when stop was
    // requested); the wake-up a stop request runs (cleared with an empty function).
    bool StopRequested() const { return signal_.StopRequested(); }
    bool WaitForStop(std::chrono::milliseconds timeout);
    void SetWakeup(std::function<void()> wakeup);

    CServiceThreadPool* Owner() const { return owner_.load(); }
    int32_t Type() const { return type_.load(); }
    int32_t Number() const { return number_.load(); }
    uint32_t Parameter() const { return parameter_.load(); }
    bool IsFree() const { return free_.load(); }
    bool HasThread() const;
    std::thread::id ThreadId() const;

private:
    friend class CServiceThreadPool;
    void ThreadProc();
    void Reset();  // the state of a new slot; the caller has joined any thread

    std::atomic<CServiceThreadPool*> owner_{nullptr};
    std::atomic<int32_t> type_{0};
    std::atomic<int32_t> number_{0};
    std::atomic<bool> free_{true};
    std::atomic<uint32_t> parameter_{0};
    // The stop, the wake-up and the end of the thread procedure.
    platform::threads::WorkerSignal signal_;
    mutable std::mutex mutex_;  // the thread object
    std::thread thread_;
};

class CServiceThreadPool {
public:
    CServiceThreadPool() = default;
    virtual ~CServiceThreadPool();
    CServiceThreadPool(const CServiceThreadPool&) = delete;
    CServiceThreadPool& operator=(const CServiceThreadPool&) = delete;

    // 0: stop every thread and free the table; otherwise grow (existing slots stay where
    // they are) or shrink (the threads of the slots cut off are stopped and joined first).
    void Resize(int count);
    // Number: one more than the highest number of any slot (1 when all are 0). Takes the
    // first free slot; the slot index, or -1 when none is free or the thread cannot be
    // created (its slot is free again).
    int StartThread(int32_t type, uint32_t parameter);
    // Stops the slot's thread (index -1: every slot, from the last to the first). With
    // `wait`, waits for each to end, bounded by `timeout` each, and joins it; false when
    // one did not end in time.
    bool StopThread(int index, bool wait, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Told when a body has returned, on that thread; marks the slot free.
    virtual void Callback(CServiceThreadSlot& slot);

    int Count() const;
    CServiceThreadSlot* Slot(int index);

    // The numbered thread bodies; the defaults return at once.
    virtual void ThreadBody1(CServiceThreadSlot&) {}
    virtual void ThreadBody2(CServiceThreadSlot&) {}
    virtual void ThreadBody3(CServiceThreadSlot&) {}
    virtual void ThreadBody4(CServiceThreadSlot&) {}
    virtual void ThreadBody5(CServiceThreadSlot&) {}
    virtual void ThreadBody6(CServiceThreadSlot&) {}
    virtual void ThreadBody7(CServiceThreadSlot&) {}
    virtual void ThreadBody8(CServiceThreadSlot&) {}
    virtual void ThreadBody9(CServiceThreadSlot&) {}
    virtual void ThreadBody10(CServiceThreadSlot&) {}

protected:
    // Creates the thread; false when it cannot. Tests replace it to make creation fail.
    virtual bool CreateThread(std::thread& out, std::function<void()> procedure);

private:
    friend class CServiceThreadSlot;
    void RunBody(CServiceThreadSlot& slot);

    mutable std::mutex mutex_;  // the slot array and the choice of slot and number
    std::vector<std::unique_ptr<CServiceThreadSlot>> slots_;
};

}  // namespace dolvane
