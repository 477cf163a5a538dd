// The walker: which instance a GET, GETNEXT or SET names, against the simulated machines.

#include <gtest/gtest.h>

#include <algorithm>

#include "agent_fixture.h"
#include "machine_copies.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "simulator/sim_api.h"
#include "snmpagent/mib_names.h"

using namespace snmpagent;

namespace kestrin_testing {
namespace {

bool SameValue(const CMibValue& a, const CMibValue& b) {
    return a.type == b.type && a.intValue == b.intValue && a.uintValue == b.uintValue && a.string == b.string &&
           a.oid == b.oid;
}

void InjectHistory(int count) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(sim::InjectEventWithAges(0, sim::AsyncEvent(0, 9, static_cast<uint16_t>(10 + i))).has_value());
    }
}

using WalkerTest = AgentTest;

TEST_F(WalkerTest, GetNextOnTheViewRootGivesTheFirstControllersFirstColumn) {
    StartOn("default");
    const Reply r = GetNext(MibViewRoot());
    ASSERT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(r.bindings[0].first, Name("1.1.1.1"));
    EXPECT_EQ(r.bindings[0].second.type, CMibValue::Integer);
    EXPECT_EQ(r.bindings[0].second.intValue, 1);
}

TEST_F(WalkerTest, TheHistoryEndsTheViewAndItsColumnsFollowEachOther) {
    StartOn("default");
    InjectHistory(5);
    // From the fifth entry of column 3 to the first of column 4.
    Reply r = GetNext(Name("9.1.3.5"));
    ASSERT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(r.bindings[0].first, Name("9.1.4.1"));
    // Past the last cell: the first name after the view, without an error.
    r = GetNext(Name("9.1.7.5"));
    ASSERT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR);
    EXPECT_EQ(r.bindings[0].first, MibEndOfView());
    EXPECT_EQ(r.bindings[0].first, CMibOid(".1.3.6.1.4.1.54321.2.121.2"));
    // The newest entry comes first: its status index is the last one injected.
    EXPECT_EQ(Value(Name("9.1.3.1")).intValue, 14);
    EXPECT_EQ(Value(Name("9.1.1.1")).intValue, 5);
}

TEST_F(WalkerTest, NamesThatAreNoInstanceGiveNoSuchNameToGetAndSet) {
    StartOn("default");
    InjectHistory(2);
    const char* const kNames[] = {
        "1.1.2.1.0",      // an instance with a sub-identifier more
        "1.1.2.2",        // no second controller
        "1.1.24.1",       // no column 24
        "1.1.0.1",        // no column 0
        "8.1",            // the scalar is .0
        "8",              // a table's prefix
        "9.1.1.3",        // two history entries
        "3.1.1.1.4",      // no host drive 3
        "7.1.1.1.1.2.2",  // no device at lun 1 of id 1
        "2.1.1.1.3",      // two channels
        "10.1",           // the trap bindings are no instances
        "",               // the object base
    };
    for (const char* n : kNames) {
        EXPECT_EQ(Get(Name(n)).status, SNMP_ERRORSTATUS_NOSUCHNAME) << n;
        const Reply set = Set(Name(n), CMibValue(1));
        EXPECT_EQ(set.status, SNMP_ERRORSTATUS_NOSUCHNAME) << n;
        EXPECT_EQ(set.index, 1) << n;
    }
    EXPECT_EQ(Get(MibViewRoot()).status, SNMP_ERRORSTATUS_NOSUCHNAME);
    EXPECT_EQ(Get(CMibOid(".1.3.6.1.2.1.1.1.0")).status, SNMP_ERRORSTATUS_NOSUCHNAME);
}

TEST_F(WalkerTest, GetNextFromTheLastDeviceOfAControllerGoesOnWithTheNextController) {
    StartOnText(RepeatFirstController(*sim::SampleText("default"), 2));
    const std::vector<Binding> all = WalkAll();
    // The devices of column 2, in name order.
    std::vector<CMibOid> column2;
    for (const Binding& b : all)
        if (Name("7.1.2").IsPrefixOf(b.first)) column2.push_back(b.first);
    ASSERT_GE(column2.size(), 4u);
    const auto secondController =
        std::find_if(column2.begin(), column2.end(), [](const CMibOid& o) { return o.Id(15) == 2; });
    ASSERT_NE(secondController, column2.end());
    ASSERT_NE(secondController, column2.begin());
    Reply r = GetNext(*(secondController - 1));
    EXPECT_EQ(r.bindings[0].first, *secondController);
    // From the last device of the last controller to the first device of column 3.
    r = GetNext(column2.back());
    EXPECT_EQ(r.bindings[0].first, Name("7.1.3.1.1.1.1"));
}

TEST_F(WalkerTest, ASetWithOneReadOnlyBindingWritesNothing) {
    StartOn("default");
    const Reply r = Query(SNMP_PDU_SET, {{Name("8.0"), CMibValue(5)}, {Name("1.1.2.1"), CMibValue("NEWNAME")}});
    EXPECT_EQ(r.status, SNMP_ERRORSTATUS_READONLY);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(Value(Name("8.0")).intValue, 10);
    EXPECT_EQ(Value(Name("1.1.2.1")).string, "RS6120");
}

TEST_F(WalkerTest, ADeviceAtALunWithoutTheLunsBelowIsNotListed) {
    std::string text = *sim::SampleText("default");
    // Id 9 of the second channel answers at lun 1 only.
    const std::string device =
        "[device 0 1 4]\nentry = 0x1190\ntype = disk\ntarget = 9\nlun = 1\nvendor = \"RAIDSIM\"\n"
        "product = \"RS-LUN1\"\nrevision = \"0100\"\nserial = \"RSL1\"\ncapacity = 2048000\n"
        "block_size = 512\nsync_rate = 20000\ninitialized = yes\n\n";
    text.insert(text.find("[logical"), device);
    StartOnText(text);
    EXPECT_EQ(Get(Name("7.1.2.1.2.10.2")).status, SNMP_ERRORSTATUS_NOSUCHNAME);
    for (const Binding& b : WalkAll()) EXPECT_FALSE(b.first.Length() == 18 && b.first.Id(16) == 10) << b.first.Text();
}

// Every GETNEXT answer is the first name of the full walk above the request, whatever the
// request, and every GET answers what the walk showed.
TEST_F(WalkerTest, AnswersEqualAFullEnumeration) {
    StartOnText(RepeatFirstController(*sim::SampleText("scanfixture"), 2));
    InjectHistory(3);
    const std::vector<Binding> all = WalkAll();
    ASSERT_GT(all.size(), 300u);
    for (size_t i = 1; i < all.size(); ++i) ASSERT_LT(all[i - 1].first, all[i].first) << all[i].first.Text();

    auto expectedNext = [&](const CMibOid& request) {
        const auto at = std::upper_bound(all.begin(), all.end(), request,
                                         [](const CMibOid& r, const Binding& b) { return r < b.first; });
        return at == all.end() ? MibEndOfView() : at->first;
    };
    for (size_t i = 0; i < all.size(); i += 3) {
        const CMibOid& n = all[i].first;
        CMibOid longer = n;
        longer.Append(CMibOid(".0"));
        CMibOid above = n;
        above.IncrementLast();
        CMibOid shorter(n.Length() - 1, n.Ids());
        CMibOid far = n;
        far.Append(CMibOid(".4294967295.7"));
        for (const CMibOid& request : {n, longer, above, shorter, far}) {
            const Reply r = GetNext(request);
            ASSERT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR) << request.Text();
            EXPECT_EQ(r.bindings[0].first, expectedNext(request)) << request.Text();
        }
        const Reply g = Get(n);
        ASSERT_EQ(g.status, SNMP_ERRORSTATUS_NOERROR) << n.Text();
        EXPECT_TRUE(SameValue(g.bindings[0].second, all[i].second)) << n.Text();
    }
}

TEST_F(WalkerTest, AMachineWithoutControllersHasOnlyThePollInterval) {
    StartOn("none");
    const std::vector<Binding> all = WalkAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, Name("8.0"));
    EXPECT_FALSE(Init());
}

}  // namespace
}  // namespace kestrin_testing
