// A rescan on one thread while another reads the drive lists under the controller's read
// lock: every read sees one whole scan (or, after a failed one, none), never a half-built
// array. Built once more under ThreadSanitizer, which reports any access the lock misses.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 30s;
constexpr int kRescans = 13;  // the last one succeeds
constexpr uint32_t kDriveCount = 0x1;

class RescanSimTest : public ::testing::Test {
protected:
    void TearDown() override { ctrlaccess::ResetTransportTable(); }
    platform::machine::ScopedMachineRoot root_;
};

// What one read under the lock saw.
enum class Seen { Whole, Empty, Torn };

Seen Look(const CController& c) {
    auto lock = c.ReadLock();
    if (c.logicalDrives.empty() && c.hostDrives.empty() && c.mirrorDrives.empty() && c.arrayDrives.empty() &&
        c.builders.empty() && c.devices.empty())
        return Seen::Empty;
    if (c.devices.size() != 11 || c.logicalDrives.size() != 9 || c.mirrorDrives.size() != 1 ||
        c.arrayDrives.size() != 1 || c.hostDrives.size() != 5 || c.builders.size() != 245)
        return Seen::Torn;
    // The links point into the arrays the reader sees.
    for (const CHostDrive& h : c.hostDrives) {
        if (h.controller != &c) return Seen::Torn;
        if (h.logicalIndex >= static_cast<int32_t>(c.logicalDrives.size())) return Seen::Torn;
    }
    for (const CLogicalDrive& l : c.logicalDrives) {
        for (int32_t m : l.members)
            if (m < 0 || static_cast<size_t>(m) >= c.devices.size()) return Seen::Torn;
        for (int32_t h : l.hostDriveIndices)
            if (h < 0 || static_cast<size_t>(h) >= c.hostDrives.size()) return Seen::Torn;
    }
    return Seen::Whole;
}

TEST_F(RescanSimTest, ReadersSeeWholeScansWhileAnotherThreadRescans) {
    std::string error;
    ASSERT_TRUE(sim::SeedSample("scanfixture", &error)) << error;
    ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
    CController c(0, 0, HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    ASSERT_TRUE(c.Rescan());
    ASSERT_EQ(Look(c), Seen::Whole);

    std::atomic<bool> done{false};
    std::atomic<int> failedScans{0};
    std::thread scanner([&] {
        for (int i = 0; i < kRescans; ++i) {
            // Every third scan fails at the drive count: it must publish empty arrays.
            if (i % 3 == 2) sim::SetNextFirmwareStatus(kDriveCount, 0xFFFD, kDriveCount, 1, 0);
            if (!c.Rescan()) failedScans.fetch_add(1);
        }
        done.store(true);
    });

    int whole = 0, empty = 0, torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        switch (Look(c)) {
            case Seen::Whole: ++whole; break;
            case Seen::Empty: ++empty; break;
            case Seen::Torn: ++torn; break;
        }
    }
    scanner.join();
    EXPECT_TRUE(done.load()) << "the rescans did not end in time";
    EXPECT_EQ(torn, 0) << "whole " << whole << " empty " << empty;
    EXPECT_EQ(failedScans.load(), kRescans / 3);
    // The last scan succeeded: the controller holds a whole configuration again.
    EXPECT_EQ(Look(c), Seen::Whole);
    EXPECT_EQ(c.status, 0u);
}

}  // namespace
}  // namespace model::testing
