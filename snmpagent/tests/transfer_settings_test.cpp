// The object library's operations the agent adds: the synchronous rate list, the cache byte
// of the parameter input, and a monitor that cannot start.

#include <gtest/gtest.h>

#include <chrono>

#include "access/transport_table.h"
#include "agent_fixture.h"
#include "model/devices/device_sync_rate.h"
#include "model/host.h"
#include "simulator/sim_api.h"
#include "snmpagent/mib_statistics.h"

using namespace snmpagent;

namespace kestrin_testing {
namespace {

TEST(SyncRateIndex, RatesRoundToTheNearestHundredBeforeTheLookup) {
    const std::pair<uint32_t, int32_t> kCases[] = {
        {3600, 1},   {3649, 1},   {3650, 255},  {4000, 2}, {4950, 4},   {4949, 255}, {5000, 4},
        {80000, 14}, {80049, 14}, {80050, 255}, {0, 255},  {20000, 12}, {19950, 12}, {4294967295u, 255},
    };
    for (const auto& [rate, index] : kCases) EXPECT_EQ(model::SyncRateIndexOf(rate), index) << rate;
}

TEST(CacheFlagsToInput, TheReadEncodingBecomesTheInputEncoding) {
    struct Case {
        uint8_t flags, minor, input;
    };
    const Case kCases[] = {
        {0x28, 33, 0x14},  // read (bit 5) and write (bit 3) caches: 16 and 4
        {0x20, 33, 0x10}, {0x08, 33, 0x04},
        {0x00, 33, 0x00}, {0x01, 18, 0x15},  // below x.19 bit 0 stands for both caches
        {0x00, 18, 0x00}, {0x28, 18, 0x00},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(model::CacheFlagsToInput(c.flags, c.minor), c.input) << int{c.flags} << " at x." << int{c.minor};
    }
}

using MonitorStartTest = AgentTest;

TEST_F(MonitorStartTest, AMonitorThatCannotStartKeepsTheOldInterval) {
    StartOn("default");
    model::CController& c = agent_->mib.host->controllers.front();
    model::CDevice& d = c.devices.front();
    // The device's only slot is taken by a thread of its own: a monitor started directly, with no
    // interval set, refreshes until it is stopped (a body that returns at once would free the
    // slot before the interval is set).
    ASSERT_EQ(d.Start(1, 0, 0), 0);
    EXPECT_FALSE(d.SetRefreshInterval(5));
    EXPECT_EQ(d.refreshInterval.load(), 0);
    EXPECT_EQ(Value(Name("7.1.15.1.1.1.1")).intValue, 0);
    EXPECT_FALSE(d.SetRefreshInterval(-1));
    EXPECT_EQ(d.refreshInterval.load(), 0);
    ASSERT_TRUE(d.Stop(0, true));
    EXPECT_TRUE(d.SetRefreshInterval(5));
    EXPECT_FALSE(d.Slot(0).Finished());
    EXPECT_TRUE(d.SetRefreshInterval(0));
    EXPECT_TRUE(d.Slot(0).Finished());
}

}  // namespace
}  // namespace kestrin_testing

namespace kestrin_testing {
namespace {

// Products are taken in 64 bits and a Gauge32 stops at its maximum instead of wrapping.
TEST(MibStatistics, RatesAndPercentagesNeitherOverflowNorDivideByZero) {
    struct RateCase {
        uint32_t current, previous;
        uint64_t delta;
        uint32_t rate;
    };
    const RateCase kRates[] = {
        {11000000, 1000000, 500, 50},                // 10 s (stamps in microseconds): 50 a second
        {1000999, 1000000, 500, 0},                  // less than a unit has passed
        {1000000, 1000000, 500, 0},                  // no time at all
        {1001000, 1000000, 0xFFFFFFFF, 0xFFFFFFFF},  // 2^32 x 1000 in one unit: kept at the maximum
        {500000, 0xFFFFFFFF - 499999, 1000, 1000},   // the stamp wrapped: 1,000,000 ticks later
    };
    for (const RateCase& c : kRates) {
        EXPECT_EQ(StatisticsRate(c.current, c.previous, c.delta), c.rate) << c.current << " " << c.previous;
    }
    EXPECT_EQ(Percentage(0, 0), 100u);
    EXPECT_EQ(Percentage(1, 4), 25u);
    EXPECT_EQ(Percentage(225, 300), 75u);
    // More hits than accesses (counters that started again since the earlier block): a share
    // is at most all of them.
    EXPECT_EQ(Percentage(0xFFFFFFFF, 1), 100u);
    EXPECT_EQ(Percentage(301, 300), 100u);
    EXPECT_EQ(Percentage(0x7FFFFFFF, 0x7FFFFFFF), 100u);
    EXPECT_EQ(ClampGauge(uint64_t{1} << 40), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kestrin_testing

namespace kestrin_testing {
namespace {

using DeviceSetterTest = AgentTest;

// Each of the four setters changes its own setting and leaves the synchronous rate the
// disk was set to.
TEST_F(DeviceSetterTest, EachSetterKeepsTheTransferRate) {
    struct Case {
        const char* column;
        int32_t value;
        const char* transfer;  // level, sync, disconnect, tagged queues, caches afterwards
    };
    const Case kCases[] = {
        {"7.1.18.1.1.1.1", 0, "1101000128"},  // disconnect off
        {"7.1.19.1.1.1.1", 2, "0101010128"},  // SCSI-II
        {"7.1.20.1.1.1.1", 0, "1101010100"},  // caches off
        {"7.1.21.1.1.1.1", 0, "1101010028"},  // tagged queues off
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.column);
        std::string text = SampleMachine("default");
        SetMachineValue(text, "device 0 0 0", "sync_rate", "80000");
        StartOnText(text);
        ASSERT_EQ(MachineValue(*sim::DumpMachine(), "device 0 0 0", "transfer"), "1101010128");
        ASSERT_EQ(Set(Name(c.column), CMibValue(c.value)).status, SNMP_ERRORSTATUS_NOERROR);
        const std::string machine = *sim::DumpMachine();
        EXPECT_EQ(MachineValue(machine, "device 0 0 0", "transfer"), c.transfer);
        EXPECT_EQ(MachineValue(machine, "device 0 0 0", "sync_rate"), "80000");
        EXPECT_EQ(Value(Name("7.1.17.1.1.1.1")).intValue, 14);  // 80000 kB/s
        agent_.reset();
        ctrlaccess::ResetTransportTable();
    }
}

}  // namespace
}  // namespace kestrin_testing
