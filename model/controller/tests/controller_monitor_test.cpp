// The controller's monitor: refreshes on their own thread while other threads read the
// description, and copies that start their own monitor. Also built under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "access/request_record.h"
#include "model/controller/controller.h"
#include "model/fixed_text.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using namespace std::chrono_literals;
// Bounds the wait for refreshes, so a monitor that never sends one fails the test instead of
// hanging it.
constexpr auto kDeadline = 20s;

class ControllerMonitorTest : public ScriptedFixture {
protected:
    // One read of the description sends this request once, so its count is the number of reads
    // begun. It covers every object using the transport, the source of a copy included.
    static size_t Refreshes() { return RequestsOf(Direct(ctrlaccess::REQ_DRIVER_VERSION)).size(); }

    // Reads the description under the lock until `refreshes` more refreshes were sent (or the
    // deadline passes); each read must see one whole description.
    static bool ReadWhileRefreshing(const CController& c, size_t refreshes) {
        // The goal is relative to the requests already sent: with 5 on record and 4 wanted, the
        // loop runs until 9.
        const size_t until = Refreshes() + refreshes;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (Refreshes() < until) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The guard lives for one pass, so it is released before the loop counts requests
            // again.
            auto lock = c.ReadLock();
            EXPECT_EQ(c.status, 0u);
            EXPECT_EQ(FixedTextView(c.firmwareText), "2.30.05-R01A");
            EXPECT_EQ(c.channelCount, 2);
            EXPECT_EQ(FixedTextView(c.channels[1].label), "SCSI-B");
        }
        return true;
    }
};

TEST_F(ControllerMonitorTest, RefreshesWhileReadersSeeWholeDescriptions) {
    InstallControllers({BuildController()});
    CController c(0, 0, HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    c.refreshSlot = c.Start(1, 0, 0);
    ASSERT_GE(c.refreshSlot, 0);

    // A second reader on a thread of its own.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            auto lock = c.ReadLock();
            EXPECT_EQ(c.typeCode, 0xFE);
        }
    });
    // EXPECT rather than ASSERT, because an early return here would destroy a joinable thread and
    // end the process. The reader also uses c by reference and must be joined while c exists.
    EXPECT_TRUE(ReadWhileRefreshing(c, 4)) << "the monitor refreshed";
    done.store(true);
    reader.join();
    EXPECT_TRUE(c.Stop(c.refreshSlot, true));
    EXPECT_TRUE(c.Slot(c.refreshSlot).Finished());
}

TEST_F(ControllerMonitorTest, ACopyRunsAMonitorOfItsOwn) {
    InstallControllers({BuildController()});
    CController source(0, 0, HostInfoBlock{});
    ASSERT_EQ(source.status, 0u);
    source.refreshInterval.store(0);
    const int32_t slot = source.Start(1, 0, 0);
    ASSERT_GE(slot, 0);
    {
        // The slot number is the same in source and copy, but it names a thread of the object it
        // is asked of.
        const CController copy(source);
        EXPECT_FALSE(copy.Slot(slot).Finished()) << "started for the copy";
        EXPECT_TRUE(ReadWhileRefreshing(copy, 4));
        CController assigned;
        assigned = copy;
        EXPECT_FALSE(assigned.Slot(slot).Finished());
        EXPECT_TRUE(ReadWhileRefreshing(assigned, 2));
    }  // both copies wait for their threads here
    EXPECT_FALSE(source.Slot(slot).Finished()) << "the source's monitor runs on";
    // With -1 in place of a slot number, the source's running slot is ended too, as the next line
    // checks.
    EXPECT_TRUE(source.Stop(-1, true));
    EXPECT_TRUE(source.Slot(slot).Finished());
}

TEST_F(ControllerMonitorTest, CopiesForTheirFieldsRunNoMonitorWhileTheScopeLasts) {
    InstallControllers({BuildController()});
    CController source(0, 0, HostInfoBlock{});
    ASSERT_EQ(source.status, 0u);
    source.refreshInterval.store(3600);
    const int32_t slot = source.Start(1, 0, 0);
    ASSERT_GE(slot, 0);
    {
        // The guard must be a named object: a temporary would be gone before the copies below. It
        // covers construction and assignment alike.
        const CThreadPool::FieldsOnlyCopies fieldsOnly;
        const CController copy(source);
        EXPECT_TRUE(copy.Slot(slot).Finished()) << "no monitor for a copy of the fields";
        EXPECT_EQ(FixedTextView(copy.firmwareText), "2.30.05-R01A");
        CController assigned;
        assigned = source;
        EXPECT_TRUE(assigned.Slot(slot).Finished());
    }
    // The source's slot is still running here, so this copy has a monitor to take over.
    const CController later(source);
    EXPECT_FALSE(later.Slot(slot).Finished()) << "past the scope a copy runs its monitor again";
    EXPECT_TRUE(source.Stop(-1, true));
}

}  // namespace
}  // namespace model::testing
