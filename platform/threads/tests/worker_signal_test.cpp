// The stop, wake and end hand-over of a worker thread: a stop ends a wait at once, a wake-up
// reaches a worker whichever comes first, a bounded wait for the end gives up, and a stop
// requested at any moment around the start of a wait is never lost. Also built under
// ThreadSanitizer.

#include "platform/threads/worker_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using platform::threads::WorkerSignal;
using namespace std::chrono_literals;

namespace {

// Longer than any test may take: a wait that runs out shows a lost request.
constexpr auto kForever = 60s;
// The bound on how long a test waits for a worker it expects to end.
constexpr auto kBound = 10s;

// A signal armed for a worker, and that worker, joined at the end whatever the test saw.
class WorkerFixture : public ::testing::Test {
protected:
    void SetUp() override { signal.Arm(); }
    void TearDown() override {
        signal.RequestStop();
        if (worker.joinable()) worker.join();
    }
    template <class Body>
    void Run(Body body) {
        worker = std::thread([this, body] {
            body();
            signal.MarkFinished();
        });
    }

    WorkerSignal signal;
    std::thread worker;
};

TEST(WorkerSignal, StartsIdleAndArmClearsBothFlags) {
    WorkerSignal signal;
    EXPECT_TRUE(signal.StopRequested());
    EXPECT_TRUE(signal.Finished());
    signal.Arm();
    EXPECT_FALSE(signal.StopRequested());
    EXPECT_FALSE(signal.Finished());
    signal.Disarm();
    EXPECT_TRUE(signal.StopRequested());
    EXPECT_TRUE(signal.Finished());
}

TEST_F(WorkerFixture, StopEndsAWaitInProgress) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> sawStop{false};
    Run([&] {
        waiting = true;
        sawStop = signal.WaitForStop(kForever);
    });
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(waiting);
    signal.RequestStop();
    ASSERT_TRUE(signal.WaitFinished(kBound));
    EXPECT_TRUE(sawStop);
}

TEST_F(WorkerFixture, WaitWithoutStopRunsOutAndSaysSo) {
    EXPECT_FALSE(signal.WaitForStop(20ms));
    signal.RequestStop();
    EXPECT_TRUE(signal.WaitForStop(0ms));
}

TEST_F(WorkerFixture, WakeupRunsOnStopAndAtOnceWhenRegisteredAfterIt) {
    std::atomic<int> woken{0};
    signal.SetWakeup([&] { ++woken; });
    EXPECT_EQ(woken, 0);
    signal.RequestStop();
    EXPECT_EQ(woken, 1);
    // A worker that registers its wake-up only after the request still gets it.
    std::atomic<int> late{0};
    signal.SetWakeup([&] { ++late; });
    EXPECT_EQ(late, 1);
    // Cleared, it runs no more; a new run starts without it.
    signal.SetWakeup(nullptr);
    signal.RequestStop();
    EXPECT_EQ(late, 1);
    signal.SetWakeup([&] { ++late; });
    EXPECT_EQ(late, 2);
    signal.Arm();
    signal.RequestStop();
    EXPECT_EQ(late, 2);
}

TEST_F(WorkerFixture, WakeupMayTakeLocksThatTheWorkerHolds) {
    // The wake-up runs outside the signal's lock: one that waits for the worker's own lock
    // while the worker checks the signal does not deadlock.
    std::mutex workerLock;
    std::atomic<bool> holding{false};
    signal.SetWakeup([&] { std::lock_guard<std::mutex> lock(workerLock); });
    Run([&] {
        std::lock_guard<std::mutex> lock(workerLock);
        holding = true;
        while (!signal.WaitForStop(1ms)) {}
    });
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!holding && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    signal.RequestStop();
    EXPECT_TRUE(signal.WaitFinished(kBound));
}

TEST_F(WorkerFixture, BoundedWaitForTheEndGivesUpThenSeesIt) {
    std::atomic<bool> release{false};
    Run([&] {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!release && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    });
    // The worker ignores the stop: the wait ends unfinished, at its bound.
    signal.RequestStop();
    EXPECT_FALSE(signal.WaitFinished(30ms));
    EXPECT_FALSE(signal.Finished());
    release = true;
    EXPECT_TRUE(signal.WaitFinished(kBound));
    EXPECT_TRUE(signal.Finished());
    // Once finished, every wait returns at once.
    EXPECT_TRUE(signal.WaitFinished(0ms));
    signal.WaitFinished();
}

TEST_F(WorkerFixture, MarkFinishedDropsTheWakeup) {
    std::atomic<int> woken{0};
    signal.SetWakeup([&] { ++woken; });
    signal.MarkFinished();
    signal.RequestStop();
    EXPECT_EQ(woken, 0);
}

// The request races the worker's entry into its wait, many times over: were the flag set
// between the worker's check and its sleep without the lock, one of these waits would sleep
// its whole timeout and the bounded end wait would fail.
TEST(WorkerSignal, NoStopIsLostAroundTheStartOfAWait) {
    constexpr int kRounds = 2000;
    for (int round = 0; round < kRounds; ++round) {
        WorkerSignal signal;
        signal.Arm();
        std::atomic<bool> sawStop{false};
        std::thread worker([&] {
            sawStop = signal.WaitForStop(kForever);
            signal.MarkFinished();
        });
        if (round % 3 == 1) std::this_thread::yield();
        signal.RequestStop();
        const bool ended = signal.WaitFinished(kBound);
        if (!ended) {
            // Unstick the worker before failing, so the test ends.
            signal.RequestStop();
        }
        worker.join();
        ASSERT_TRUE(ended) << "round " << round;
        ASSERT_TRUE(sawStop) << "round " << round;
    }
}

}  // namespace
