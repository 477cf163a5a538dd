// Traps and the event history: the poll thread's hand-over through the two events, what each
// kind of controller event raises, and the agent's start and close.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>

#include "agent_fixture.h"
#include "machine_copies.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/sim_api.h"
#include "snmpagent/mib_names.h"

using namespace snmpagent;

extern "C" {
// With C linkage the linker does not compare parameter types, so these two declarations have to be
// kept equal to the agent's definitions by hand.
BOOL SnmpExtensionTrap(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*, SnmpVarBindList*);
void SnmpExtensionClose(void);
}

namespace kestrin_testing {
namespace {

using namespace std::chrono_literals;

// Owns a copy of one trap, so it stays valid after the agent's lists are freed. The -1 defaults
// are values no test here expects, so a field left unset cannot match.
struct TakenTrap {
    CMibOid enterprise;
    int32_t generic = -1;
    int32_t specific = -1;
    uint32_t stamp = 0;
    std::vector<Binding> bindings;
};

class TrapTest : public AgentTest {
protected:
    // Waits (bounded) for the trap event, then takes the trap as the service does: a first
    // call that hands it out and a second one that answers FALSE.
    std::optional<TakenTrap> NextTrap() {
        if (SnmpWaitForEvent(trapEvent_, 10000) != WAIT_OBJECT_0) return std::nullopt;
        TakenTrap t;
        AsnObjectIdentifier enterprise{0, nullptr};
        SnmpVarBindList list{nullptr, 0};
        AsnInteger32 generic = -1, specific = -1;
        AsnTimeticks stamp = 0;
        if (!SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &list)) return std::nullopt;
        t.enterprise.FromAsnOid(enterprise);
        t.generic = generic;
        t.specific = specific;
        t.stamp = stamp;
        for (UINT i = 0; i < list.len; ++i) {
            Binding b;
            b.first.FromAsnOid(list.list[i].name);
            b.second.FromAsnAny(list.list[i].value);
            t.bindings.push_back(b);
        }
        // After TRUE the name and the list belong to the caller. They may go only now, when the
        // loop above has copied each binding.
        SnmpUtilOidFree(&enterprise);
        SnmpUtilVarBindListFree(&list);
        // Fresh empty arguments, since the ones above are freed; the numbers may be overwritten
        // because t already holds them. The check is an EXPECT because ASSERT returns without a
        // value, which does not compile in a function returning an optional.
        AsnObjectIdentifier none{0, nullptr};
        SnmpVarBindList noList{nullptr, 0};
        EXPECT_FALSE(SnmpExtensionTrap(&none, &generic, &specific, &stamp, &noList));
        return t;
    }

    // The interval is written before Init, so that the poll thread starts with 1 and not with the
    // default of 10. uptimeMs goes to Init as the base of the time stamps.
    void StartPolling(std::string_view sample, uint32_t uptimeMs = 0) {
        StartOn(sample);
        ASSERT_EQ(Set(Name("8.0"), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR);
        ASSERT_TRUE(Init(uptimeMs));
    }
};

struct EventCase {
    const char* what;
    sim::EventBytes record;
    int32_t specific;
    bool bindings;
};

TEST_F(TrapTest, EachKindOfEventRaisesItsSpecificTrap) {
    StartPolling("default");
    // Own-text events map their second argument to 102 for 0, 101 for 1 and 100 for 2. Service 9
    // gets the same three numbers from its status, while the driver event and service 5 have their
    // own numbers and no bindings. The rows share one agent, and each trap is taken before the
    // next event goes in, so that a trap can be matched to its row.
    const EventCase kCases[] = {
        {"driver event", sim::DriverEvent(0, 3), 1, false},
        {"asynchronous event of service 5", sim::AsyncEvent(0, 5, 2), 2, false},
        {"own text, error", sim::OwnTextEvent(0, 0, 0, "Disk fault"), 102, true},
        {"own text, warning", sim::OwnTextEvent(0, 1, 3, "Fan slow"), 101, true},
        {"own text, information", sim::OwnTextEvent(0, 2, 4, "Started"), 100, true},
        {"service 9, status 16 (information)", sim::AsyncEvent(0, 9, 16), 100, true},
        {"service 9, status 8 (warning)", sim::AsyncEvent(0, 9, 8), 101, true},
        {"service 9, status 5 (error)", sim::AsyncEvent(0, 9, 5), 102, true},
    };
    for (const EventCase& c : kCases) {
        ASSERT_TRUE(sim::InjectEventWithAges(0, c.record).has_value()) << c.what;
        const std::optional<TakenTrap> t = NextTrap();
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->enterprise, MibObjectBase()) << c.what;
        EXPECT_EQ(t->generic, SNMP_GENERICTRAP_ENTERSPECIFIC) << c.what;
        EXPECT_EQ(t->specific, c.specific) << c.what;
        ASSERT_EQ(t->bindings.size(), c.bindings ? 4u : 0u) << c.what;
        if (!c.bindings) continue;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(t->bindings[i].first, Name("10." + std::to_string(i + 1)));
        EXPECT_EQ(t->bindings[0].second.intValue, 0) << c.what;  // the adapter
        EXPECT_EQ(t->bindings[1].second.type, CMibValue::Integer);
        // No time words: the event time is the time of the poll.
        EXPECT_NEAR(t->bindings[2].second.intValue, static_cast<double>(std::time(nullptr)), 5) << c.what;
        EXPECT_EQ(t->bindings[3].second.type, CMibValue::OctetString);
        EXPECT_FALSE(t->bindings[3].second.string.empty());
    }
}

TEST_F(TrapTest, AnOwnTextEventCarriesItsIndexAndText) {
    StartPolling("default");
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::OwnTextEvent(0, 0, 7, "Disk fault")).has_value());
    const std::optional<TakenTrap> t = NextTrap();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->bindings.size(), 4u);
    EXPECT_EQ(t->bindings[1].second.intValue, 7);
    EXPECT_EQ(t->bindings[3].second.string, "Adapter 0, Disk fault");
}

// Hundredths of a second since time zero, less the event's age.
TEST_F(TrapTest, TimeStampsCountHundredthsLessTheEventsAge) {
    constexpr uint32_t kUptimeMs = 1000000;
    StartPolling("default", kUptimeMs);
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::DriverEvent(0, 3)).has_value());
    std::optional<TakenTrap> t = NextTrap();
    ASSERT_TRUE(t);
    // 1000000 ms are 100000 hundredths. The stamp may lie up to 10 seconds, or 1000 hundredths,
    // above that, because time runs on while the test waits for the poll.
    EXPECT_GE(t->stamp, kUptimeMs / 10);
    EXPECT_LT(t->stamp, kUptimeMs / 10 + 1000);

    sim::EventBytes aged = sim::DriverEvent(0, 3);
    for (size_t at : {0u, 4u}) aged[at] = 5;  // both time words: 5 seconds ago
    ASSERT_TRUE(sim::InjectEventWithAges(0, aged).has_value());
    t = NextTrap();
    ASSERT_TRUE(t);
    // 5 seconds are 500 hundredths, so the stamp must lie from 99400 up to, but not including,
    // 100500. The extra 100 at the low end leaves one second of slack.
    EXPECT_GE(t->stamp, kUptimeMs / 10 - 500 - 100);
    EXPECT_LT(t->stamp, kUptimeMs / 10 - 500 + 1000);
}

TEST_F(TrapTest, QueuedEventsGiveOneTrapEachInControllerOrder) {
    StartOnText(RepeatFirstController(*sim::SampleText("default"), 2));
    // All three events are queued before Init starts the polling. Controller 1's event goes in
    // first and is still expected last: controllers are taken by number, and the events of one
    // controller in the order they arrived.
    ASSERT_TRUE(sim::InjectEventWithAges(1, sim::AsyncEvent(1, 9, 1)).has_value());
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, 2)).has_value());
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, 3)).has_value());
    ASSERT_EQ(Set(Name("8.0"), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR);
    ASSERT_TRUE(Init());
    const std::pair<int32_t, int32_t> kExpected[] = {{0, 2}, {0, 3}, {1, 1}};
    for (const auto& [adapter, index] : kExpected) {
        const std::optional<TakenTrap> t = NextTrap();
        ASSERT_TRUE(t);
        ASSERT_EQ(t->bindings.size(), 4u);
        EXPECT_EQ(t->bindings[0].second.intValue, adapter);
        EXPECT_EQ(t->bindings[1].second.intValue, index);
    }
}

TEST_F(TrapTest, APollIntervalOfZeroPollsNothingAndNothingIsPending) {
    StartOn("default");
    ASSERT_EQ(Set(Name("8.0"), CMibValue(0)).status, SNMP_ERRORSTATUS_NOERROR);
    // Queued before Init, so that the silence below is due to the interval and not to a lack of
    // events.
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::DriverEvent(0, 3)).has_value());
    ASSERT_TRUE(Init());
    EXPECT_EQ(SnmpWaitForEvent(trapEvent_, 1500), WAIT_TIMEOUT);
    AsnObjectIdentifier enterprise{0, nullptr};
    SnmpVarBindList list{nullptr, 0};
    AsnInteger32 generic = 0, specific = 0;
    AsnTimeticks stamp = 0;
    EXPECT_FALSE(SnmpExtensionTrap(&enterprise, &generic, &specific, &stamp, &list));
    EXPECT_EQ(list.len, 0u);
    // Polling again finds the event that waited.
    ASSERT_EQ(Set(Name("8.0"), CMibValue(1)).status, SNMP_ERRORSTATUS_NOERROR);
    // The write above takes effect on the running agent, without a second Init.
    const std::optional<TakenTrap> t = NextTrap();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->specific, 1);
}

TEST_F(TrapTest, CloseWithATrapPendingReturnsWithThePollThreadJoinedAndClosesOnce) {
    StartPolling("default");
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::DriverEvent(0, 3)).has_value());
    ASSERT_EQ(SnmpWaitForEvent(trapEvent_, 10000), WAIT_OBJECT_0);
    // The trap is never taken: the poll thread waits for it.
    auto closed = std::async(std::launch::async, [] { SnmpExtensionClose(); });
    ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
    // The poll thread has to end although nobody took its trap. The second close that follows must
    // then find nothing left to do.
    EXPECT_TRUE(agent_->Slot(0).Finished());
    SnmpExtensionClose();
    // The closed agent's handle must not be waited on again, so it is dropped before the next
    // start.
    trapEvent_ = nullptr;
    // A second start works on fresh events.
    ASSERT_TRUE(Init());
    EXPECT_FALSE(agent_->Slot(0).Finished());
}

TEST_F(TrapTest, InitRefusesOldFirmwareAndMachinesWithoutControllers) {
    for (const char* sample : {"scan_fw25", "none"}) {
        StartOn(sample);
        EXPECT_FALSE(Init()) << sample;
        // A refused start hands out no event and leaves no poll thread running.
        EXPECT_EQ(trapEvent_, nullptr) << sample;
        EXPECT_TRUE(agent_->Slot(0).Finished()) << sample;
        agent_.reset();
    }
}

TEST_F(TrapTest, TheHistoryKeepsTheNewestOfItsEventsOnly) {
    StartOn("default");
    // Init is not called, so no poll thread takes these events. The service 9 events carry the
    // statuses 0 to 149; the 15 events of service 5 among them must leave no entry.
    for (uint16_t i = 0; i < 150; ++i) {
        ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, i)).has_value());
        if (i % 10 == 0) {
            ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 5, 1)).has_value());
        }
    }
    // This first read loads the history. Column 1 counts down from 99 at the newest row to 1 at
    // the oldest, and row 99 is 98 events older than row 1: 149 - 98 = 51. A service 5 event among
    // the rows would shift that number.
    EXPECT_EQ(Value(Name("9.1.1.1")).intValue, 99);
    EXPECT_EQ(Value(Name("9.1.3.1")).intValue, 149);  // the newest first
    EXPECT_EQ(Value(Name("9.1.3.99")).intValue, 51);
    EXPECT_EQ(Value(Name("9.1.1.99")).intValue, 1);
    EXPECT_EQ(Get(Name("9.1.1.100")).status, SNMP_ERRORSTATUS_NOSUCHNAME);
    EXPECT_EQ(Value(Name("9.1.6.1")).string, "Thu Jan  1 00:00:00 1970");
    // Loaded once: later events do not show while it holds entries.
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, 1)).has_value());
    EXPECT_EQ(Value(Name("9.1.3.1")).intValue, 149);
}

}  // namespace
}  // namespace kestrin_testing
