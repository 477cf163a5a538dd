// The request engine against the test agent, loaded the way snmphost loads agents.

#include "platform/snmp/snmp_engine.h"
#include "ber_builder.h"
#include "platform/snmp/agent_link.h"
#include "snmp_client.h"

#include <gtest/gtest.h>

namespace platform::snmp {
namespace {

using namespace platform::snmp::testing;

// The engine works on *agent_ by reference to the loaded agent, so the order matters: load and
// initialise the agent, then build the engine, and take them down the other way round.
class EngineWithTestAgent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        agent_ = CExtensionAgent::Load(TEST_AGENT_PATH, error);
        ASSERT_TRUE(agent_) << error;
        ASSERT_TRUE(agent_->Init(SnmpGetTickCount(), error)) << error;
        // The two communities differ only in access: tests read with "public", and a SET that
        // should get past the access check uses "private".
        settings_.communities = {{"public", CommunityAccess::ReadOnly}, {"private", CommunityAccess::ReadWrite}};
        engine_ = std::make_unique<CSnmpEngine>(settings_, *agent_);
    }
    void TearDown() override {
        // The engine goes first because it was built on the agent. GoogleTest runs TearDown even
        // after a failed ASSERT in SetUp, so agent_ can be null here.
        engine_.reset();
        if (agent_) agent_->Close();
    }

    // Sends a request that has to be answered. Silence is recorded as a failure and replaced by a
    // default message, because ASSERT cannot be used in a function that returns a value.
    SnmpMessage Must(const Ask& ask) {
        std::optional<SnmpMessage> r = Send(*engine_, ask);
        EXPECT_TRUE(r.has_value());
        return r.value_or(SnmpMessage());
    }

    SnmpHostSettings settings_;
    std::unique_ptr<CExtensionAgent> agent_;
    std::unique_ptr<CSnmpEngine> engine_;
};

TEST_F(EngineWithTestAgent, TheAgentGivesItsView) {
    // Sub() builds its names on kTestView, so the other tests of this fixture hold only if the
    // agent reports exactly this view.
    ASSERT_EQ(agent_->Views().size(), 1u);
    EXPECT_EQ(agent_->Views()[0], kTestView);
    EXPECT_NE(agent_->TrapEvent(), nullptr);
}

struct GetCase {
    Oid name;
    SnmpValue value;
};

TEST_F(EngineWithTestAgent, GetReturnsEveryTypeInBothVersions) {
    const GetCase cases[] = {
        {Sub({1, 0}), SnmpValue::String("snmphost test agent")},
        {Sub({2, 0}), SnmpValue::Integer(42)},
        {Sub({3, 0}), SnmpValue::Unsigned(tag::Gauge32, 4000000000u)},
        {Sub({5, 0}), SnmpValue::Unsigned(tag::Counter32, 4294967295u)},
        {Sub({6, 0}), SnmpValue::ObjectId({1, 3, 6, 1, 4, 1, 54321, 999})},
        {Sub({7, 1, 1, 2}), SnmpValue::Integer(2)},
        {Sub({7, 1, 2, 3}), SnmpValue::String("row 3")},
        {Sub({7, 1, 3, 1}), SnmpValue::Integer(10)},
    };
    for (int32_t version : {SnmpVersion1, SnmpVersion2c}) {
        for (const GetCase& c : cases) {
            SnmpMessage r = Must({version, "public", pdu::Get, Names({c.name})});
            EXPECT_EQ(r.errorStatus, err::NoError) << OidText(c.name);
            ASSERT_EQ(r.bindings.size(), 1u);
            EXPECT_EQ(r.bindings[0].name, c.name);
            EXPECT_EQ(r.bindings[0].value, c.value) << OidText(c.name) << " v" << version;
        }
        // 4.0 holds a time value, so only its type is compared and it stands outside the table of
        // fixed values.
        SnmpMessage ticks = Must({version, "public", pdu::Get, Names({Sub({4, 0})})});
        ASSERT_EQ(ticks.bindings.size(), 1u);
        EXPECT_EQ(ticks.bindings[0].value.tag, tag::TimeTicks);
    }
}

TEST_F(EngineWithTestAgent, GetOfMissingNames) {
    // Column 7.1.3 exists but has no row 9, while `outside` lies under 1.3.6.1.2 and so in no view
    // of the agent. The two must be told apart in v2c.
    const Oid missing = Sub({7, 1, 3, 9});
    const Oid outside{1, 3, 6, 1, 2, 1, 1, 1, 0};

    // v1: the first missing binding fails the request and the bindings come back as sent.
    SnmpMessage v1 = Must({SnmpVersion1, "public", pdu::Get, Names({Sub({2, 0}), missing, Sub({1, 0})})});
    EXPECT_EQ(v1.errorStatus, err::NoSuchName);
    // Error indexes count from 1, so 2 means `missing`.
    EXPECT_EQ(v1.errorIndex, 2);
    // Names() fills in Null, so this also shows that the 42 of the first binding does not appear
    // in the failed reply.
    EXPECT_EQ(v1.bindings, Names({Sub({2, 0}), missing, Sub({1, 0})}));
    SnmpMessage v1out = Must({SnmpVersion1, "public", pdu::Get, Names({outside})});
    EXPECT_EQ(v1out.errorStatus, err::NoSuchName);
    EXPECT_EQ(v1out.errorIndex, 1);

    // v2c: every binding is answered, the missing ones with exceptions.
    SnmpMessage v2 = Must({SnmpVersion2c, "public", pdu::Get, Names({Sub({2, 0}), missing, outside, Sub({1, 0})})});
    EXPECT_EQ(v2.errorStatus, err::NoError);
    ASSERT_EQ(v2.bindings.size(), 4u);
    EXPECT_EQ(v2.bindings[0].value, SnmpValue::Integer(42));
    // The object is known and only the row is missing, which gives noSuchInstance; for the name
    // outside the view the object itself is unknown, which gives noSuchObject. The binding after
    // them is still answered.
    EXPECT_EQ(v2.bindings[1].value.tag, tag::NoSuchInstance);
    EXPECT_EQ(v2.bindings[2].value.tag, tag::NoSuchObject);
    EXPECT_EQ(v2.bindings[3].value, SnmpValue::String("snmphost test agent"));
    // A name below an instance, and the instance with a sub-identifier more.
    SnmpMessage shapes = Must({SnmpVersion2c, "public", pdu::Get, Names({Sub({2}), Sub({2, 0, 0})})});
    // Object 2 exists in both names and only the instance part is wrong, so neither gets
    // noSuchObject.
    EXPECT_EQ(shapes.bindings[0].value.tag, tag::NoSuchInstance);
    EXPECT_EQ(shapes.bindings[1].value.tag, tag::NoSuchInstance);

    // An object the agent does not have: noSuchObject in v2c, noSuchName in v1.
    const Oid noColumn = Sub({7, 1, 4, 1});
    // The table has columns 1 to 3 and the top-level objects end at 9, so 7.1.4 and 10 are unknown
    // objects and not missing instances.
    const Oid noScalar = Sub({10, 0});
    SnmpMessage objects = Must({SnmpVersion2c, "public", pdu::Get, Names({noColumn, missing, noScalar, Sub({2, 0})})});
    EXPECT_EQ(objects.errorStatus, err::NoError);
    ASSERT_EQ(objects.bindings.size(), 4u);
    EXPECT_EQ(objects.bindings[0].value.tag, tag::NoSuchObject);
    EXPECT_EQ(objects.bindings[1].value.tag, tag::NoSuchInstance);
    EXPECT_EQ(objects.bindings[2].value.tag, tag::NoSuchObject);
    EXPECT_EQ(objects.bindings[3].value, SnmpValue::Integer(42));
    // SNMPv1 has no exceptions, so the difference between object and instance is lost: both names
    // fail the whole request at index 2.
    for (const Oid& name : {noColumn, noScalar}) {
        SnmpMessage old = Must({SnmpVersion1, "public", pdu::Get, Names({Sub({2, 0}), name})});
        EXPECT_EQ(old.errorStatus, err::NoSuchName);
        EXPECT_EQ(old.errorIndex, 2);
        EXPECT_EQ(old.bindings, Names({Sub({2, 0}), name}));
    }
}

TEST_F(EngineWithTestAgent, Counter64OnlyTravelsInV2c) {
    SnmpMessage v2 = Must({SnmpVersion2c, "public", pdu::Get, Names({Sub({9, 0})})});
    // 1 << 40 does not fit in 32 bits, so a value cut to a Counter32 would fail here. SNMPv1 has
    // no Counter64 type, and the object is therefore reported as absent below.
    EXPECT_EQ(v2.bindings[0].value, SnmpValue::Unsigned(tag::Counter64, 1ull << 40));
    SnmpMessage v1 = Must({SnmpVersion1, "public", pdu::Get, Names({Sub({9, 0})})});
    EXPECT_EQ(v1.errorStatus, err::NoSuchName);
    EXPECT_EQ(v1.errorIndex, 1);
}

std::vector<Oid> AllInstances(bool withBig) {
    std::vector<Oid> names = {Sub({1, 0}), Sub({2, 0}), Sub({3, 0}), Sub({4, 0}), Sub({5, 0}), Sub({6, 0})};
    for (uint32_t c = 1; c <= 3; ++c)
        for (uint32_t r = 1; r <= 3; ++r) names.push_back(Sub({7, 1, c, r}));
    names.push_back(Sub({8, 0}));
    if (withBig) names.push_back(Sub({9, 0}));
    return names;
}

TEST_F(EngineWithTestAgent, GetNextWalksInOrderAndEnds) {
    for (int32_t version : {SnmpVersion1, SnmpVersion2c}) {
        std::vector<Oid> seen;
        Oid name{1, 3, 6, 1, 4, 1, 54321};  // before the view
        // At most 17 instances are expected, so 50 steps leave room for the end marker and still
        // stop a walk that goes round in circles. Such a walk then fails the comparison with
        // AllInstances.
        for (int step = 0; step < 50; ++step) {
            SnmpMessage r = Must({version, "public", pdu::GetNext, Names({name})});
            ASSERT_EQ(r.bindings.size(), 1u);
            // In v1 the end of the walk is an error status; in v2c it is an endOfMibView value in
            // a reply without error, which must carry the name that was asked for.
            if (version == SnmpVersion1 && r.errorStatus == err::NoSuchName) break;
            ASSERT_EQ(r.errorStatus, err::NoError);
            if (r.bindings[0].value.tag == tag::EndOfMibView) {
                EXPECT_EQ(r.bindings[0].name, name);
                break;
            }
            // The name found becomes the next question, which is what makes a walk out of single
            // GETNEXT requests.
            name = r.bindings[0].name;
            seen.push_back(name);
        }
        // v1 cannot carry the Counter64 and steps over it.
        EXPECT_EQ(seen, AllInstances(version == SnmpVersion2c)) << "v" << version;
    }
}

TEST_F(EngineWithTestAgent, GetNextPastTheViewEndsAtOnce) {
    SnmpMessage v2 = Must({SnmpVersion2c, "public", pdu::GetNext,
                           Names({Sub({9, 0}), {1, 3, 6, 1, 4, 1, 54321, 999, 2}, {1, 3, 6, 1, 4, 1, 54321, 999, 1}})});
    // The three names are the last instance, a name behind the view and the root of the view. The
    // first two have no successor; the third still finds 1.0, so an ended binding does not end its
    // neighbours.
    ASSERT_EQ(v2.bindings.size(), 3u);
    EXPECT_EQ(v2.bindings[0].value.tag, tag::EndOfMibView);
    EXPECT_EQ(v2.bindings[1].value.tag, tag::EndOfMibView);
    EXPECT_EQ(v2.bindings[2].name, Sub({1, 0}));
    SnmpMessage v1 = Must({SnmpVersion1, "public", pdu::GetNext, Names({Sub({1, 0}), Sub({8, 0})})});
    // 8.0 is followed only by the Counter64 at 9.0, which v1 steps over, so the second binding has
    // reached the end and fails the request although the first has a successor.
    EXPECT_EQ(v1.errorStatus, err::NoSuchName);
    EXPECT_EQ(v1.errorIndex, 2);
}

TEST_F(EngineWithTestAgent, GetBulkRepeatsAndStopsAtTheEnd) {
    // One non-repeater, two repeaters over the table columns, three repetitions.
    SnmpMessage r =
        Must({SnmpVersion2c, "public", pdu::GetBulk, Names({Sub({1}), Sub({7, 1, 1}), Sub({7, 1, 2})}), 1, 3});
    ASSERT_EQ(r.errorStatus, err::NoError);
    // The expected count is 1 + 2 * 3 = 7. The non-repeater yields 1.0 once; then each repetition
    // yields one row across both columns before the next row starts.
    std::vector<Oid> names;
    for (const VarBind& b : r.bindings) names.push_back(b.name);
    EXPECT_EQ(names, (std::vector<Oid>{Sub({1, 0}), Sub({7, 1, 1, 1}), Sub({7, 1, 2, 1}), Sub({7, 1, 1, 2}),
                                       Sub({7, 1, 2, 2}), Sub({7, 1, 1, 3}), Sub({7, 1, 2, 3})}));

    // Many repetitions from the start: every instance once, then one endOfMibView.
    SnmpMessage all = Must({SnmpVersion2c, "public", pdu::GetBulk, Names({kTestView}), 0, 100});
    std::vector<Oid> walked;
    for (const VarBind& b : all.bindings)
        if (b.value.tag != tag::EndOfMibView) walked.push_back(b.name);
    EXPECT_EQ(walked, AllInstances(true));
    ASSERT_FALSE(all.bindings.empty());
    EXPECT_EQ(all.bindings.back().value.tag, tag::EndOfMibView);
    // 17 instances and one marker make 18 bindings although 100 repetitions were asked for, so
    // repeating must stop once the repeater has ended.
    EXPECT_EQ(all.bindings.size(), walked.size() + 1);

    // Negative counts are taken as 0; non-repeaters above the count as all.
    SnmpMessage none = Must({SnmpVersion2c, "public", pdu::GetBulk, Names({kTestView}), -3, -3});
    // With no non-repeaters and no repetitions nothing is left to fetch, yet a reply is still
    // sent.
    EXPECT_TRUE(none.bindings.empty());
    SnmpMessage nr = Must({SnmpVersion2c, "public", pdu::GetBulk, Names({kTestView, Sub({1, 0})}), 9, 5});
    // Nine non-repeaters for two names make both non-repeaters: each gets one successor, and the 5
    // repetitions have nothing to repeat.
    ASSERT_EQ(nr.bindings.size(), 2u);
    EXPECT_EQ(nr.bindings[1].name, Sub({2, 0}));
}

TEST_F(EngineWithTestAgent, GetBulkFitsTheResponseSize) {
    // The third argument limits the encoded response, here to 200 bytes. GETBULK answers with as
    // many bindings as fit and reports no error, so the count must lie between a nearly empty
    // reply and the full walk.
    CSnmpEngine small(settings_, *agent_, 200);
    std::optional<SnmpMessage> r = Send(small, {SnmpVersion2c, "public", pdu::GetBulk, Names({kTestView}), 0, 100});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->errorStatus, err::NoError);
    EXPECT_GT(r->bindings.size(), 2u);
    EXPECT_LT(r->bindings.size(), AllInstances(true).size());
    EXPECT_LE(EncodeMessage(*r)->size(), 200u);
}

TEST_F(EngineWithTestAgent, GetBulkIsNotPartOfV1) {
    EXPECT_FALSE(Send(*engine_, {SnmpVersion1, "public", pdu::GetBulk, Names({kTestView}), 0, 5}).has_value());
    // The PDU type came with SNMPv2, so the v1 request gets silence and a count, not an error
    // reply.
    EXPECT_EQ(engine_->Counters().unexpectedPdu, 1u);
}

TEST_F(EngineWithTestAgent, TooBigAnswers) {
    // A GET may not leave bindings out, so one that does not fit becomes tooBig with an empty
    // list. The message around the bindings takes at least 27 bytes and the 19-character string
    // with its name 38, so the first binding alone already passes 60.
    CSnmpEngine tiny(settings_, *agent_, 60);
    std::optional<SnmpMessage> v2 =
        Send(tiny, {SnmpVersion2c, "public", pdu::Get, Names({Sub({1, 0}), Sub({7, 1, 2, 1})})});
    ASSERT_TRUE(v2.has_value());
    EXPECT_EQ(v2->errorStatus, err::TooBig);
    EXPECT_TRUE(v2->bindings.empty());
    EXPECT_EQ(tiny.Counters().tooBig, 1u);
}

// One SET that must fail. `bindings` is sent and also expected back unchanged; `status` and
// `index` are the expected error.
struct SetCase {
    const char* what;
    int32_t version;
    const char* community;
    std::vector<VarBind> bindings;
    int32_t status;
    int32_t index;
};

TEST_F(EngineWithTestAgent, SetErrorsWriteNothing) {
    // Several failures appear once per version because the status differs: a SET through the
    // read-only community is noSuchName in v1 and noAccess in v2c. Where two bindings are sent,
    // the first is acceptable and the second is not, which tests that the first is held back too.
    const SetCase cases[] = {
        {"read-only community v1", SnmpVersion1, "public", {{Sub({2, 0}), SnmpValue::Integer(7)}}, err::NoSuchName, 1},
        {"read-only community v2c", SnmpVersion2c, "public", {{Sub({2, 0}), SnmpValue::Integer(7)}}, err::NoAccess, 1},
        {"wrong type v1", SnmpVersion1, "private", {{Sub({2, 0}), SnmpValue::String("7")}}, err::BadValue, 1},
        {"wrong type v2c", SnmpVersion2c, "private", {{Sub({2, 0}), SnmpValue::String("7")}}, err::WrongValue, 1},
        {"out of range v1", SnmpVersion1, "private", {{Sub({2, 0}), SnmpValue::Integer(1001)}}, err::BadValue, 1},
        {"read-only column v1",
         SnmpVersion1,
         "private",
         {{Sub({3, 0}), SnmpValue::Unsigned(tag::Gauge32, 1)}},
         err::ReadOnly,
         1},
        {"read-only column v2c",
         SnmpVersion2c,
         "private",
         {{Sub({7, 1, 2, 1}), SnmpValue::String("x")}},
         err::NotWritable,
         1},
        {"missing instance v1",
         SnmpVersion1,
         "private",
         {{Sub({7, 1, 3, 4}), SnmpValue::Integer(1)}},
         err::NoSuchName,
         1},
        {"missing instance v2c",
         SnmpVersion2c,
         "private",
         {{Sub({7, 1, 3, 4}), SnmpValue::Integer(1)}},
         err::NoCreation,
         1},
        {"outside the view v2c",
         SnmpVersion2c,
         "private",
         {{Sub({2, 0}), SnmpValue::Integer(7)}, {{1, 3, 6, 1, 2, 1, 1, 5, 0}, SnmpValue::String("x")}},
         err::NoAccess,
         2},
        {"second of two bad v1",
         SnmpVersion1,
         "private",
         {{Sub({2, 0}), SnmpValue::Integer(7)}, {Sub({5, 0}), SnmpValue::Unsigned(tag::Counter32, 1)}},
         err::ReadOnly,
         2},
        {"second of two bad v2c",
         SnmpVersion2c,
         "private",
         {{Sub({1, 0}), SnmpValue::String("changed")}, {Sub({2, 0}), SnmpValue::Integer(-1)}},
         err::WrongValue,
         2},
        {"string too long",
         SnmpVersion2c,
         "private",
         {{Sub({1, 0}), SnmpValue::String(std::string(33, 'x'))}},
         err::WrongValue,
         1},
        {"exception as a value",
         SnmpVersion2c,
         "private",
         {{Sub({2, 0}), SnmpValue::Exception(tag::NoSuchInstance)}},
         err::WrongType,
         1},
    };
    // The rows run against the same agent, so a value written by one of them would still be there
    // for the GET after the loop.
    for (const SetCase& c : cases) {
        SnmpMessage r = Must({c.version, c.community, pdu::Set, c.bindings});
        EXPECT_EQ(r.errorStatus, c.status) << c.what;
        EXPECT_EQ(r.errorIndex, c.index) << c.what;
        EXPECT_EQ(r.bindings, c.bindings) << c.what;
    }
    // Had the good first bindings been written, 1.0 would now read "changed" and 2.0 would read 7.
    SnmpMessage after = Must({SnmpVersion2c, "public", pdu::Get, Names({Sub({1, 0}), Sub({2, 0})})});
    EXPECT_EQ(after.bindings[0].value, SnmpValue::String("snmphost test agent"));
    EXPECT_EQ(after.bindings[1].value, SnmpValue::Integer(42));
    // Only the first two rows use "public" for a SET; the failures under "private" do not count as
    // misuse of a community.
    EXPECT_EQ(engine_->Counters().badCommunityUse, 2u);
}

TEST_F(EngineWithTestAgent, SetWritesEveryBindingAndEchoesThem) {
    // 1000 is accepted for 2.0 while 1001 is refused as out of range in the error cases, so this
    // is the upper limit. The negative number goes to a table column, which shows that the sign
    // survives.
    std::vector<VarBind> writes = {{Sub({1, 0}), SnmpValue::String("renamed")},
                                   {Sub({2, 0}), SnmpValue::Integer(1000)},
                                   {Sub({7, 1, 3, 2}), SnmpValue::Integer(-5)}};
    for (int32_t version : {SnmpVersion1, SnmpVersion2c}) {
        SnmpMessage r = Must({version, "private", pdu::Set, writes});
        EXPECT_EQ(r.errorStatus, err::NoError);
        EXPECT_EQ(r.bindings, writes);
    }
    // The echo alone would not prove a write, so the values are read back from the agent, through
    // the other community.
    SnmpMessage after = Must({SnmpVersion1, "public", pdu::Get, Names({Sub({1, 0}), Sub({2, 0}), Sub({7, 1, 3, 2})})});
    EXPECT_EQ(after.bindings[0].value, SnmpValue::String("renamed"));
    EXPECT_EQ(after.bindings[1].value, SnmpValue::Integer(1000));
    EXPECT_EQ(after.bindings[2].value, SnmpValue::Integer(-5));
}

TEST_F(EngineWithTestAgent, DropsWhatItDoesNotServeAndKeepsAnswering) {
    struct Drop {
        const char* what;
        Bytes datagram;
    };
    // These datagrams must get no reply at all. They fall into four groups, each with its own
    // counter checked at the end: unreadable bytes, a wrong community, a wrong version and a PDU
    // type an agent does not serve.
    const Drop drops[] = {
        {"garbage", Hex("de ad be ef")},
        {"unknown community", Encode({SnmpVersion2c, "secret", pdu::Get, Names({Sub({2, 0})})})},
        {"empty community", Encode({SnmpVersion1, "", pdu::Get, Names({Sub({2, 0})})})},
        {"version 3", Request(3, "public", pdu::Get, {Binding(Sub({2, 0}), NullValue())})},
        {"a response", Encode({SnmpVersion2c, "public", pdu::Response, Names({Sub({2, 0})})})},
        {"a notification", Encode({SnmpVersion2c, "public", pdu::TrapV2, Names({Sub({2, 0})})})},
        {"an inform", Encode({SnmpVersion2c, "public", pdu::Inform, Names({Sub({2, 0})})})},
        {"a report", Encode({SnmpVersion2c, "public", pdu::Report, Names({Sub({2, 0})})})},
        {"truncated",
         [] {
             Bytes b = Encode({SnmpVersion2c, "public", pdu::Get, Names({Sub({2, 0})})});
             // The outer length now promises three bytes more than there are.
             b.resize(b.size() - 3);
             return b;
         }()},
    };
    for (const Drop& d : drops) {
        EXPECT_FALSE(engine_->HandleDatagram(d.datagram).has_value()) << d.what;
        // A good request follows each bad one, so a datagram that left the engine in a broken
        // state is named in the failure text.
        SnmpMessage r = Must({SnmpVersion2c, "public", pdu::Get, Names({Sub({2, 0})})});
        EXPECT_EQ(r.bindings[0].value, SnmpValue::Integer(42)) << "after " << d.what;
    }
    const EngineCounters& c = engine_->Counters();
    // Malformed are the garbage and the truncated datagram; the unexpected PDUs are the response,
    // the notification, the inform and the report. 2 + 2 + 1 + 4 gives the 9 drops, and with one
    // good request after each, 18 are received and 9 answered.
    EXPECT_EQ(c.malformed, 2u);
    EXPECT_EQ(c.badCommunity, 2u);
    EXPECT_EQ(c.badVersion, 1u);
    EXPECT_EQ(c.unexpectedPdu, 4u);
    EXPECT_EQ(c.answered, std::size(drops));
    EXPECT_EQ(c.received, 2 * std::size(drops));
}

TEST_F(EngineWithTestAgent, TrapsAreCollectedUntilTheAgentHasNoMore) {
    size_t dropped = 0;
    // The queue must be empty at the start, or the counts below would include older traps.
    EXPECT_TRUE(agent_->CollectTraps(10, dropped).empty());
    SnmpMessage r = Must({SnmpVersion2c,
                          "private",
                          pdu::Set,
                          {{Sub({8, 0}), SnmpValue::Integer(5)}, {Sub({8, 0}), SnmpValue::Integer(6)}}});
    // Each write to 8.0 makes the agent queue a trap with the written number as its specific code,
    // so this one SET leaves two traps, 5 and then 6.
    ASSERT_EQ(r.errorStatus, err::NoError);
    // Two traps are queued but the event is signalled once, and the first wait uses it up. A
    // reader must therefore collect until nothing is left and not count on one signal per trap.
    EXPECT_EQ(SnmpWaitForEvent(agent_->TrapEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(SnmpWaitForEvent(agent_->TrapEvent(), 0), WAIT_TIMEOUT);  // auto-reset
    std::vector<AgentTrap> traps = agent_->CollectTraps(10, dropped);
    EXPECT_EQ(dropped, 0u);
    ASSERT_EQ(traps.size(), 2u);
    EXPECT_EQ(traps[0].enterprise, kTestView);
    // 6 is enterpriseSpecific, the generic code under which the specific code has a meaning.
    EXPECT_EQ(traps[0].genericTrap, 6);
    EXPECT_EQ(traps[0].specificTrap, 5);
    EXPECT_EQ(traps[1].specificTrap, 6);
    ASSERT_EQ(traps[0].bindings.size(), 2u);
    // The trap carries the values of 1.0 and 2.0, which no write has changed in this test.
    EXPECT_EQ(traps[0].bindings[0], (VarBind{Sub({1, 0}), SnmpValue::String("snmphost test agent")}));
    EXPECT_EQ(traps[0].bindings[1], (VarBind{Sub({2, 0}), SnmpValue::Integer(42)}));
    // Collected traps are gone from the agent.
    EXPECT_TRUE(agent_->CollectTraps(10, dropped).empty());
}

// A scripted agent for the cases a well-behaved agent never shows.
class ScriptedAgent : public CAgentLink {
public:
    // Fails is the one mode in which the call itself fails and Query returns false. In the others
    // the call succeeds, and what is wrong stands in status, index or bindings.
    enum class Mode { NoSuchNameAtEnd, Stuck, Fails, BadIndex, BadValue, SetIndexZero, Refuses };
    // Refuses: every request gets `status` at index 1.
    explicit ScriptedAgent(Mode mode, int32_t status = 0) : mode_(mode), status_(status) {}
    const std::vector<Oid>& Views() const override { return views_; }
    // Answers in place by changing the caller's bindings, and reads bindings[0], so a request
    // needs at least one. Status 0 with index 0 means success unless the mode sets something else.
    bool Query(uint8_t pduType, std::vector<VarBind>& bindings, int32_t& status, int32_t& index) override {
        ++calls;
        status = 0;
        index = 0;
        switch (mode_) {
            case Mode::NoSuchNameAtEnd:
                // Names compare sub-identifier by sub-identifier and a prefix sorts first, so
                // kTestView is before 1.0 and finds it. From 1.0 on there is no successor, which
                // is reported the v1 way, as noSuchName.
                if (pduType == pdu::GetNext && bindings[0].name < Sub({1, 0})) {
                    bindings[0] = {Sub({1, 0}), SnmpValue::Integer(1)};
                } else {
                    status = err::NoSuchName;
                    index = 1;
                }
                return true;
            case Mode::Stuck:  // hands back the name it was given
                // The name stays as it was, so a walk that took this for progress would ask the
                // same question for ever.
                bindings[0].value = SnmpValue::Integer(1);
                return true;
            case Mode::Fails: return false;
            case Mode::BadIndex:
                // The index points far behind the one or two bindings a request of these tests
                // has.
                status = err::NoSuchName;
                index = 99;
                return true;
            // The first number of an object identifier can only be 0, 1 or 2 in BER, so 7.7 has no
            // encoding and the reply cannot be built with it.
            case Mode::BadValue: bindings[0].value = SnmpValue::ObjectId({7, 7}); return true;
            case Mode::SetIndexZero:
                status = 42;  // not an error status at all
                index = 0;
                return true;
            case Mode::Refuses:
                status = status_;
                index = 1;
                return true;
        }
        return false;
    }
    int calls = 0;

private:
    Mode mode_;
    int32_t status_;
    std::vector<Oid> views_{kTestView};
};

struct ScriptedCase {
    const char* what;
    ScriptedAgent::Mode mode;
    Ask ask;
    int32_t status;
    int32_t index;
    // Shows where the first value comes from: Null or the Integer of a SET is the request handed
    // back, endOfMibView is the engine's own, and Integer after a GETNEXT is the agent's answer.
    uint8_t firstValueTag;
};

TEST(EngineWithScriptedAgent, MisbehavingAgentsGiveSoundAnswers) {
    using M = ScriptedAgent::Mode;
    // Expected results depend on the version and the request: the end of the region is
    // endOfMibView in v2c but noSuchName in v1. A failed call blames binding 1 for a GET and no
    // binding, index 0, for a SET. An index of 99 also becomes 0, and noSuchName on a v2c SET
    // becomes noCreation.
    const ScriptedCase cases[] = {
        {"noSuchName ends the region",
         M::NoSuchNameAtEnd,
         {SnmpVersion2c, "c", pdu::GetNext, Names({Sub({1, 0})})},
         err::NoError,
         0,
         tag::EndOfMibView},
        {"noSuchName ends the region v1",
         M::NoSuchNameAtEnd,
         {SnmpVersion1, "c", pdu::GetNext, Names({Sub({1, 0})})},
         err::NoSuchName,
         1,
         tag::Null},
        {"first name found",
         M::NoSuchNameAtEnd,
         {SnmpVersion2c, "c", pdu::GetNext, Names({kTestView})},
         err::NoError,
         0,
         tag::Integer},
        {"a name that does not advance ends the region",
         M::Stuck,
         {SnmpVersion2c, "c", pdu::GetNext, Names({Sub({3})})},
         err::NoError,
         0,
         tag::EndOfMibView},
        {"a failed call is genErr",
         M::Fails,
         {SnmpVersion2c, "c", pdu::Get, Names({Sub({1, 0}), Sub({2, 0})})},
         err::GenErr,
         1,
         tag::Null},
        {"a failed SET is genErr",
         M::Fails,
         {SnmpVersion1, "c", pdu::Set, {{Sub({1, 0}), SnmpValue::Integer(1)}}},
         err::GenErr,
         0,
         tag::Integer},
        {"an index out of range",
         M::BadIndex,
         {SnmpVersion1, "c", pdu::Get, Names({Sub({1, 0})})},
         err::NoSuchName,
         0,
         tag::Null},
        {"an index out of range on SET",
         M::BadIndex,
         {SnmpVersion2c, "c", pdu::Set, {{Sub({1, 0}), SnmpValue::Integer(1)}}},
         err::NoCreation,
         0,
         tag::Integer},
        {"a value the wire cannot carry",
         M::BadValue,
         {SnmpVersion2c, "c", pdu::Get, Names({Sub({1, 0})})},
         err::GenErr,
         0,
         tag::Null},
        {"an unknown error status",
         M::SetIndexZero,
         {SnmpVersion2c, "c", pdu::Set, {{Sub({1, 0}), SnmpValue::Integer(1)}}},
         err::GenErr,
         0,
         tag::Integer},
    };
    SnmpHostSettings settings;
    settings.communities = {{"c", CommunityAccess::ReadWrite}};
    for (const ScriptedCase& c : cases) {
        // A new agent for each row keeps `calls` to the queries of that row.
        ScriptedAgent agent(c.mode);
        CSnmpEngine engine(settings, agent);
        std::optional<SnmpMessage> r = Send(engine, c.ask);
        ASSERT_TRUE(r.has_value()) << c.what;
        EXPECT_EQ(r->errorStatus, c.status) << c.what;
        EXPECT_EQ(r->errorIndex, c.index) << c.what;
        ASSERT_EQ(r->bindings.size(), c.ask.bindings.size()) << c.what;
        EXPECT_EQ(r->bindings[0].value.tag, c.firstValueTag) << c.what;
        // Bounds the number of queries spent on one request, so an agent that never advances
        // cannot hold the engine in a loop.
        EXPECT_LT(agent.calls, 70) << c.what;
    }
}

// An agent's SNMPv2 statuses: a v2c manager gets them as they are, a v1 manager the v1 status
// each stands for (RFC 3584).
TEST(EngineWithScriptedAgent, SnmpV2StatusesOfTheAgentFollowTheManagersVersion) {
    // The agent's own status, then what each kind of manager must see. The last row is one past
    // inconsistentName, the highest SNMPv2 status, so it is unknown and becomes genErr in both
    // versions.
    struct Case {
        int32_t agentStatus, v2cStatus, v1Status;
    } cases[] = {
        {err::WrongType, err::WrongType, err::BadValue},
        {err::WrongLength, err::WrongLength, err::BadValue},
        {err::InconsistentValue, err::InconsistentValue, err::BadValue},
        {err::NotWritable, err::NotWritable, err::NoSuchName},
        {err::NoAccess, err::NoAccess, err::NoSuchName},
        {err::CommitFailed, err::CommitFailed, err::GenErr},
        {err::UndoFailed, err::UndoFailed, err::GenErr},
        {err::ResourceUnavailable, err::ResourceUnavailable, err::GenErr},
        {err::InconsistentName + 1, err::GenErr, err::GenErr},
    };
    SnmpHostSettings settings;
    settings.communities = {{"c", CommunityAccess::ReadWrite}};
    for (const Case& c : cases) {
        for (int32_t version : {SnmpVersion1, SnmpVersion2c}) {
            ScriptedAgent agent(ScriptedAgent::Mode::Refuses, c.agentStatus);
            CSnmpEngine engine(settings, agent);
            std::optional<SnmpMessage> r =
                Send(engine, {version, "c", pdu::Set, {{Sub({1, 0}), SnmpValue::Integer(1)}}});
            ASSERT_TRUE(r.has_value()) << c.agentStatus;
            EXPECT_EQ(r->errorStatus, version == SnmpVersion1 ? c.v1Status : c.v2cStatus)
                << c.agentStatus << " version " << version;
            // Translating the status leaves the index alone, so the manager still learns which
            // binding was refused.
            EXPECT_EQ(r->errorIndex, 1) << c.agentStatus;
        }
    }
}

TEST(EngineViews, EndOfARegion) {
    // The end of a region is the first name behind everything that starts with the prefix, found
    // by adding 1 to the last sub-identifier: 1.3.6 ends at 1.3.7.
    EXPECT_EQ(ViewEnd({1, 3, 6}), (Oid{1, 3, 7}));
    // The largest sub-identifier cannot be raised, so it is dropped and the one before it is
    // raised instead, giving 1.4.
    EXPECT_EQ(ViewEnd({1, 3, 0xFFFFFFFFu}), (Oid{1, 4}));
    EXPECT_TRUE(HasPrefix({1, 3, 6, 1}, {1, 3, 6}));
    // The prefix is the second argument, and a name shorter than it does not match even where the
    // numbers agree.
    EXPECT_FALSE(HasPrefix({1, 3}, {1, 3, 6}));
}

}  // namespace
}  // namespace platform::snmp
