// The worker pool's dispatch: a slot of type n runs body n and no other, the callback sees the
// run that ended, and a type without a body starts nothing. Also built under ThreadSanitizer.

#include "platform/threads/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

using platform::threads::WorkerPool;
using platform::threads::WorkerSlot;
using namespace std::chrono_literals;

namespace {

// The bound on every wait for a worker the test expects to end.
constexpr auto kEndBound = 10s;

// Every body counts its own runs; the callback keeps what the slot showed when told.
class CountingPool : public WorkerPool {
public:
    CountingPool() : WorkerPool(1) {}
    ~CountingPool() override { Resize(0); }

    void ThreadBody1(WorkerSlot&) override { ++runs[1]; }
    void ThreadBody2(WorkerSlot&) override { ++runs[2]; }
    void ThreadBody3(WorkerSlot&) override { ++runs[3]; }
    void ThreadBody4(WorkerSlot&) override { ++runs[4]; }
    void ThreadBody5(WorkerSlot&) override { ++runs[5]; }
    void ThreadBody6(WorkerSlot&) override { ++runs[6]; }
    void ThreadBody7(WorkerSlot&) override { ++runs[7]; }
    void ThreadBody8(WorkerSlot&) override { ++runs[8]; }
    void ThreadBody9(WorkerSlot&) override { ++runs[9]; }
    void ThreadBody10(WorkerSlot&) override { ++runs[10]; }

    void Callback(WorkerSlot& slot) override {
        toldType = slot.Type();
        toldParam1 = slot.Param1();
        toldParam2 = slot.Param2();
        ++callbacks;
        WorkerPool::Callback(slot);
    }

    std::array<std::atomic<int>, kBodyCount + 1> runs{};
    std::atomic<int> callbacks{0};
    std::atomic<int32_t> toldType{0}, toldParam1{0}, toldParam2{0};
};

TEST(WorkerPool, EachTypeRunsItsOwnBody) {
    for (int32_t type = 1; type <= WorkerPool::kBodyCount; ++type) {
        SCOPED_TRACE(type);
        CountingPool pool;
        ASSERT_EQ(pool.StartWorker(type, 100 + type, -type), 0);
        WorkerSlot& slot = *pool.SlotAt(0);
        ASSERT_TRUE(slot.Join(kEndBound));
        for (int32_t body = 1; body <= WorkerPool::kBodyCount; ++body) {
            EXPECT_EQ(pool.runs[static_cast<size_t>(body)].load(), body == type ? 1 : 0) << "body " << body;
        }
        EXPECT_EQ(pool.callbacks.load(), 1);
        EXPECT_EQ(pool.toldType.load(), type);
        EXPECT_EQ(pool.toldParam1.load(), 100 + type);
        EXPECT_EQ(pool.toldParam2.load(), -type);
        EXPECT_TRUE(slot.IsFree());
        EXPECT_FALSE(slot.HasThread());
    }
}

TEST(WorkerPool, ATypeWithoutBodyStartsNothing) {
    for (int32_t type : {-1, 0, WorkerPool::kBodyCount + 1}) {
        SCOPED_TRACE(type);
        CountingPool pool;
        EXPECT_EQ(pool.StartWorker(type, 1, 2), -1);
        const WorkerSlot& slot = *pool.SlotAt(0);
        EXPECT_TRUE(slot.IsFree());
        EXPECT_TRUE(slot.Finished());
        EXPECT_FALSE(slot.HasThread());
        EXPECT_EQ(slot.Number(), 0);
        EXPECT_EQ(pool.callbacks.load(), 0);
    }
}

TEST(WorkerPool, SlotAtNamesOnlyItsSlots) {
    CountingPool pool;
    EXPECT_NE(pool.SlotAt(0), nullptr);
    EXPECT_EQ(pool.SlotAt(0)->Owner(), &pool);
    EXPECT_EQ(pool.SlotAt(1), nullptr);
    EXPECT_EQ(pool.SlotAt(-1), nullptr);
}

}  // namespace
