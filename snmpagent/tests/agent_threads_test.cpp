// The agent's threads together: walks and renames on two request threads, monitors of every
// kind at an interval of 1 second, and the poll thread handing traps to a service thread.
// Built once more under ThreadSanitizer, which reports any access that is not ordered.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "agent_fixture.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"

using namespace snmpagent;

extern "C" {
BOOL SnmpExtensionTrap(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*, SnmpVarBindList*);
void SnmpExtensionClose(void);
}

namespace kestrin_testing {
namespace {

struct Scenario {
    const char* what;
    std::vector<const char*> monitors;  // interval columns set to 1 second
    int renames;
};

class AgentThreadsTest : public AgentTest, public ::testing::WithParamInterface<Scenario> {};

// Three scenarios: the controller's monitors beside renames; the drive and device monitors
// beside walks, the controller's monitors and the poll thread; and all of it together with
// the array drive's monitor, whose drive the walks' progress column polls from the request
// thread while a rename's rescan points the drives and devices at the new arrays.
INSTANTIATE_TEST_SUITE_P(Scenarios, AgentThreadsTest,
                         ::testing::Values(Scenario{"controller monitors and renames", {"1.1.13.1", "1.1.14.1"}, 6},
                                           Scenario{"drive and device monitors",
                                                    {"1.1.13.1", "1.1.14.1", "3.1.13.1.2", "5.1.16.1.6", "6.1.16.1.3",
                                                     "7.1.15.1.1.1.1", "7.1.15.1.2.1.1"},
                                                    0},
                                           Scenario{"everything",
                                                    {"1.1.13.1", "1.1.14.1", "3.1.13.1.2", "4.1.13.1.2", "5.1.16.1.6",
                                                     "6.1.16.1.3", "7.1.15.1.1.1.1", "7.1.15.1.2.1.1"},
                                                    6}),
                         [](const ::testing::TestParamInfo<Scenario>& paramInfo) {
                             return std::string(paramInfo.index == 0   ? "ControllerMonitors"
                                                : paramInfo.index == 1 ? "DriveMonitors"
                                                                       : "Everything");
                         });

TEST_P(AgentThreadsTest, WalksRenamesMonitorsAndThePollThreadRunTogether) {
    const Scenario& scenario = GetParam();
    StartOn("default");
    ASSERT_EQ(Set(Name("8.0"), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR);
    for (const char* interval : scenario.monitors) {
        ASSERT_EQ(Set(Name(interval), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR) << interval;
    }
    ASSERT_TRUE(Init());

    std::atomic<bool> done{false};
    std::atomic<int> traps{0};
    std::thread service([&] {
        while (!done.load()) {
            if (SnmpWaitForEvent(trapEvent_, 100) != WAIT_OBJECT_0) continue;
            for (int call = 0; call < 2; ++call) {
                AsnObjectIdentifier enterprise{0, nullptr};
                SnmpVarBindList list{nullptr, 0};
                AsnInteger32 generic = 0, specific = 0;
                AsnTimeticks stamp = 0;
                if (SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &list)) ++traps;
                SnmpUtilOidFree(&enterprise);
                SnmpUtilVarBindListFree(&list);
            }
        }
    });
    std::thread events([&] {
        for (uint16_t i = 0; i < 20 && !done.load(); ++i) {
            sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, i));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::thread renames([&] {
        for (int i = 0; i < scenario.renames; ++i) {
            const Reply r = Set(Name("3.1.2.1.1"), CMibValue("NAME" + std::to_string(i)));
            EXPECT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
        }
    });
    for (int walk = 0; walk < 3; ++walk) EXPECT_GT(WalkAll().size(), 600u);
    renames.join();
    events.join();
    // The traps of the injected events arrive, bounded.
    for (int i = 0; i < 200 && traps.load() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done.store(true);
    service.join();
    EXPECT_GE(traps.load(), 20);
    if (scenario.renames > 0) {
        EXPECT_EQ(Value(Name("3.1.2.1.1")).string, "NAME" + std::to_string(scenario.renames - 1));
    }
    SnmpExtensionClose();
    agent_.reset();
}

}  // namespace
}  // namespace kestrin_testing
