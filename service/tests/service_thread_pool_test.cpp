// The worker-thread table: numbering, a full table, failed creation, stops that wake a
// blocked body, and every thread joined. Also built under ThreadSanitizer.

#include "service/service_thread_pool.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using dolvane::CServiceThreadPool;
using dolvane::CServiceThreadSlot;
using namespace std::chrono_literals;

namespace {

// Runs the thread pool through a subclass whose bodies behave in four set ways: wait for a stop,
// return at once, block in a pipe read, or ignore the stop until released. StartThread picks the
// body by number, so these values must stay in step with ThreadBody1 to ThreadBody4. Bodies run on
// pool threads and report to the test through atomic counters. A stop can arrive before a body has
// begun and skip it, so tests that depend on the body wait for a counter first.
enum Body { kWaitsForStop = 1, kReturnsAtOnce = 2, kBlockedInRead = 3, kIgnoresStop = 4 };

class TestPool : public CServiceThreadPool {
public:
    explicit TestPool(int slots) {
        Resize(slots);
        // With both ends at -1 a read fails at once, so a body started after a failed pipe2
        // returns without counting as woken.
        if (::pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    }
    // The threads must be ended here and not in the base destructor, because they use overrides
    // and members of this class that no longer exist by then. release is set first since
    // ThreadBody4 does not look at the stop flag, and the pipe is closed only after the stop, when
    // no body should be reading it.
    ~TestPool() override {
        release = true;
        StopThread(-1, true);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

    void ThreadBody1(CServiceThreadSlot& slot) override {
        ++started;
        // A false result means ten seconds passed without a stop, so the body waits again and
        // leaves only on a request.
        while (!slot.WaitForStop(10s)) {}
    }
    void ThreadBody2(CServiceThreadSlot&) override { ++started; }
    void ThreadBody3(CServiceThreadSlot& slot) override {
        ++started;
        // Blocked in a call the stop flag cannot reach; the wake-up unblocks it.
        slot.SetWakeup([this] {
            char b = 1;
            ssize_t ignored = ::write(pipe_[1], &b, 1);
            (void)ignored;
        });
        char b;
        // One byte arrives only when the wake-up wrote it, so a read that fails is not counted as
        // woken.
        if (::read(pipe_[0], &b, 1) == 1) ++woken;
        // Cleared before the body ends, so that a later stop of this slot cannot leave a byte in
        // the pipe that would release the next blocked body too early.
        slot.SetWakeup(nullptr);
    }
    void ThreadBody4(CServiceThreadSlot&) override {
        ++started;
        // The deadline ends the body even if a failed test never sets release.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!release && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    }
    void Callback(CServiceThreadSlot& slot) override {
        ++callbacks;
        CServiceThreadPool::Callback(slot);
    }

    // started counts bodies entered and callbacks counts threads reported as ended; the two differ
    // when a stop comes before the body runs.
    std::atomic<int> started{0}, woken{0}, callbacks{0};
    std::atomic<bool> failCreate{false}, release{false};

protected:
    bool CreateThread(std::thread& out, std::function<void()> procedure) override {
        // Nothing is started and out is left alone, which StartThread must treat as a failed
        // creation.
        if (failCreate) return false;
        return CServiceThreadPool::CreateThread(out, std::move(procedure));
    }

private:
    int pipe_[2];
};

// Polls until the slot is free, or returns false at the timeout. Free does not mean joined: the
// slot may still hold the ended thread, as HasThread shows.
bool WaitFree(CServiceThreadSlot* slot, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!slot->IsFree()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ServiceThreadPool, AFullTableStartsNothing) {
    TestPool pool(30);
    // Slots fill from index 0 and the index is passed as the parameter, so slot 7 holds 7; numbers
    // start at 1, so slot 29 has number 30.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(pool.StartThread(kWaitsForStop, static_cast<uint32_t>(i)), i);
    EXPECT_EQ(pool.StartThread(kWaitsForStop, 99), -1);
    EXPECT_EQ(pool.Slot(29)->Number(), 30);
    EXPECT_EQ(pool.Slot(7)->Parameter(), 7u);
    EXPECT_EQ(pool.Slot(7)->Type(), kWaitsForStop);
    EXPECT_EQ(pool.Slot(7)->Owner(), &pool);
    EXPECT_TRUE(pool.StopThread(-1, true, 10s));
    EXPECT_EQ(pool.callbacks.load(), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(pool.Slot(i)->IsFree()) << i;
        EXPECT_FALSE(pool.Slot(i)->HasThread()) << i;
    }
    // Fewer than 30 is allowed, because the stop may overtake a thread before its body begins. Its
    // callback is still made, so callbacks must be exactly 30.
    EXPECT_LE(pool.started.load(), 30);
}

TEST(ServiceThreadPool, NumbersFollowTheHighestInUse) {
    TestPool pool(30);
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 0);
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 1);
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 2);
    EXPECT_EQ(pool.Slot(0)->Number(), 1);
    EXPECT_EQ(pool.Slot(1)->Number(), 2);
    EXPECT_EQ(pool.Slot(2)->Number(), 3);
    ASSERT_TRUE(pool.StopThread(1, true, 10s));
    EXPECT_TRUE(pool.Slot(1)->IsFree());
    EXPECT_EQ(pool.Slot(1)->Number(), 0);  // a stopped thread gives up its number
    // The second's slot is taken again, and the number goes on from the highest.
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 1);
    // Slots 0 and 2 hold 1 and 3, so the next number is 3 + 1 = 4 although 2 is unused; the start
    // after that gets 5.
    EXPECT_EQ(pool.Slot(1)->Number(), 4);
    EXPECT_EQ(pool.StartThread(kWaitsForStop, 0), 3);
    EXPECT_EQ(pool.Slot(3)->Number(), 5);
}

TEST(ServiceThreadPool, ATypeWithoutBodyStartsNothing) {
    for (int32_t type : {-1, 0, 11}) {
        SCOPED_TRACE(type);
        TestPool pool(2);
        // Both slots are free, so the type is the only reason for the refusal.
        EXPECT_EQ(pool.StartThread(type, 5), -1);
        EXPECT_TRUE(pool.Slot(0)->IsFree());
        EXPECT_FALSE(pool.Slot(0)->HasThread());
        EXPECT_EQ(pool.Slot(0)->Number(), 0);
        EXPECT_EQ(pool.callbacks.load(), 0);
    }
}

TEST(ServiceThreadPool, AFailedCreationFreesItsSlot) {
    TestPool pool(2);
    pool.failCreate = true;
    EXPECT_EQ(pool.StartThread(kWaitsForStop, 5), -1);
    CServiceThreadSlot* slot = pool.Slot(0);
    EXPECT_TRUE(slot->IsFree());
    EXPECT_EQ(slot->Number(), 0);
    EXPECT_EQ(slot->Type(), 0);
    EXPECT_TRUE(slot->StopRequested());
    EXPECT_FALSE(slot->HasThread());
    EXPECT_EQ(pool.callbacks.load(), 0);
    pool.failCreate = false;
    EXPECT_EQ(pool.StartThread(kWaitsForStop, 5), 0);
    // Number 1 shows that the failed attempt used up no number.
    EXPECT_EQ(slot->Number(), 1);
}

TEST(ServiceThreadPool, StoppingEndedThreadsReturnsAtOnceAndReuseJoinsTheOldThread) {
    TestPool pool(3);
    for (int i = 0; i < 3; ++i) ASSERT_GE(pool.StartThread(kReturnsAtOnce, 0), 0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitFree(pool.Slot(i)));
    // Read as soon as the slots are free, so a slot may become free only after its callback has
    // been counted.
    EXPECT_EQ(pool.callbacks.load(), 3);
    // Ended but not yet joined; a stop with a short bound still finds them ended.
    EXPECT_TRUE(pool.StopThread(-1, true, 1ms));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(pool.Slot(i)->HasThread());

    // A slot whose thread has ended and was never joined is reused: the old thread is
    // released first (assigning over a joinable thread would end the process).
    ASSERT_EQ(pool.StartThread(kReturnsAtOnce, 0), 0);
    ASSERT_TRUE(WaitFree(pool.Slot(0)));
    EXPECT_TRUE(pool.Slot(0)->HasThread());
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 0);
    EXPECT_TRUE(pool.Slot(0)->HasThread());
    EXPECT_TRUE(pool.StopThread(0, true, 10s));
    // Three from the loop, one from the second run in slot 0 and one from the waiting thread make
    // 5.
    EXPECT_EQ(pool.callbacks.load(), 5);
}

TEST(ServiceThreadPool, KillWakesABlockedBodyAndJoinsIt) {
    TestPool pool(2);
    ASSERT_EQ(pool.StartThread(kBlockedInRead, 0), 0);
    CServiceThreadSlot* slot = pool.Slot(0);
    // Without this wait the stop could skip the body and woken would stay 0. started rises before
    // SetWakeup, so Kill may still fall between the two, and the wake-up must be delivered then as
    // well.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.started.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(slot->Kill(10s));
    EXPECT_EQ(pool.woken.load(), 1);
    EXPECT_TRUE(slot->IsFree());
    EXPECT_FALSE(slot->HasThread());
    EXPECT_EQ(slot->Number(), 0);
}

TEST(ServiceThreadPool, AStopRequestBeforeTheWakeupIsSetStillWakesTheBody) {
    TestPool pool(1);
    CServiceThreadSlot* slot = pool.Slot(0);
    // Stop requested before the body runs: the body must not block for ever.
    pool.failCreate = false;
    ASSERT_EQ(pool.StartThread(kBlockedInRead, 0), 0);
    // There is no wait for started, so the request may come before the body, before SetWakeup or
    // during the read. Each is accepted, which is why woken is not checked.
    slot->RequestStop();
    EXPECT_TRUE(slot->Join(10s));
    EXPECT_TRUE(slot->IsFree());
}

TEST(ServiceThreadPool, KillIsBoundedWhenTheBodyIgnoresTheRequest) {
    TestPool pool(1);
    ASSERT_EQ(pool.StartThread(kIgnoresStop, 0), 0);
    CServiceThreadSlot* slot = pool.Slot(0);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.started.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // 20 ms is far below the ten seconds the body can last, so Kill has to give up while the
    // thread still runs.
    EXPECT_FALSE(slot->Kill(20ms));
    EXPECT_FALSE(slot->IsFree());  // never taken from under a running thread
    EXPECT_EQ(pool.StartThread(kWaitsForStop, 0), -1);
    pool.release = true;
    EXPECT_TRUE(slot->Join(10s));
    EXPECT_TRUE(slot->IsFree());
}

TEST(ServiceThreadPool, ResizeKeepsSlotsAndStopsTheOnesCutOff) {
    TestPool pool(2);
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 0);
    ASSERT_EQ(pool.StartThread(kWaitsForStop, 0), 1);
    CServiceThreadSlot* first = pool.Slot(0);
    pool.Resize(10);
    EXPECT_EQ(pool.Count(), 10);
    // Growing the table must not move a slot, because a running body holds a reference to it.
    EXPECT_EQ(pool.Slot(0), first);
    EXPECT_FALSE(first->IsFree());
    pool.Resize(1);  // slot 1's thread is stopped and joined
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.callbacks.load(), 1);
    EXPECT_EQ(pool.Slot(1), nullptr);
    pool.Resize(0);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.callbacks.load(), 2);
    EXPECT_EQ(pool.StartThread(kWaitsForStop, 0), -1);
}

TEST(ServiceThreadPool, ConcurrentStartersShareTheTable) {
    TestPool pool(30);
    constexpr int kStarters = 4, kEach = 50;
    std::atomic<int> startedOk{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < kStarters; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                auto deadline = std::chrono::steady_clock::now() + 10s;
                // Four starters with 50 starts each make 200 starts for 30 slots, so -1 from a
                // full table is expected here and tried again.
                while (pool.StartThread(kReturnsAtOnce, 0) < 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                ++startedOk;
            }
        });
    }
    for (auto& s : starters) s.join();
    // The last threads may not have begun; a stop now would rightly skip their bodies.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.callbacks.load() < kStarters * kEach && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(pool.StopThread(-1, true, 10s));
    EXPECT_EQ(startedOk.load(), kStarters * kEach);
    EXPECT_EQ(pool.callbacks.load(), pool.started.load());
    EXPECT_EQ(pool.started.load(), kStarters * kEach);
    EXPECT_EQ(pool.callbacks.load(), kStarters * kEach);
}

}  // namespace
