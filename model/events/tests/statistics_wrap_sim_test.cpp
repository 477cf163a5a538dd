// Statistics readings across a wrap of the simulated controllers' clocks: the elapsed time
// the object library adds up is the time that passed, for every controller family.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

constexpr int64_t kSecondsApart = 10;
constexpr uint32_t kElapsedApart = kSecondsApart * 1000;  // microsecond ticks / 1000

template <class Series>
void ExpectElapsed(const Series& s, const char* what) {
    EXPECT_EQ(s.stats[1], kElapsedApart) << what;
}

TEST(StatisticsWrapSimTest, AReadingAcrossTheWrapCountsTheTimeThatPassed) {
    struct Case {
        int32_t controller;
        const char* what;
        int64_t before;  // a few seconds before the controller's stamps wrap
        // The older combined record places disks of target ids 0 to 7 only: the loop's
        // disks (ids 16 and up) of the Fibre Channel controller get no entry there.
        bool disksRead;
        bool withDrives;  // the sample configures drives on it
    };
    const Case cases[] = {
        {0, "type 6: wraps at 2^32 us", 4290, true, false},
        {1, "type 102: wraps at 2^32 us", 4290, true, true},
        {2, "type 253 at 66 MHz: wraps at 520.6 s", 516, true, true},
        {3, "type 253 at 100 MHz: wraps at 343.6 s", 339, true, true},
        {4, "type 254/0x61 at 100 MHz: wraps at 343.6 s", 339, true, true},
        {5, "type 254/0x62 at 133 MHz: wraps at 258.3 s", 254, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        platform::machine::ScopedMachineRoot root;
        std::string error;
        ASSERT_TRUE(sim::SeedSample("families", &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(k.before));
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
        auto c = std::make_unique<CController>(k.controller, 0, HostInfoBlock{});
        ASSERT_EQ(c->status, 0u) << std::hex << c->status;
        ASSERT_TRUE(c->ScanDevices());
        ASSERT_TRUE(c->ScanConfiguration());
        ASSERT_TRUE(c->RefreshStatus(true));

        ASSERT_TRUE(sim::AdvanceClock(kSecondsApart));
        ASSERT_TRUE(c->RefreshStatus(false));
        ASSERT_LT(c->stats.words[0], c->prevStats.words[0]) << "the stamp wrapped between the readings";
        EXPECT_EQ(c->stats.words[1], kElapsedApart);
        int disks = 0;
        for (const auto& d : c->devices) {
            if (!d.IsDisk() || !k.disksRead) continue;
            ExpectElapsed(d, "disk");
            ++disks;
        }
        EXPECT_TRUE(disks > 0 || !k.disksRead);
        EXPECT_EQ(c->hostDrives.empty(), !k.withDrives);
        EXPECT_EQ(c->logicalDrives.empty(), !k.withDrives);
        for (const auto& h : c->hostDrives) ExpectElapsed(h, "host drive");
        for (const auto& l : c->logicalDrives) ExpectElapsed(l, "logical drive");
        c.reset();
        ctrlaccess::ResetTransportTable();
    }
}

}  // namespace
}  // namespace model::testing
