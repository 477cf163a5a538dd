/*
 * Checks how a trap raised by an agent becomes a datagram for a v1 or a v2c sink. Both encoding
 * tests start from SampleTrap, pass it through EncodeTrapForSink and take the bytes apart again.
 * The v2c result goes through the ordinary message decoder, while the v1 PDU has its own layout
 * and is read field by field.
 */
#include "platform/snmp/snmp_trap.h"

#include <gtest/gtest.h>

namespace platform::snmp {
namespace {

// The second binding is a Counter64 on purpose: v2c can carry it and v1 has no such type, so the
// same trap gives different binding lists.
AgentTrap SampleTrap(int32_t generic, int32_t specific) {
    AgentTrap t;
    t.enterprise = {1, 3, 6, 1, 4, 1, 54321, 999, 1};
    t.genericTrap = generic;
    t.specificTrap = specific;
    t.timeStamp = 777;
    t.bindings = {{{1, 3, 6, 1, 4, 1, 54321, 999, 1, 1, 0}, SnmpValue::String("x")},
                  {{1, 3, 6, 1, 4, 1, 54321, 999, 1, 9, 0}, SnmpValue::Unsigned(tag::Counter64, 5)}};
    return t;
}

TEST(SnmpTrap, NotificationIdentity) {
    // Generic trap 6 means enterprise-specific: the identity is the enterprise, a 0 and the
    // specific number. The standard traps below ignore the enterprise and end in generic + 1, so 4
    // gives 5.
    EXPECT_EQ(NotificationOid(SampleTrap(6, 101)), (Oid{1, 3, 6, 1, 4, 1, 54321, 999, 1, 0, 101}));
    EXPECT_EQ(NotificationOid(SampleTrap(0, 0)), (Oid{1, 3, 6, 1, 6, 3, 1, 1, 5, 1}));  // coldStart
    EXPECT_EQ(NotificationOid(SampleTrap(4, 0)), (Oid{1, 3, 6, 1, 6, 3, 1, 1, 5, 5}));  // authenticationFailure
}

TEST(SnmpTrap, V2cNotificationCarriesUptimeIdentityBindingsAndEnterprise) {
    TrapSink sink;
    sink.version = 1;
    sink.community = "traps";
    auto bytes = EncodeTrapForSink(sink, SampleTrap(6, 101), {127, 0, 0, 1}, 9);
    ASSERT_TRUE(bytes.has_value());
    SnmpMessage m;
    ASSERT_EQ(DecodeMessage(*bytes, m), DecodeStatus::Ok);
    EXPECT_EQ(m.version, SnmpVersion2c);
    EXPECT_EQ(m.community, "traps");
    EXPECT_EQ(m.pduType, pdu::TrapV2);
    EXPECT_EQ(m.requestId, 9);
    // Two leading bindings for uptime and identity, the trap's own two, and the enterprise at the
    // end make five. Receivers expect the first two in exactly this order.
    ASSERT_EQ(m.bindings.size(), 5u);
    EXPECT_EQ(m.bindings[0], (VarBind{SysUpTimeOid, SnmpValue::Unsigned(tag::TimeTicks, 777)}));
    EXPECT_EQ(m.bindings[1], (VarBind{SnmpTrapOidOid, SnmpValue::ObjectId({1, 3, 6, 1, 4, 1, 54321, 999, 1, 0, 101})}));
    EXPECT_EQ(m.bindings[2].value, SnmpValue::String("x"));
    EXPECT_EQ(m.bindings[3].value.tag, tag::Counter64);
    EXPECT_EQ(m.bindings[4], (VarBind{SnmpTrapEnterpriseOid, SnmpValue::ObjectId({1, 3, 6, 1, 4, 1, 54321, 999, 1})}));
}

TEST(SnmpTrap, V1TrapLeavesOutWhatV1CannotCarry) {
    TrapSink sink;
    sink.version = 0;
    sink.community = "public";
    auto bytes = EncodeTrapForSink(sink, SampleTrap(6, 3), {127, 0, 0, 1}, 1);
    ASSERT_TRUE(bytes.has_value());
    // The v1 trap PDU is not a request: the request decoder refuses it, so look at its shape.
    BerReader top(*bytes);
    // c only receives contents that are not looked at. Each Expect also moves the reader on, so
    // the calls must follow the order on the wire.
    ByteSpan body, c;
    ASSERT_TRUE(top.Expect(tag::Sequence, body));
    BerReader msg(body);
    ASSERT_TRUE(msg.Expect(tag::Integer, c));
    ASSERT_TRUE(msg.Expect(tag::OctetString, c));
    ByteSpan trap;
    ASSERT_TRUE(msg.Expect(pdu::TrapV1, trap));
    BerReader fields(trap);
    // The order is fixed in a v1 trap: enterprise, agent address, generic trap, specific trap,
    // time stamp.
    for (uint8_t t : {tag::ObjectId, tag::IpAddress, tag::Integer, tag::Integer, tag::TimeTicks})
        ASSERT_TRUE(fields.Expect(t, c));
    ByteSpan list;
    ASSERT_TRUE(fields.Expect(tag::Sequence, list));
    BerReader bindings(list);
    // The loop ends when no further sequence can be read. One of the two sample bindings remains,
    // as the Counter64 is left out and the trap is still sent.
    int count = 0;
    while (bindings.Expect(tag::Sequence, c)) ++count;
    EXPECT_EQ(count, 1);

    AgentTrap bad = SampleTrap(6, 3);
    // BER packs the first two arcs into one number and allows only 0 to 2 for the first, so 9.9
    // has no encoding and the whole trap yields no bytes.
    bad.enterprise = {9, 9};
    EXPECT_FALSE(EncodeTrapForSink(sink, bad, {127, 0, 0, 1}, 1).has_value());
}

}  // namespace
}  // namespace platform::snmp
