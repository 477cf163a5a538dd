#pragma once
// CThreadPool: base of every object of the library that can be kept up to date in the
// background (controller, drives, devices, index list). It is the suite's worker pool (slots,
// ten numbered thread bodies) with what the library adds: copies that run their own monitors,
// the monitor loop, and one reader/writer lock over the object's fields so that a monitor
// refresh never shows half-read data.
//
// How a derived class plugs in (a controller, say):
//
//   // The fields one refresh fills, in a copyable struct the class derives from, so that
//   // callers still read them directly as members (controller.firmwareVersion).
//   struct ControllerDescription { uint16_t firmwareVersion = 0; ... };
//
//   class CController : public CThreadPool, public ControllerDescription {
//   public:
//       CController(...) : CThreadPool(2) { ... }
//       CController(const CController& o) : CThreadPool(o) {
//           CopyConstructed(o, [&] { CopyFields(o); });  // fields locked, then the threads
//       }
//       CController& operator=(const CController& o) {
//           Assigned(o, [&] { CopyFields(o); });  // stops this object's threads first
//           return *this;
//       }
//       ~CController() override { StopThreads(); }   // first: bodies use our members
//
//       bool Refresh() override {                    // the description read
//           return RefreshAndSwap(static_cast<ControllerDescription&>(*this),
//                                 [&](ControllerDescription& d) { return ReadDescription(d); });
//       }
//       void ThreadBody1(CThreadSlot& s) override { RunMonitor(s, refreshInterval); }
//       void ThreadBody2(CThreadSlot& s) override {
//           RunMonitor(s, statusInterval, [this] { return RefreshStatus(); });
//       }
//       std::atomic<int32_t> refreshInterval{0}, statusInterval{0};
//   };
//
// Rules the classes follow:
// - A refresh reads into the scratch copy it is handed and returns; it never writes the live
//   fields itself. Each monitor publishes only its own group (the controller's second monitor
//   swaps its statistics blocks, not the description).
// - Code on another thread than the monitor (the agent's request thread) holds ReadLock()
//   while it reads fields; code that changes fields outside a refresh holds WriteLock().
//   Neither calls Refresh while holding the lock.
// - Members written while a monitor runs without the lock (the intervals) are atomics.
// - The most-derived destructor calls StopThreads() before anything else, and the copy
//   constructor and assignment call StartCopiedSlots() last: a body is a virtual call on the
//   whole object, so it may only run while the whole object exists.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/threads/worker_pool.h"

namespace model {

// One worker thread of an object: its body's type, number and two parameters.
using CThreadSlot = platform::threads::WorkerSlot;

class CThreadPool : public platform::threads::WorkerPool {
public:
    // A pool of that many empty slots.
    explicit CThreadPool(int32_t slotCount = 0);

    // The copy gets as many slots as the source. Every slot running in the source (and not
    // asked to stop) is set up to run again for the copy with the same type, number and
    // parameters; the others are empty. The copy's threads start at StartCopiedSlots(). Assignment first stops and
    // joins the target's own threads. The lock is never copied.
    CThreadPool(const CThreadPool& source);
    CThreadPool& operator=(const CThreadPool& source);

    // While one lives on a thread, the copies made on that thread take their source's fields
    // and slot count but none of its running threads: a copy kept only for what it holds (a
    // rescan's scratch) must not refresh beside the scan that reads it.
    class FieldsOnlyCopies {
    public:
        FieldsOnlyCopies();
        ~FieldsOnlyCopies();
        FieldsOnlyCopies(const FieldsOnlyCopies&) = delete;
        FieldsOnlyCopies& operator=(const FieldsOnlyCopies&) = delete;
    };

    // Asks every slot to stop, then waits for each thread.
    ~CThreadPool() override;

    // The ten bodies (ThreadBody1 to ThreadBody10) come from the worker pool: body n runs in
    // slots of type n. A body polls slot.StopRequested() (or waits with slot.WaitForStop) and
    // returns when it is set.

    // The object's refresh, which the monitor body runs at every interval. Here: nothing to
    // read, success.
    [[nodiscard]] virtual bool Refresh();

    // Throw std::out_of_range for an index that names no slot.
    CThreadSlot& Slot(int32_t index);
    const CThreadSlot& Slot(int32_t index) const;

    // Starts body `type` in the first finished slot, numbered one above the highest number of
    // any slot. Returns the slot index, or -1 when no slot is free or the thread cannot be
    // created.
    [[nodiscard]] int32_t Start(int32_t type, int32_t param1, int32_t param2);

    // Asks one slot (index) or every slot (-1, highest number first) to stop. With wait it
    // returns only when those slots have finished, slots asked earlier included. False for an
    // index that names no slot.
    [[nodiscard]] bool Stop(int32_t index, bool wait);

    // The object's lock (see the rules above).
    [[nodiscard]] std::shared_lock<std::shared_mutex> ReadLock() const {
        return std::shared_lock<std::shared_mutex>(objectLock_);
    }
    [[nodiscard]] std::unique_lock<std::shared_mutex> WriteLock() const {
        return std::unique_lock<std::shared_mutex>(objectLock_);
    }

protected:
    // The source's read lock and this object's write lock, taken together without risk of a
    // deadlock against an assignment the other way round: for copying fields in assignments.
    [[nodiscard]] std::pair<std::shared_lock<std::shared_mutex>, std::unique_lock<std::shared_mutex>> LockForAssignment(
        const CThreadPool& source) const {
        std::shared_lock<std::shared_mutex> theirs(source.objectLock_, std::defer_lock);
        std::unique_lock<std::shared_mutex> mine(objectLock_, std::defer_lock);
        std::lock(theirs, mine);
        return {std::move(theirs), std::move(mine)};
    }

    // Starts the threads a copy took over from its source (see the copy constructor).
    void StartCopiedSlots();

    // The copy constructor and assignment of a derived class, in the order each needs: its
    // fields (`copyFields`) under the locks, then the copied threads, which may run from there on.
    template <class CopyFieldsFn>
    void CopyConstructed(const CThreadPool& source, CopyFieldsFn copyFields) {
        {
            auto lock = source.ReadLock();
            copyFields();
        }
        StartCopiedSlots();
    }
    template <class CopyFieldsFn>
    void Assigned(const CThreadPool& source, CopyFieldsFn copyFields) {
        if (this == &source) return;
        CThreadPool::operator=(source);
        {
            auto locks = LockForAssignment(source);
            copyFields();
        }
        StartCopiedSlots();
    }

    // Stops every slot and waits for all of them: the first step of a derived destructor.
    void StopThreads() { static_cast<void>(Stop(-1, true)); }  // refused only for an index that names no slot

    // The monitor body: until a stop is requested, pause `interval` seconds (read afresh at
    // every pause; 0 or less refreshes back to back), leaving the pause as soon as a stop is
    // requested, then refresh. A stop requested during a pause still lets one refresh run.
    // The refresh's result is not looked at: its object keeps it as its status.
    template <class RefreshFn>
    void RunMonitor(CThreadSlot& slot, const std::atomic<int32_t>& interval, RefreshFn&& refresh);
    void RunMonitor(CThreadSlot& slot, const std::atomic<int32_t>& interval) {
        RunMonitor(slot, interval, [this] { return Refresh(); });
    }

    // The refresh-and-swap hook. `fill` gets a private copy of `live` (taken under the read
    // lock, so it can use inputs such as the controller number), reads into it without any
    // lock held and returns whether the read succeeded. The copy then replaces `live` under
    // the write lock in one swap, success or not (a failed read leaves the same fields as a
    // direct read would, with the failure in the status), and the old values are freed after
    // the lock is let go. Readers see the old fields or the new ones, never a mix.
    template <class Fields, class Fill>
    [[nodiscard]] bool RefreshAndSwap(Fields& live, Fill&& fill);

private:
    // What a copied slot runs again.
    struct CopiedRun {
        int32_t type = 0;
        int32_t number = 0;
        int32_t param1 = 0;
        int32_t param2 = 0;
    };

    void CopySlots(const CThreadPool& source);
    void ReleaseSlots();

    // Per slot: started again by StartCopiedSlots() with the record copied from the source.
    std::vector<std::optional<CopiedRun>> restartForCopy_;
    mutable std::shared_mutex objectLock_;
};

// Has no effect; the consoles call it while they wait.
void IdleHook();

template <class RefreshFn>
void CThreadPool::RunMonitor(CThreadSlot& slot, const std::atomic<int32_t>& interval, RefreshFn&& refresh) {
    while (!slot.StopRequested()) {
        const int32_t seconds = interval.load(std::memory_order_relaxed);
        if (seconds > 0) {
            slot.WaitForStop(std::chrono::seconds(seconds));
        }
        static_cast<void>(refresh());  // a failed refresh stays in `status`; the monitor goes on
    }
}

template <class Fields, class Fill>
bool CThreadPool::RefreshAndSwap(Fields& live, Fill&& fill) {
    Fields scratch = [&] {
        auto lock = ReadLock();
        return live;
    }();
    const bool ok = fill(scratch);
    {
        auto lock = WriteLock();
        using std::swap;
        swap(live, scratch);
    }
    return ok;
}

// A monitored object's `controller` pointer, read under the object's lock: a rescan points
// the objects it publishes at their controller under that lock while their monitors run.
template <class Child>
auto OwnerUnderLock(const Child& child) {
    auto lock = child.ReadLock();
    return child.controller;
}

}  // namespace model
