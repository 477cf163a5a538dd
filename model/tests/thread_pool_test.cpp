#include "model/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/controller/index_list.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

using namespace std::chrono_literals;

// Every wait in these tests polls with this deadline; reaching it fails the test.
constexpr auto kDeadline = 20s;

template <class Pred>
bool WaitUntil(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the bodies of a test object leave behind; shared so that it outlives the object.
struct Trace {
    std::atomic<int> bodiesStarted{0};
    std::atomic<int> bodiesEnded{0};
    std::mutex mutex;
    std::vector<int32_t> endedTags;  // Param1 of each body 2 as it returns
};

// A refreshable object the way the library's classes are built: body 1 is the monitor,
// body 2 waits for its stop and records its tag, body 3 stops its own slot.
class TestObject : public CThreadPool {
public:
    explicit TestObject(int32_t slots, std::shared_ptr<Trace> trace = std::make_shared<Trace>())
        : CThreadPool(slots), trace_(std::move(trace)) {}
    TestObject(const TestObject& o) : CThreadPool(o), trace_(std::make_shared<Trace>()) {
        refreshDelay = o.refreshDelay;
        refreshInterval.store(o.refreshInterval.load());
        StartCopiedSlots();
    }
    TestObject& operator=(const TestObject& o) {
        if (this != &o) {
            CThreadPool::operator=(o);
            refreshDelay = o.refreshDelay;
            refreshInterval.store(o.refreshInterval.load());
            StartCopiedSlots();
        }
        return *this;
    }
    ~TestObject() override { StopThreads(); }

    void ThreadBody1(CThreadSlot& slot) override {
        RunMonitor(slot, refreshInterval);
        trace_->bodiesEnded++;
    }
    void ThreadBody2(CThreadSlot& slot) override {
        trace_->bodiesStarted++;
        while (!slot.WaitForStop(1s)) {}
        {
            std::lock_guard<std::mutex> lock(trace_->mutex);
            trace_->endedTags.push_back(slot.Param1());
        }
        seenParam2.store(slot.Param2());
        trace_->bodiesEnded++;
    }
    void ThreadBody3(CThreadSlot& slot) override {
        static_cast<void>(Stop(slot.Param1(), true));  // the case checks what the stop did to the slots
        trace_->bodiesEnded++;
    }

    bool Refresh() override {
        if (refreshDelay > 0ms) {
            std::this_thread::sleep_for(refreshDelay);
        }
        // A member of the derived object: touched after a stop request when the last
        // refresh runs, so the object must outlive it.
        refreshes++;
        if (firstPause > 0) {
            refreshInterval.store(firstPause.exchange(0));
        }
        return true;
    }

    Trace& trace() { return *trace_; }

    std::chrono::milliseconds refreshDelay{0};
    std::atomic<int32_t> refreshInterval{0};
    std::atomic<int32_t> firstPause{0};  // the interval the first refresh sets
    std::atomic<int> refreshes{0};
    std::atomic<int32_t> seenParam2{-1};
    std::atomic<bool> failCreate{false};

protected:
    bool CreateThread(std::thread& out, std::function<void()> procedure) override {
        if (failCreate) {
            return false;
        }
        return CThreadPool::CreateThread(out, std::move(procedure));
    }

private:
    std::shared_ptr<Trace> trace_;
};

class ThreadPoolTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(ThreadPoolTest, NewSlotsAreEmpty) {
    for (int32_t count : {0, 1, 2, 10}) {
        SCOPED_TRACE(count);
        TestObject pool(count);
        ASSERT_EQ(pool.SlotCount(), count);
        for (int32_t i = 0; i < count; ++i) {
            const CThreadSlot& slot = pool.Slot(i);
            EXPECT_EQ(slot.Owner(), &pool);
            EXPECT_EQ(slot.Type(), 0);
            EXPECT_EQ(slot.Number(), 0);
            EXPECT_TRUE(slot.StopRequested());
            EXPECT_TRUE(slot.Finished());
            EXPECT_FALSE(slot.HasThread());
        }
    }
}

TEST_F(ThreadPoolTest, StartRefusesWhatCannotRun) {
    CThreadSlot orphan(nullptr);
    EXPECT_FALSE(orphan.Start(1, 1, 0, 0));
    EXPECT_TRUE(orphan.Finished());

    TestObject pool(2);
    for (int32_t type : {-1, 0, 11}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(pool.Slot(0).Start(type, 1, 0, 0));
        EXPECT_EQ(pool.Start(type, 0, 0), -1);
        EXPECT_TRUE(pool.Slot(0).Finished());
        EXPECT_FALSE(pool.Slot(0).HasThread());
    }
    ASSERT_EQ(pool.Start(2, 0, 0), 0);
    // A slot whose thread still runs is not started twice.
    EXPECT_FALSE(pool.Slot(0).Start(2, 5, 0, 0));
    EXPECT_EQ(pool.Slot(0).Number(), 1);
}

TEST_F(ThreadPoolTest, StartTakesFirstFreeSlotWithNextNumber) {
    TestObject pool(2);
    EXPECT_EQ(pool.Start(2, 10, 20), 0);
    EXPECT_EQ(pool.Start(2, 11, 21), 1);
    EXPECT_EQ(pool.Slot(0).Number(), 1);
    EXPECT_EQ(pool.Slot(1).Number(), 2);
    EXPECT_FALSE(pool.Slot(0).Finished());
    // Every slot runs: nothing is free.
    EXPECT_EQ(pool.Start(2, 12, 22), -1);

    ASSERT_TRUE(pool.Stop(0, true));
    EXPECT_TRUE(pool.Slot(0).Finished());
    EXPECT_EQ(pool.Slot(0).Number(), 0);
    EXPECT_EQ(pool.Start(2, 13, 23), 0);
    EXPECT_EQ(pool.Slot(0).Number(), 3);
    EXPECT_EQ(pool.Slot(0).Param1(), 13);
    EXPECT_EQ(pool.Slot(0).Param2(), 23);
    ASSERT_TRUE(WaitUntil([&] { return !pool.Slot(0).Finished(); }));
    EXPECT_FALSE(pool.Stop(2, true));
    EXPECT_FALSE(pool.Stop(-2, true));
    EXPECT_FALSE(pool.Slot(0).Finished());
}

// A thread that cannot be created leaves its slot as a new one, and the slot is used again.
TEST_F(ThreadPoolTest, AFailedCreationLeavesTheSlotEmpty) {
    enum class Via { Pool, Slot };
    for (Via via : {Via::Pool, Via::Slot}) {
        SCOPED_TRACE(static_cast<int>(via));
        TestObject pool(2);
        pool.failCreate = true;
        if (via == Via::Pool) {
            EXPECT_EQ(pool.Start(2, 7, 8), -1);
        } else {
            EXPECT_FALSE(pool.Slot(0).Start(2, 5, 7, 8));
        }
        const CThreadSlot& slot = pool.Slot(0);
        EXPECT_TRUE(slot.StopRequested());
        EXPECT_TRUE(slot.Finished());
        EXPECT_TRUE(slot.IsFree());
        EXPECT_FALSE(slot.HasThread());
        EXPECT_EQ(slot.Number(), 0);
        EXPECT_EQ(slot.Type(), 0);
        EXPECT_EQ(pool.trace().bodiesStarted.load(), 0);

        pool.failCreate = false;
        ASSERT_EQ(pool.Start(2, 7, 8), 0);
        EXPECT_EQ(slot.Number(), 1);
        ASSERT_TRUE(WaitUntil([&] { return pool.trace().bodiesStarted.load() == 1; }));
        ASSERT_TRUE(pool.Stop(0, true));
        EXPECT_EQ(pool.trace().bodiesEnded.load(), 1);
    }
}

TEST_F(ThreadPoolTest, BodySeesItsParameters) {
    TestObject pool(1);
    ASSERT_EQ(pool.Start(2, 7, 9), 0);
    ASSERT_TRUE(WaitUntil([&] { return pool.trace().bodiesStarted.load() == 1; }));
    EXPECT_TRUE(pool.Stop(0, true));
    EXPECT_EQ(pool.seenParam2.load(), 9);
    std::lock_guard<std::mutex> lock(pool.trace().mutex);
    EXPECT_EQ(pool.trace().endedTags, std::vector<int32_t>{7});
}

TEST_F(ThreadPoolTest, StopAllGoesFromHighestNumberDown) {
    TestObject pool(3);
    ASSERT_EQ(pool.Start(2, 100, 0), 0);  // number 1
    ASSERT_EQ(pool.Start(2, 200, 0), 1);  // number 2
    ASSERT_EQ(pool.Start(2, 300, 0), 2);  // number 3
    ASSERT_TRUE(WaitUntil([&] { return pool.trace().bodiesStarted.load() == 3; }));
    ASSERT_TRUE(pool.Stop(1, true));
    ASSERT_EQ(pool.Start(2, 400, 0), 1);  // number 4
    ASSERT_TRUE(WaitUntil([&] { return pool.trace().bodiesStarted.load() == 4; }));
    ASSERT_TRUE(pool.Stop(-1, true));
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(pool.Slot(i).Finished());
        EXPECT_EQ(pool.Slot(i).Number(), 0);
    }
    std::lock_guard<std::mutex> lock(pool.trace().mutex);
    EXPECT_EQ(pool.trace().endedTags, (std::vector<int32_t>{200, 400, 300, 100}));
}

TEST_F(ThreadPoolTest, StopAllWaitsForSlotsAskedEarlier) {
    TestObject pool(2);
    pool.refreshDelay = 100ms;
    ASSERT_EQ(pool.Start(1, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return pool.refreshes.load() >= 1; }));
    pool.Slot(0).RequestStop();  // number 0 now, but the last refresh may still run
    ASSERT_TRUE(pool.Stop(-1, true));
    EXPECT_TRUE(pool.Slot(0).Finished());
    EXPECT_EQ(pool.trace().bodiesEnded.load(), 1);
}

TEST_F(ThreadPoolTest, BodyStoppingItsOwnSlotEnds) {
    TestObject pool(1);
    ASSERT_EQ(pool.Start(3, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return pool.Slot(0).Finished(); }));
    EXPECT_EQ(pool.trace().bodiesEnded.load(), 1);
    EXPECT_TRUE(pool.Slot(0).StopRequested());
}

TEST_F(ThreadPoolTest, CopyStartsItsOwnThreads) {
    TestObject source(2);
    ASSERT_EQ(source.Start(1, 5, 6), 0);
    ASSERT_TRUE(WaitUntil([&] { return source.refreshes.load() >= 1; }));

    TestObject copy(source);
    ASSERT_EQ(copy.SlotCount(), 2);
    const CThreadSlot& running = copy.Slot(0);
    EXPECT_EQ(running.Owner(), &copy);
    EXPECT_FALSE(running.Finished());
    EXPECT_TRUE(running.HasThread());
    EXPECT_EQ(running.Type(), 1);
    EXPECT_EQ(running.Number(), source.Slot(0).Number());
    EXPECT_EQ(running.Param1(), 5);
    EXPECT_EQ(running.Param2(), 6);
    // The slot that ran nothing in the source stays empty in the copy.
    EXPECT_TRUE(copy.Slot(1).Finished());
    EXPECT_FALSE(copy.Slot(1).HasThread());

    // The copy's monitor refreshes the copy, and keeps doing so when the source stops.
    const int before = copy.refreshes.load();
    ASSERT_TRUE(WaitUntil([&] { return copy.refreshes.load() > before; }));
    ASSERT_TRUE(source.Stop(-1, true));
    EXPECT_TRUE(source.Slot(0).Finished());
    EXPECT_FALSE(copy.Slot(0).Finished());
    const int afterStop = copy.refreshes.load();
    ASSERT_TRUE(WaitUntil([&] { return copy.refreshes.load() > afterStop; }));
    EXPECT_EQ(copy.trace().bodiesEnded.load(), 0);
}

TEST_F(ThreadPoolTest, CopyDoesNotReviveASlotBeingStopped) {
    TestObject source(1);
    source.refreshDelay = 100ms;
    ASSERT_EQ(source.Start(1, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return source.refreshes.load() >= 1; }));
    source.Slot(0).RequestStop();
    TestObject copy(source);
    EXPECT_TRUE(copy.Slot(0).Finished());
    EXPECT_FALSE(copy.Slot(0).HasThread());
}

// Stopping all slots reaches a body whatever its number, and the wait ends.
TEST_F(ThreadPoolTest, StopAllReachesSlotsWithoutNumber) {
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        TestObject pool(2);
        ASSERT_TRUE(pool.Slot(1).Start(2, 0, 0, 0));
        ASSERT_TRUE(WaitUntil([&] { return pool.trace().bodiesStarted.load() == 1; }));
        ASSERT_TRUE(pool.Stop(-1, wait));
        EXPECT_TRUE(pool.Slot(1).StopRequested());
        ASSERT_TRUE(WaitUntil([&] { return pool.Slot(1).Finished(); }));
        EXPECT_EQ(pool.trace().bodiesEnded.load(), 1);
    }
}

TEST_F(ThreadPoolTest, AssignmentReplacesTheTargetsThreads) {
    TestObject source(2);
    ASSERT_EQ(source.Start(1, 1, 2), 0);

    auto targetTrace = std::make_shared<Trace>();
    TestObject target(2, targetTrace);
    ASSERT_EQ(target.Start(2, 42, 0), 0);
    ASSERT_EQ(target.Start(2, 43, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return targetTrace->bodiesStarted.load() == 2; }));

    target = source;
    // Both old bodies of the target have ended before the assignment returned.
    EXPECT_EQ(targetTrace->bodiesEnded.load(), 2);
    EXPECT_FALSE(target.Slot(0).Finished());
    EXPECT_EQ(target.Slot(0).Type(), 1);
    EXPECT_EQ(target.Slot(0).Param2(), 2);
    EXPECT_TRUE(target.Slot(1).Finished());
    const int before = target.refreshes.load();
    ASSERT_TRUE(WaitUntil([&] { return target.refreshes.load() > before; }));

    const auto& same = target;
    target = same;  // self-assignment keeps the running monitor
    EXPECT_FALSE(target.Slot(0).Finished());
}

TEST_F(ThreadPoolTest, PoolWithoutSlotsCopiesAndDestroys) {
    CIndexList list;
    list.items = {3, 1, 4};
    list.value1 = 7;
    list.refreshInterval = 30;
    EXPECT_EQ(list.SlotCount(), 0);
    EXPECT_EQ(list.Start(1, 0, 0), -1);
    EXPECT_TRUE(list.Stop(-1, true));
    EXPECT_TRUE(list.Refresh());

    CIndexList copy(list);
    EXPECT_EQ(copy.SlotCount(), 0);
    EXPECT_EQ(copy.items, list.items);
    EXPECT_EQ(copy.value1, 7);
    EXPECT_EQ(copy.refreshInterval.load(), 30);

    CIndexList assigned;
    assigned.items = {9};
    assigned = list;
    EXPECT_EQ(assigned.items, list.items);
}

TEST_F(ThreadPoolTest, StopDuringLongPauseEndsPromptly) {
    TestObject pool(1);
    pool.firstPause = 3600;  // after the first refresh the monitor pauses an hour
    ASSERT_EQ(pool.Start(1, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return pool.refreshes.load() >= 1; }));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pool.Stop(0, true));
    // Generous bound: the body looks for a stop at least every second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(pool.Slot(0).Finished());
    // A stop in the pause lets one last refresh run, never more.
    EXPECT_GE(pool.refreshes.load(), 1);
    EXPECT_LE(pool.refreshes.load(), 2);
}

TEST_F(ThreadPoolTest, ZeroIntervalRefreshesBackToBack) {
    TestObject pool(1);
    ASSERT_EQ(pool.Start(1, 0, 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return pool.refreshes.load() >= 50; }));
}

// Destroying an object waits for its thread, also when its stop was requested just before.
TEST_F(ThreadPoolTest, DestroyingWaitsForTheBody) {
    enum class Before { Nothing, RequestStop, StopWithoutWait };
    for (Before before : {Before::Nothing, Before::RequestStop, Before::StopWithoutWait}) {
        SCOPED_TRACE(static_cast<int>(before));
        auto trace = std::make_shared<Trace>();
        auto object = std::make_unique<TestObject>(1, trace);
        object->refreshDelay = 100ms;
        ASSERT_EQ(object->Start(1, 0, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return object->refreshes.load() >= 1; }));
        if (before == Before::RequestStop) {
            object->Slot(0).RequestStop();
        } else if (before == Before::StopWithoutWait) {
            EXPECT_TRUE(object->Stop(0, false));
        }
        object.reset();
        EXPECT_EQ(trace->bodiesEnded.load(), 1);
    }
}

// A bare pool (no derived destructor) still joins its slots; its bodies are the base ones.
TEST_F(ThreadPoolTest, BaseBodiesReturnAtOnce) {
    for (int32_t type = 1; type <= CThreadPool::kBodyCount; ++type) {
        SCOPED_TRACE(type);
        CThreadPool pool(1);
        ASSERT_EQ(pool.Start(type, 0, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return pool.Slot(0).Finished(); }));
    }
}

// A monitor that ends itself from inside its own thread: its refresh stops and lets go of its
// own slot, or its body frees the whole object.
class SelfEndingObject : public CThreadPool {
public:
    enum class End { CloseOwnSlot, FreeObject };

    SelfEndingObject(End end, std::unique_ptr<SelfEndingObject>* holder, std::shared_ptr<std::atomic<int>> ended)
        : CThreadPool(1), end_(end), holder_(holder), ended_(std::move(ended)) {}
    ~SelfEndingObject() override { StopThreads(); }

    void ThreadBody1(CThreadSlot& slot) override {
        if (end_ == End::CloseOwnSlot) {
            RunMonitor(slot, refreshInterval);
            ended_->fetch_add(1);
            return;
        }
        const std::shared_ptr<std::atomic<int>> ended = ended_;  // outlives this object
        holder_->reset();
        ended->fetch_add(1);
    }

    bool Refresh() override {
        refreshes++;
        static_cast<void>(Stop(0, true));  // waits for nothing: this is the slot's own thread
        Slot(0).CloseHandle();
        closedOwnThread.store(!Slot(0).HasThread());
        return true;
    }

    std::atomic<int32_t> refreshInterval{0};
    std::atomic<int> refreshes{0};
    std::atomic<bool> closedOwnThread{false};

private:
    const End end_;
    std::unique_ptr<SelfEndingObject>* const holder_;
    std::shared_ptr<std::atomic<int>> ended_;
};

TEST_F(ThreadPoolTest, MonitorClosingItsOwnSlotLeavesNothingToJoin) {
    auto ended = std::make_shared<std::atomic<int>>(0);
    {
        SelfEndingObject object(SelfEndingObject::End::CloseOwnSlot, nullptr, ended);
        ASSERT_EQ(object.Start(1, 0, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return ended->load() == 1 && object.Slot(0).Finished(); }));
        EXPECT_TRUE(object.closedOwnThread.load());
        EXPECT_FALSE(object.Slot(0).HasThread());
        EXPECT_EQ(object.refreshes.load(), 1);

        // The slot runs again and ends itself again; the destructor then joins nothing.
        ASSERT_EQ(object.Start(1, 0, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return ended->load() == 2 && object.Slot(0).Finished(); }));
        EXPECT_EQ(object.refreshes.load(), 2);
        EXPECT_FALSE(object.Slot(0).HasThread());
    }
    EXPECT_EQ(ended->load(), 2);
}

TEST_F(ThreadPoolTest, MonitorFreeingItsOwnObjectEndsCleanly) {
    auto ended = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<SelfEndingObject> holder;
    holder = std::make_unique<SelfEndingObject>(SelfEndingObject::End::FreeObject, &holder, ended);
    ASSERT_EQ(holder->Start(1, 0, 0), 0);
    // From here only the monitor touches the holder, until it has counted its end.
    ASSERT_TRUE(WaitUntil([&] { return ended->load() == 1; }));
    EXPECT_EQ(holder, nullptr);
}

// The refresh-and-swap hook: readers holding the read lock never see a half-done refresh.
struct Sample {
    int32_t generation = 0;
    std::vector<int32_t> values;
};

class SwappingObject : public CThreadPool {
public:
    SwappingObject() : CThreadPool(1) { sample.values.assign(64, 0); }
    ~SwappingObject() override { StopThreads(); }

    void ThreadBody1(CThreadSlot& slot) override { RunMonitor(slot, refreshInterval); }

    bool Refresh() override {
        const bool ok = !failNext.exchange(false);
        const bool result = RefreshAndSwap(sample, [&](Sample& s) {
            ++s.generation;
            // Cleared and refilled one by one, as a description read does.
            s.values.clear();
            for (int i = 0; i < 64; ++i) {
                s.values.push_back(s.generation);
                if (i % 16 == 0) {
                    std::this_thread::yield();
                }
            }
            return ok;
        });
        refreshes++;
        return result;
    }

    Sample sample;
    std::atomic<int32_t> refreshInterval{0};
    std::atomic<bool> failNext{false};
    std::atomic<int> refreshes{0};
};

TEST_F(ThreadPoolTest, RefreshAndSwapPublishesWholeRefreshes) {
    SwappingObject object;
    ASSERT_EQ(object.Start(1, 0, 0), 0);
    int reads = 0;
    int torn = 0;
    int32_t lastGeneration = 0;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while ((reads < 2000 || object.refreshes.load() < 200) && std::chrono::steady_clock::now() < until) {
        auto lock = object.ReadLock();
        const Sample& s = object.sample;
        bool whole = s.values.size() == 64;
        for (int32_t v : s.values) {
            whole = whole && v == s.generation;
        }
        torn += whole ? 0 : 1;
        EXPECT_GE(s.generation, lastGeneration);
        lastGeneration = s.generation;
        ++reads;
        lock.unlock();
        std::this_thread::yield();
    }
    EXPECT_GE(object.refreshes.load(), 200);
    EXPECT_EQ(torn, 0);
}

TEST_F(ThreadPoolTest, RefreshAndSwapPublishesAFailedReadAndReportsIt) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        SwappingObject object;
        object.failNext = fail;
        EXPECT_EQ(object.Refresh(), !fail);
        auto lock = object.ReadLock();
        EXPECT_EQ(object.sample.generation, 1);
        EXPECT_EQ(object.sample.values, std::vector<int32_t>(64, 1));
    }
}

}  // namespace
}  // namespace model
