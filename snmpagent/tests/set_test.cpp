// SET requests: the checks that refuse a binding before anything is written, the setters
// behind the writable columns, and the setter failures that end a request.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "agent_fixture.h"
#include "model/host.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/sim_api.h"

using namespace snmpagent;

namespace kestrin_testing {
namespace {

using namespace std::chrono_literals;

model::CController& FirstController(CSnmpAgent& agent) { return agent.mib.host->controllers.front(); }

// The firmware requests of the journal with this sub-opcode.
size_t JournalCount(uint32_t subOpcode) {
    size_t n = 0;
    const auto journal = sim::ReadJournal();
    if (!journal) return 0;
    for (const sim::JournalEntry& e : *journal)
        if (e.kind == sim::EntryKind::Control && e.subOpcode == subOpcode) ++n;
    return n;
}

using SetTest = AgentTest;

struct RefusedSet {
    const char* name;
    CMibValue value;
    int32_t status;
};

TEST_F(SetTest, ABindingThatFailsItsCheckIsRefusedAndNothingIsWritten) {
    StartOn("default");
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, 16)).has_value());
    const std::string longName(17, 'N');
    const RefusedSet kCases[] = {
        {"8.0", CMibValue(-1), SNMP_ERRORSTATUS_BADVALUE},
        {"8.0", CMibValue(INT32_MIN), SNMP_ERRORSTATUS_BADVALUE},
        {"8.0", CMibValue("5"), SNMP_ERRORSTATUS_WRONGTYPE},
        {"8.0", CMibValue(CMibValue::Gauge32, 5), SNMP_ERRORSTATUS_WRONGTYPE},
        {"1.1.13.1", CMibValue(-5), SNMP_ERRORSTATUS_BADVALUE},
        {"7.1.15.1.1.1.1", CMibValue(-1), SNMP_ERRORSTATUS_BADVALUE},
        {"1.1.15.1", CMibValue(3), SNMP_ERRORSTATUS_BADVALUE},
        {"3.1.2.1.1", CMibValue(""), SNMP_ERRORSTATUS_WRONGLENGTH},
        {"3.1.2.1.1", CMibValue(longName), SNMP_ERRORSTATUS_WRONGLENGTH},
        {"3.1.2.1.1", CMibValue(7), SNMP_ERRORSTATUS_WRONGTYPE},
        // Names the consoles refuse: a leading blank, and zero bytes, which end the name.
        {"3.1.2.1.1", CMibValue(" "), SNMP_ERRORSTATUS_BADVALUE},
        {"3.1.2.1.1", CMibValue(" HD"), SNMP_ERRORSTATUS_BADVALUE},
        {"3.1.2.1.1", CMibValue(std::string_view("\0ABC", 4)), SNMP_ERRORSTATUS_BADVALUE},
        {"3.1.2.1.1", CMibValue(std::string_view("AB\0C", 4)), SNMP_ERRORSTATUS_BADVALUE},
        {"4.1.2.1.2", CMibValue(" "), SNMP_ERRORSTATUS_BADVALUE},
        {"5.1.2.1.6", CMibValue(std::string_view("\0", 1)), SNMP_ERRORSTATUS_BADVALUE},
        // Bytes a DisplayString does not hold: control bytes, DEL, and above 0x7E.
        {"3.1.2.1.1", CMibValue("\nA"), SNMP_ERRORSTATUS_BADVALUE},
        {"3.1.2.1.1", CMibValue("A\tB"), SNMP_ERRORSTATUS_BADVALUE},
        {"4.1.2.1.2", CMibValue("A\x7F"), SNMP_ERRORSTATUS_BADVALUE},
        {"6.1.2.1.2", CMibValue("\xFF"), SNMP_ERRORSTATUS_BADVALUE},
        {"6.1.2.1.2", CMibValue(" LD"), SNMP_ERRORSTATUS_BADVALUE},
        {"7.1.17.1.1.1.1", CMibValue(16), SNMP_ERRORSTATUS_BADVALUE},
        {"1.1.21.1", CMibValue(0), SNMP_ERRORSTATUS_WRONGTYPE},  // a Counter32 column
        {"1.1.2.1", CMibValue("NEW"), SNMP_ERRORSTATUS_READONLY},
        {"1.1.1.1", CMibValue(2), SNMP_ERRORSTATUS_READONLY},
        {"7.1.1.1.1.1.1", CMibValue("abc"), SNMP_ERRORSTATUS_READONLY},
        {"9.1.1.1", CMibValue(1), SNMP_ERRORSTATUS_READONLY},
        {"1.1.2.5", CMibValue("NEW"), SNMP_ERRORSTATUS_NOSUCHNAME},
    };
    ASSERT_TRUE(sim::ClearJournal());
    for (const RefusedSet& c : kCases) {
        // The refused binding comes second: the first, valid one is not written either.
        const Reply r = Query(SNMP_PDU_SET, {{Name("8.0"), CMibValue(7)}, {Name(c.name), c.value}});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.index, 2) << c.name;
    }
    EXPECT_EQ(Value(Name("8.0")).intValue, 10);
    EXPECT_EQ(Value(Name("3.1.2.1.1")).string, "HD0");
    EXPECT_EQ(JournalCount(kWriteHostDriveList), 0u);
}

TEST_F(SetTest, ThePollIntervalAndANameReadBackAndANameKeepsEightCharacters) {
    StartOn("default");
    Reply r = Set(Name("8.0"), CMibValue(5));
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(Value(Name("8.0")).intValue, 5);
    EXPECT_EQ(agent_->mib.pollInterval.load(), 5);

    r = Set(Name("3.1.2.1.1"), CMibValue("ABCDEFGHIJ"));
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
    // The rename rescanned: the table shows the name the controller keeps.
    EXPECT_EQ(Value(Name("3.1.2.1.1")).string, "ABCDEFGH");
    EXPECT_EQ(MachineValue(*sim::DumpMachine(), "host 0 0", "name"), "\"ABCDEFGH\"");
}

TEST_F(SetTest, ARefusedChangeEndsTheRequestWithCommitFailedAtItsBinding) {
    StartOn("default");
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kWriteHostDriveList, 6, 0, 1));
    Reply r = Set(Name("3.1.2.1.1"), CMibValue("NEW"));
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_COMMITFAILED);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(Value(Name("3.1.2.1.1")).string, "HD0");

    // The bindings before the refused one get their earlier values back, the ones after it
    // are not written.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kWriteHostDriveList, 6, 0, 1));
    r = Query(SNMP_PDU_SET,
              {{Name("8.0"), CMibValue(3)}, {Name("3.1.2.1.1"), CMibValue("NEW")}, {Name("1.1.14.1"), CMibValue(1)}});
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_COMMITFAILED);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(Value(Name("8.0")).intValue, 10);
    EXPECT_EQ(Value(Name("1.1.14.1")).intValue, 0);
}

TEST_F(SetTest, AStatisticsResetMakesItsCounterReadZero) {
    StartOn("default");
    ASSERT_TRUE(sim::SetVirtualClock(1000000));
    model::CController& c = FirstController(*agent_);
    ASSERT_TRUE(c.RefreshStatus(true));
    ASSERT_TRUE(sim::AdvanceClock(100));
    ASSERT_TRUE(c.RefreshStatus(false));
    uint32_t sum = 0;
    for (const char* n : {"1.1.21.1", "1.1.22.1", "1.1.23.1"}) sum += Value(Name(n)).uintValue;
    ASSERT_GT(sum, 0u) << "the counters did not move";
    for (const char* n : {"1.1.21.1", "1.1.22.1", "1.1.23.1"}) {
        const Reply r = Set(Name(n), CMibValue(CMibValue::Counter32, 12345));
        EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR) << n;
        const CMibValue v = Value(Name(n));
        EXPECT_EQ(v.type, CMibValue::Counter32);
        EXPECT_EQ(v.uintValue, 0u) << n;
    }
    // The percentages since the baseline: nothing since the reset.
    for (const char* n : {"1.1.19.1", "1.1.20.1"}) {
        EXPECT_EQ(Set(Name(n), CMibValue(CMibValue::Gauge32, 0)).status, SNMP_ERRORSTATUS_NOERROR);
        EXPECT_EQ(Value(Name(n)).uintValue, 100u) << n;
    }
}

TEST_F(SetTest, EveryResetOfOneSetResetsItsCounter) {
    StartOn("default");
    ASSERT_TRUE(sim::SetVirtualClock(1000000));
    model::CController& c = FirstController(*agent_);
    ASSERT_TRUE(c.RefreshStatus(true));
    ASSERT_TRUE(sim::AdvanceClock(100));
    ASSERT_TRUE(c.RefreshStatus(false));
    const char* const kCounters[] = {"1.1.21.1", "1.1.22.1", "1.1.23.1"};
    for (const char* n : kCounters) ASSERT_GT(Value(Name(n)).uintValue, 0u) << n << ": the counter did not move";
    std::vector<Binding> resets;
    for (const char* n : kCounters) resets.push_back({Name(n), CMibValue(CMibValue::Counter32, 0)});
    ASSERT_EQ(Query(SNMP_PDU_SET, resets).status, SNMP_ERRORSTATUS_NOERROR);
    // The clock stands: a reading after the resets counts nothing since them.
    ASSERT_TRUE(c.RefreshStatus(false));
    for (const char* n : kCounters) EXPECT_EQ(Value(Name(n)).uintValue, 0u) << n;
}

TEST_F(SetTest, TheSyncRateIndexReadsTheListedRatesAndRefusesAnUnlistedIndex) {
    std::string text = SampleMachine("default");
    SetMachineValue(text, "device 0 0 0", "sync_rate", "4950");
    SetMachineValue(text, "device 0 0 1", "sync_rate", "4949");
    SetMachineValue(text, "device 0 0 2", "transfer", "1100010128");  // synchronous transfer off
    SetMachineValue(text, "device 0 0 3", "sync_rate", "20000");
    StartOnText(text);
    EXPECT_EQ(Value(Name("7.1.17.1.1.1.1")).intValue, 4);   // 5000 after rounding
    EXPECT_EQ(Value(Name("7.1.17.1.1.2.1")).intValue, 15);  // 4900: not listed
    EXPECT_EQ(Value(Name("7.1.17.1.1.3.1")).intValue, 0);
    EXPECT_EQ(Value(Name("7.1.17.1.1.4.1")).intValue, 12);  // 20000

    ASSERT_TRUE(sim::ClearJournal());
    // The library can never write the unlisted index: the check refuses it.
    const Reply r = Set(Name("7.1.17.1.1.4.1"), CMibValue(15));
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_BADVALUE);
    EXPECT_EQ(JournalCount(kWriteDeviceParameters), 0u);

    EXPECT_EQ(Set(Name("7.1.17.1.1.4.1"), CMibValue(4)).status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(JournalCount(kWriteDeviceParameters), 1u);
    EXPECT_EQ(Value(Name("7.1.17.1.1.4.1")).intValue, 4);
}

TEST_F(SetTest, TheDisconnectColumnChangesOnlyTheDisconnectSetting) {
    StartOn("default");
    EXPECT_EQ(MachineValue(*sim::DumpMachine(), "device 0 0 0", "transfer"), "1101010128");
    EXPECT_EQ(Value(Name("7.1.18.1.1.1.1")).intValue, 1);
    ASSERT_EQ(Set(Name("7.1.18.1.1.1.1"), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(Value(Name("7.1.18.1.1.1.1")).intValue, 0);
    // SCSI level, synchronous transfer, disconnect, tagged queues, caches.
    EXPECT_EQ(MachineValue(*sim::DumpMachine(), "device 0 0 0", "transfer"), "1101000128");
}

// The refresh monitors of the controller: a first nonzero interval starts one, a change
// between nonzero values none, 0 stops it; 0 on a monitor that never ran leaves the other.
TEST_F(SetTest, IntervalColumnsStartAndStopTheMonitors) {
    StartOn("default");
    model::CController& c = FirstController(*agent_);
    auto running = [&](int32_t slot) { return slot >= 0 && !c.Slot(slot).Finished(); };

    ASSERT_EQ(Set(Name("1.1.13.1"), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR);
    const int32_t slot = c.refreshSlot;
    ASSERT_TRUE(running(slot));
    EXPECT_EQ(c.statusSlot, -1);
    // Its reads come through the driver, one refresh a second.
    ASSERT_TRUE(sim::ClearJournal());
    bool read = false;
    for (int i = 0; i < 100 && !read; ++i) {
        std::this_thread::sleep_for(50ms);
        read = !sim::ReadJournal()->empty();
    }
    EXPECT_TRUE(read) << "the monitor made no request";

    ASSERT_EQ(Set(Name("1.1.13.1"), CMibValue(2)).status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(c.refreshSlot, slot);
    EXPECT_TRUE(running(slot));
    EXPECT_TRUE(c.Slot(1 - slot).Finished());
    EXPECT_EQ(Value(Name("1.1.13.1")).intValue, 2);

    ASSERT_EQ(Set(Name("1.1.14.1"), CMibValue(5)).status, SNMP_ERRORSTATUS_NOERROR);
    const int32_t statusSlot = c.statusSlot;
    ASSERT_TRUE(running(statusSlot));

    ASSERT_EQ(Set(Name("1.1.13.1"), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_TRUE(c.Slot(slot).Finished());
    EXPECT_EQ(c.refreshSlot, -1);
    EXPECT_TRUE(running(statusSlot));
    // 0 again: no monitor of this kind runs, and the other one goes on.
    ASSERT_EQ(Set(Name("1.1.13.1"), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_TRUE(running(statusSlot));

    ASSERT_EQ(Set(Name("1.1.14.1"), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_TRUE(c.Slot(statusSlot).Finished());
}

TEST_F(SetTest, DriveAndDeviceIntervalsRunTheirObjectsMonitor) {
    StartOn("default");
    model::CController& c = FirstController(*agent_);
    struct Column {
        const char* name;
        model::CThreadPool* object;
    };
    const Column kColumns[] = {
        {"3.1.13.1.1", &c.hostDrives[static_cast<size_t>(c.FindHostDrive(0))]},
        {"4.1.13.1.2", &c.arrayDrives[static_cast<size_t>(c.FindArrayDrive(1))]},
        {"5.1.16.1.6", &c.mirrorDrives[static_cast<size_t>(c.FindMirrorDrive(5))]},
        {"6.1.16.1.2", &c.logicalDrives[static_cast<size_t>(c.FindLogicalDrive(1))]},
        {"7.1.15.1.1.1.1", &c.devices[static_cast<size_t>(c.FindDevice(0, 0, 0))]},
    };
    for (const Column& col : kColumns) {
        ASSERT_EQ(Set(Name(col.name), CMibValue(30)).status, SNMP_ERRORSTATUS_NOERROR) << col.name;
        EXPECT_FALSE(col.object->Slot(0).Finished()) << col.name;
        EXPECT_EQ(Value(Name(col.name)).intValue, 30) << col.name;
        ASSERT_EQ(Set(Name(col.name), CMibValue(60)).status, SNMP_ERRORSTATUS_NOERROR) << col.name;
        EXPECT_FALSE(col.object->Slot(0).Finished()) << col.name;
        // A stop in the middle of a long pause returns once the monitor has ended.
        ASSERT_EQ(Set(Name(col.name), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR) << col.name;
        EXPECT_TRUE(col.object->Slot(0).Finished()) << col.name;
    }
}

}  // namespace
}  // namespace kestrin_testing

namespace kestrin_testing {
namespace {

// Rates are per second over the interval between the last two statistics readings: with the
// machine clock moved by exactly 10 seconds, a tenth of each counter's growth.
TEST_F(SetTest, RateColumnsArePerSecondOverTheLastReadingInterval) {
    StartOn("default");
    ASSERT_TRUE(sim::SetVirtualClock(1000000));
    model::CController& c = FirstController(*agent_);
    ASSERT_TRUE(c.RefreshStatus(true));
    ASSERT_TRUE(sim::AdvanceClock(10));
    ASSERT_TRUE(c.RefreshStatus(false));
    const model::CHostDrive& h = c.hostDrives[static_cast<size_t>(c.FindHostDrive(0))];
    const model::CDevice& d = c.devices[static_cast<size_t>(c.FindDevice(0, 0, 0))];
    // Columns in the kind order 0, 2, 1, 3: requests read, requests written, blocks read and
    // written (halved: kilobytes); drive words 3 to 6, device words 4 to 7.
    const struct {
        const char* name;
        uint32_t growth;
    } kRates[] = {
        {"3.1.16.1.1", h.stats[3] - h.prevStats[3]},           {"3.1.17.1.1", h.stats[4] - h.prevStats[4]},
        {"3.1.18.1.1", (h.stats[5] - h.prevStats[5]) / 2},     {"3.1.19.1.1", (h.stats[6] - h.prevStats[6]) / 2},
        {"7.1.25.1.1.1.1", d.stats[4] - d.prevStats[4]},       {"7.1.26.1.1.1.1", d.stats[5] - d.prevStats[5]},
        {"7.1.27.1.1.1.1", (d.stats[6] - d.prevStats[6]) / 2}, {"7.1.28.1.1.1.1", (d.stats[7] - d.prevStats[7]) / 2},
    };
    uint32_t moved = 0;
    for (const auto& r : kRates) {
        const CMibValue v = Value(Name(r.name));
        EXPECT_EQ(v.type, CMibValue::Gauge32) << r.name;
        EXPECT_EQ(v.uintValue, r.growth / 10) << r.name;
        moved += r.growth;
    }
    EXPECT_GT(moved, 0u) << "no counter moved in 10 seconds";
}

}  // namespace
}  // namespace kestrin_testing

namespace kestrin_testing {
namespace {

// A name SET rescans and rebuilds every drive and device object: each keeps its interval
// and its monitor.
TEST_F(SetTest, RefreshIntervalsAndTheirMonitorsSurviveARescan) {
    StartOn("default");
    model::CController& c = FirstController(*agent_);
    struct Column {
        const char* name;
        std::function<model::CThreadPool*()> object;  // looked up afresh after the rescan
    };
    auto at = [](auto& array, int32_t index) -> model::CThreadPool* {
        return index < 0 ? nullptr : &array[static_cast<size_t>(index)];
    };
    const Column kColumns[] = {
        {"3.1.13.1.1", [&] { return at(c.hostDrives, c.FindHostDrive(0)); }},
        {"4.1.13.1.2", [&] { return at(c.arrayDrives, c.FindArrayDrive(1)); }},
        {"5.1.16.1.6", [&] { return at(c.mirrorDrives, c.FindMirrorDrive(5)); }},
        {"6.1.16.1.2", [&] { return at(c.logicalDrives, c.FindLogicalDrive(1)); }},
        {"7.1.15.1.1.1.1", [&] { return at(c.devices, c.FindDevice(0, 0, 0)); }},
    };
    for (const Column& col : kColumns) ASSERT_EQ(Set(Name(col.name), CMibValue(5)).status, SNMP_ERRORSTATUS_NOERROR);
    const model::CThreadPool* before = kColumns[0].object();
    ASSERT_EQ(Set(Name("3.1.2.1.1"), CMibValue("RENAMED")).status, SNMP_ERRORSTATUS_NOERROR);
    ASSERT_NE(kColumns[0].object(), before) << "the name SET did not rebuild the drives";
    for (const Column& col : kColumns) {
        EXPECT_EQ(Value(Name(col.name)).intValue, 5) << col.name;
        model::CThreadPool* object = col.object();
        ASSERT_NE(object, nullptr) << col.name;
        EXPECT_FALSE(object->Slot(0).Finished()) << col.name << ": its monitor stopped";
        ASSERT_EQ(Set(Name(col.name), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR);
        EXPECT_TRUE(object->Slot(0).Finished()) << col.name;
    }
}

// A rename rescans through a scratch copy of the controller, whose copies of the old drives
// only lend what carries over: they run no monitor of their own. Each monitored drive the
// rescan replaces ends with one last refresh, as every monitor stopped in its pause does.
TEST_F(SetTest, ARescanRunsNoMonitorOnTheCopiesOfTheOldDrives) {
    constexpr uint32_t kReadArrayDriveInfo = 0x10000012;
    StartOn("default");
    model::CController& c = FirstController(*agent_);
    auto renameCountingArrayReads = [&](const char* name) {
        EXPECT_TRUE(sim::ClearJournal());
        EXPECT_EQ(Set(Name("3.1.2.1.1"), CMibValue(name)).status, SNMP_ERRORSTATUS_NOERROR);
        return JournalCount(kReadArrayDriveInfo);
    };
    const size_t unmonitored = renameCountingArrayReads("FIRST");
    ASSERT_GT(unmonitored, 0u) << "the rescan reads the array";
    // An hour's pause: within this test the monitor refreshes only when it is stopped.
    ASSERT_EQ(Set(Name("4.1.13.1.2"), CMibValue(3600)).status, SNMP_ERRORSTATUS_NOERROR);
    size_t reads = renameCountingArrayReads("SECOND");
    // The stopped monitor's last refresh runs on its own thread: it may come just after the
    // SET's answer (a bounded wait). On a loaded machine the monitor's thread may not have
    // reached its pause when the rename stops it, and a monitor stopped before its pause ends
    // without that refresh: the count is then the unmonitored one. A copy running a monitor of
    // its own would add a refresh of its own when the scratch controller goes.
    for (int i = 0; i < 250 && reads < unmonitored + 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reads = JournalCount(kReadArrayDriveInfo);
    }
    EXPECT_GE(reads, unmonitored);
    EXPECT_LE(reads, unmonitored + 1);
    const int32_t array = c.FindArrayDrive(1);
    ASSERT_GE(array, 0);
    EXPECT_FALSE(c.arrayDrives[static_cast<size_t>(array)].Slot(0).Finished()) << "the new array's monitor runs";
    EXPECT_EQ(Value(Name("4.1.13.1.2")).intValue, 3600);
}

}  // namespace
}  // namespace kestrin_testing
