// A SET changes all of its bindings or none: a binding refused in the check writes nothing,
// and a write the firmware refuses in the do pass takes back the bindings written before it.

#include <gtest/gtest.h>

#include <string>

#include "agent_fixture.h"
#include "simulator/sim_api.h"

using namespace snmpagent;

namespace kestrin_testing {
namespace {

constexpr uint32_t kWriteArrayName = 0x10000013;
constexpr uint16_t kFirmwareRefusal = 6;

using SetAllOrNoneTest = AgentTest;

struct Change {
    const char* name;
    CMibValue value;
    uint32_t subOpcode = 0;  // the write it sends when it succeeds, and how many times
    uint32_t writes = 0;
};

// A binding that fails: in the check (status), or in the do pass by a firmware refusal of
// its write (sub-opcode).
struct Failing {
    const char* what;
    Change change;
    int32_t status;
    uint32_t refusedSubOpcode;  // 0: refused in the check
};

TEST_F(SetAllOrNoneTest, AGoodAndABadBindingInEitherOrderLeaveTheMachineAsItWas) {
    std::string text = SampleMachine("default");
    SetMachineValue(text, "device 0 0 0", "sync_rate", "80000");
    StartOnText(text);
    const Change kGood[] = {
        {"8.0", CMibValue(33)},
        {"3.1.2.1.1", CMibValue("PARTIAL"), kWriteHostDriveList, 1},
        {"7.1.18.1.1.1.1", CMibValue(0), kWriteDeviceParameters, 1},   // disconnect off
        {"7.1.17.1.1.1.1", CMibValue(12), kWriteDeviceParameters, 1},  // 20000 kB/s
        {"1.1.15.1", CMibValue(0)},                                    // cache off
        {"6.1.16.1.2", CMibValue(5)},                                  // a refresh interval
    };
    const Failing kBad[] = {
        {"unlisted rate", {"7.1.17.1.1.2.1", CMibValue(15)}, SNMP_ERRORSTATUS_BADVALUE, 0},
        {"read-only", {"1.1.2.1", CMibValue("X")}, SNMP_ERRORSTATUS_READONLY, 0},
        {"name write refused", {"4.1.2.1.2", CMibValue("NEWNAME")}, SNMP_ERRORSTATUS_COMMITFAILED, kWriteArrayName},
        {"host drive list refused",
         {"3.1.2.1.3", CMibValue("OTHER")},
         SNMP_ERRORSTATUS_COMMITFAILED,
         kWriteHostDriveList},
        {"device write refused",
         {"7.1.21.1.1.2.1", CMibValue(0)},
         SNMP_ERRORSTATUS_COMMITFAILED,
         kWriteDeviceParameters},
    };
    // What the bindings write, as the machine keeps it.
    auto written = [] {
        const std::string m = *sim::DumpMachine();
        std::string out;
        const std::pair<const char*, const char*> kFields[] = {
            {"controller 0", "cache_on"}, {"controller 0", "delayed_write"},
            {"device 0 0 0", "transfer"}, {"device 0 0 0", "sync_rate"},
            {"device 0 0 1", "transfer"}, {"device 0 0 1", "sync_rate"},
            {"host 0 0", "name"},         {"host 0 2", "name"},
            {"array 0 1", "name"},
        };
        for (const auto& [section, key] : kFields)
            out += std::string(section) + " " + key + " = " + MachineValue(m, section, key) + "\n";
        return out;
    };
    const std::string before = written();
    const int32_t pollBefore = Value(Name("8.0")).intValue;
    const std::string nameBefore = Value(Name("3.1.2.1.1")).string;
    for (const Change& good : kGood) {
        for (const Failing& bad : kBad) {
            for (const bool badFirst : {false, true}) {
                SCOPED_TRACE(std::string(good.name) + " with " + bad.what +
                             (badFirst ? ", bad first" : ", good first"));
                if (bad.refusedSubOpcode != 0) {
                    // The good binding's own device writes pass; the bad binding's write is refused.
                    const uint32_t skip = !badFirst && bad.refusedSubOpcode == good.subOpcode ? good.writes : 0;
                    ASSERT_TRUE(sim::SetFirmwareStatusAfter(skip, bad.refusedSubOpcode, kFirmwareRefusal, 0, 1));
                }
                std::vector<Binding> bindings = {{Name(good.name), good.value},
                                                 {Name(bad.change.name), bad.change.value}};
                if (badFirst) std::swap(bindings[0], bindings[1]);
                const Reply r = Query(SNMP_PDU_SET, bindings);
                EXPECT_EQ(r.status, bad.status);
                EXPECT_EQ(r.index, badFirst ? 1 : 2);
                EXPECT_EQ(Value(Name("8.0")).intValue, pollBefore);
                EXPECT_EQ(Value(Name("3.1.2.1.1")).string, nameBefore);
                EXPECT_EQ(Value(Name("6.1.16.1.2")).intValue, 0);
                EXPECT_EQ(written(), before);
                ASSERT_TRUE(sim::ClearFaults());
            }
        }
    }
}

// The request of the report: a pollInterval, a name and an unlisted rate.
TEST_F(SetAllOrNoneTest, AnUnlistedRateIsRefusedInTheCheckWithItsIndex) {
    StartOn("default");
    const Reply r = Query(SNMP_PDU_SET, {{Name("8.0"), CMibValue(33)},
                                         {Name("3.1.2.1.1"), CMibValue("PARTIAL")},
                                         {Name("7.1.17.1.1.1.1"), CMibValue(15)}});
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_BADVALUE);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(Value(Name("8.0")).intValue, 10);
    EXPECT_EQ(Value(Name("3.1.2.1.1")).string, "HD0");
}

}  // namespace
}  // namespace kestrin_testing
