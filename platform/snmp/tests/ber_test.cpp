/*
 * Checks the BER reader and writer and the SNMP messages built on them, from single numbers up to
 * whole datagrams. The value tests compare encoded bytes with hex written by hand and then decode
 * them again, so an error shared by both directions still shows. The message tests round-trip good
 * messages and feed the decoder broken ones, most of them composed with the builder helpers.
 * Refusals are checked as closely as successes, including what a failed call leaves behind.
 */
#include "platform/snmp/ber.h"
#include "ber_builder.h"
#include "platform/snmp/snmp_message.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::snmp {
namespace {

using namespace platform::snmp::testing;

struct IntegerCase {
    int64_t value;
    const char* hex;
};

// GoogleTest finds this by argument lookup and prints the value in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.value; }

class BerIntegerEncoding : public ::testing::TestWithParam<IntegerCase> {};

// Minimal means that no leading octet can be dropped without changing the value: 128 needs 00 80,
// because 80 alone would be -128, while -129 needs ff 7f.
TEST_P(BerIntegerEncoding, IsMinimalTwosComplementAndDecodesBack) {
    const IntegerCase& c = GetParam();
    BerWriter w;
    w.Integer(c.value);
    EXPECT_EQ(w.Data(), Hex(c.hex));
    if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
        int32_t back = 0;
        // Skips the tag and the single length octet; the content here is far below 128 bytes, so
        // the length is in short form.
        ASSERT_TRUE(DecodeInteger32(ByteSpan(w.Data()).subspan(2), back));
        EXPECT_EQ(back, c.value);
    }
}

// The values sit on both sides of the points where another octet becomes necessary, and at both
// ends of the 32-bit range.
INSTANTIATE_TEST_SUITE_P(Values, BerIntegerEncoding,
                         ::testing::Values(IntegerCase{0, "02 01 00"}, IntegerCase{127, "02 01 7f"},
                                           IntegerCase{128, "02 02 00 80"}, IntegerCase{256, "02 02 01 00"},
                                           IntegerCase{-1, "02 01 ff"}, IntegerCase{-128, "02 01 80"},
                                           IntegerCase{-129, "02 02 ff 7f"},
                                           IntegerCase{INT32_MAX, "02 04 7f ff ff ff"},
                                           IntegerCase{INT32_MIN, "02 04 80 00 00 00"}));

struct UnsignedCase {
    uint64_t value;
    const char* hex;
};

void PrintTo(const UnsignedCase& c, std::ostream* os) { *os << c.value; }

class BerUnsignedEncoding : public ::testing::TestWithParam<UnsignedCase> {};

// BER integers are signed, so an unsigned value with its top bit set gets a leading zero octet.
// 0xFFFFFFFF therefore takes five octets of content and UINT64_MAX nine.
TEST_P(BerUnsignedEncoding, KeepsTheValuePositive) {
    const UnsignedCase& c = GetParam();
    BerWriter w;
    w.Unsigned(tag::Gauge32, c.value);
    EXPECT_EQ(w.Data(), Hex(c.hex));
    uint64_t back = 0;
    // Decoded with a limit of 64 bits although the tag is Gauge32, because the list includes
    // UINT64_MAX. The writer's Unsigned does not hold the value to the tag's range.
    ASSERT_TRUE(DecodeUnsigned(ByteSpan(w.Data()).subspan(2), 64, back));
    EXPECT_EQ(back, c.value);
}

INSTANTIATE_TEST_SUITE_P(Values, BerUnsignedEncoding,
                         ::testing::Values(UnsignedCase{0, "42 01 00"}, UnsignedCase{0x7F, "42 01 7f"},
                                           UnsignedCase{0x80, "42 02 00 80"},
                                           UnsignedCase{0xFFFFFFFFu, "42 05 00 ff ff ff ff"},
                                           UnsignedCase{4000000000u, "42 05 00 ee 6b 28 00"},
                                           UnsignedCase{UINT64_MAX, "42 09 00 ff ff ff ff ff ff ff ff"}));

// The limit applies to the value and not to the number of octets: seven octets with leading zeros
// pass as 0xFFFFFFFF, while five octets holding 2^32 fail. Empty content is no number at all.
TEST(BerDecode, NumbersOutOfTheirRangeAreRefused) {
    int32_t i = 0;
    uint64_t u = 0;
    EXPECT_FALSE(DecodeInteger32(ByteSpan(), i));
    EXPECT_FALSE(DecodeInteger32(Hex("01 00 00 00 00"), i));
    EXPECT_FALSE(DecodeUnsigned(ByteSpan(), 32, u));
    EXPECT_FALSE(DecodeUnsigned(Hex("80"), 32, u));              // negative
    EXPECT_FALSE(DecodeUnsigned(Hex("01 00 00 00 00"), 32, u));  // 2^32
    EXPECT_TRUE(DecodeUnsigned(Hex("00 00 00 ff ff ff ff"), 32, u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    // Nine octets are fine only when the first is zero; here it is 1, which makes the value 2^64.
    EXPECT_FALSE(DecodeUnsigned(Hex("01 00 00 00 00 00 00 00 00"), 64, u));
}

struct OidCase {
    Oid oid;
    const char* hex;  // content octets
};

void PrintTo(const OidCase& c, std::ostream* os) { *os << OidText(c.oid); }

class BerOid : public ::testing::TestWithParam<OidCase> {};

// The same content octets are used both ways: behind a tag and length as the writer's expected
// output, and alone as the decoder's input.
TEST_P(BerOid, EncodesAndDecodes) {
    const OidCase& c = GetParam();
    BerWriter w;
    ASSERT_TRUE(w.ObjectId(c.oid));
    // The size goes into a single length octet, so content in the list must stay below 128 bytes.
    Bytes expected = Cat({Bytes{tag::ObjectId, static_cast<uint8_t>(Hex(c.hex).size())}, Hex(c.hex)});
    EXPECT_EQ(w.Data(), expected);
    Oid back;
    ASSERT_TRUE(DecodeOid(Hex(c.hex), back));
    EXPECT_EQ(back, c.oid);
}

// The first two arcs share one number, 40 times the first plus the second: 1.3 gives 43, or 2b,
// and 2.999 gives 1079, or 88 37. Later arcs are written in groups of seven bits with the top bit
// set on all but the last octet, so 54321 becomes 83 a8 31.
INSTANTIATE_TEST_SUITE_P(
    Values, BerOid,
    ::testing::Values(OidCase{{1, 3, 6, 1}, "2b 06 01"}, OidCase{{0, 0}, "00"},
                      OidCase{{1, 3, 6, 1, 4, 1, 54321, 2, 121, 1}, "2b 06 01 04 01 83 a8 31 02 79 01"},
                      OidCase{{1, 3, 127, 128, 16383, 16384}, "2b 7f 81 00 ff 7f 81 80 00"},
                      OidCase{{1, 3, 4294967295u}, "2b 8f ff ff ff 7f"}, OidCase{{2, 999, 3}, "88 37 03"}));

TEST(BerOid, UnencodableOidsAreRefusedAndShortOnesPadded) {
    BerWriter w;
    // The first arc can be at most 2, and below 2 the second must be under 40: 1.40 would give 80,
    // which reads back as 2.0.
    EXPECT_FALSE(w.ObjectId({3, 1}));
    EXPECT_FALSE(w.ObjectId({1, 40}));
    // A refused OID must leave no partial output, or the next element would follow stray bytes.
    EXPECT_EQ(w.Size(), 0u);
    // An empty OID has no encoding of its own, so it is written as 0.0, a single zero octet.
    ASSERT_TRUE(w.ObjectId({}));
    EXPECT_EQ(w.Data(), Hex("06 01 00"));
}

TEST(BerOid, MalformedContentIsRefused) {
    // In the last case the octets hold 2^32 + 80. Taking off the 80 that stands for first arc 2
    // leaves a second arc of 2^32, one more than 32 bits can hold.
    const char* cases[] = {
        "",                      // empty
        "2b 86",                 // last octet says more follow
        "2b 80 01",              // padding octet
        "2b 90 80 80 80 00",     // 2^32
        "2b ff ff ff ff ff 7f",  // longer than five octets
        "90 80 80 80 50",        // first arcs 2 and 2^32
    };
    for (const char* hex : cases) {
        Oid out;
        EXPECT_FALSE(DecodeOid(Hex(hex), out)) << hex;
    }
    // 2b stands for two arcs, so 126 more octets of 1 give 128, exactly MaxOidLength. The next one
    // goes over the limit.
    Bytes many = Hex("2b");
    for (int i = 0; i < 126; ++i) many.push_back(1);
    Oid out;
    EXPECT_TRUE(DecodeOid(many, out));
    EXPECT_EQ(out.size(), MaxOidLength);
    many.push_back(1);
    EXPECT_FALSE(DecodeOid(many, out));
}

// The sizes lie around each change in the length field: 127 is the last short form, 128 to 255
// take one extra octet, 256 takes two and 70000 takes three. The outer sequence also counts the
// inner header, so at 127 its own length is already 129 and in long form.
TEST(BerWriter, LongLengthsUseTheLongForm) {
    for (size_t n : {size_t{127}, size_t{128}, size_t{255}, size_t{256}, size_t{70000}}) {
        BerWriter w;
        size_t mark = w.Begin(tag::Sequence);
        w.Octets(tag::OctetString, std::string(n, 'a'));
        // The length of the sequence is known only now, so End has to complete the header that
        // Begin started at `mark`.
        w.End(mark);
        BerReader r(w.Data());
        ByteSpan outer, inner;
        ASSERT_TRUE(r.Expect(tag::Sequence, outer)) << n;
        // Nothing may remain after the sequence; a length written too small would leave bytes
        // over.
        EXPECT_TRUE(r.AtEnd());
        BerReader in(outer);
        ASSERT_TRUE(in.Expect(tag::OctetString, inner));
        EXPECT_EQ(inner.size(), n);
    }
}

TEST(BerReader, RefusesBrokenHeadersWithoutConsuming) {
    // In order: no data, no length, a missing long-form octet, one of two length octets, an
    // indefinite length, five length octets, content cut short, a multi-byte tag, and a length of
    // 2^32 - 1 with one byte present.
    const char* cases[] = {"",         "30",          "30 81",
                           "30 82 00", "30 80 00 00", "30 85 00 00 00 00 01",
                           "30 05 01", "1f 01 00",    "30 84 ff ff ff ff 00"};
    for (const char* hex : cases) {
        Bytes data = Hex(hex);
        BerReader r(data);
        uint8_t t = 0;
        ByteSpan content;
        EXPECT_FALSE(r.Next(t, content)) << hex;
    }
    Bytes data = Hex("02 01 05");
    BerReader r(data);
    ByteSpan content;
    // A wrong tag must not move the reader: the next call asks for the right tag and gets the same
    // element.
    EXPECT_FALSE(r.Expect(tag::OctetString, content));
    EXPECT_TRUE(r.Expect(tag::Integer, content));
    EXPECT_TRUE(r.AtEnd());
}

// Whole messages.

const Oid kName{1, 3, 6, 1, 4, 1, 54321, 999, 1, 2, 0};

// The version, community and PDU type come from the call, while request id 77 is fixed in the
// builder.
TEST(SnmpMessage, DecodesAGetRequest) {
    Bytes data = Request(SnmpVersion2c, "public", pdu::Get, {Binding(kName, NullValue())});
    SnmpMessage m;
    ASSERT_EQ(DecodeMessage(data, m), DecodeStatus::Ok);
    EXPECT_EQ(m.version, SnmpVersion2c);
    EXPECT_EQ(m.community, "public");
    EXPECT_EQ(m.pduType, pdu::Get);
    EXPECT_EQ(m.requestId, 77);
    ASSERT_EQ(m.bindings.size(), 1u);
    EXPECT_EQ(m.bindings[0].name, kName);
    EXPECT_EQ(m.bindings[0].value.tag, tag::Null);
}

// Uses v2c and a response because Counter64 and the three exception values do not exist in v1. The
// negative request id checks that the field is treated as signed.
TEST(SnmpMessage, EveryValueTypeRoundTrips) {
    SnmpMessage m;
    m.version = SnmpVersion2c;
    m.community = "private";
    m.pduType = pdu::Response;
    m.requestId = -5;
    m.errorStatus = err::NotWritable;
    m.errorIndex = 3;
    SnmpValue ip;
    ip.tag = tag::IpAddress;
    ip.octets = {127, 0, 0, 1};
    SnmpValue opaque;
    opaque.tag = tag::Opaque;
    opaque.octets = {1, 2, 3};
    for (SnmpValue v :
         {SnmpValue::Integer(-300), SnmpValue::String(std::string("a\0b", 3)), SnmpValue::Null(),
          SnmpValue::ObjectId({1, 3, 6, 1}), SnmpValue::Unsigned(tag::Counter32, 0xFFFFFFFFu),
          SnmpValue::Unsigned(tag::Gauge32, 4000000000u), SnmpValue::Unsigned(tag::TimeTicks, 12345),
          SnmpValue::Unsigned(tag::Counter64, UINT64_MAX), ip, opaque, SnmpValue::Exception(tag::NoSuchObject),
          SnmpValue::Exception(tag::NoSuchInstance), SnmpValue::Exception(tag::EndOfMibView)}) {
        m.bindings.push_back({kName, v});
    }
    auto bytes = EncodeMessage(m);
    ASSERT_TRUE(bytes.has_value());
    SnmpMessage back;
    ASSERT_EQ(DecodeMessage(*bytes, back), DecodeStatus::Ok);
    EXPECT_EQ(back.version, m.version);
    EXPECT_EQ(back.community, m.community);
    EXPECT_EQ(back.pduType, m.pduType);
    EXPECT_EQ(back.requestId, m.requestId);
    EXPECT_EQ(back.errorStatus, m.errorStatus);
    EXPECT_EQ(back.errorIndex, m.errorIndex);
    // Compares names, tags and values of the whole list at once, so a changed order would fail as
    // well.
    EXPECT_EQ(back.bindings, m.bindings);
}

TEST(SnmpMessage, UnencodableValuesFailTheEncoding) {
    SnmpMessage m;
    // 7.7 is no valid OID, as a first arc cannot exceed 2. One bad binding makes the whole
    // encoding fail rather than being left out.
    m.bindings.push_back({kName, SnmpValue::ObjectId({7, 7})});
    EXPECT_FALSE(EncodeMessage(m).has_value());
    // 2^32 is one more than a Gauge32 can carry.
    m.bindings[0].value = SnmpValue::Unsigned(tag::Gauge32, 0x100000000ull);
    EXPECT_FALSE(EncodeMessage(m).has_value());
    m.bindings[0].value.tag = 0x47;
    EXPECT_FALSE(EncodeMessage(m).has_value());
    // A size of 0 stands for a binding that cannot be encoded; a real one takes at least its
    // headers.
    EXPECT_EQ(EncodedBindingSize(m.bindings[0]), 0u);
}

// A v1 trap has its own layout with no request id or error fields, so it is taken apart here
// element by element: enterprise, agent address, generic and specific trap, time stamp, bindings.
TEST(SnmpMessage, TrapV1HasTheTrapShape) {
    TrapV1Message t;
    t.community = "traps";
    t.enterprise = {1, 3, 6, 1, 4, 1, 54321, 999, 1};
    t.genericTrap = 6;
    t.specificTrap = 101;
    t.timeStamp = 4242;
    t.bindings.push_back({kName, SnmpValue::String("text")});
    auto bytes = EncodeTrapV1(t);
    ASSERT_TRUE(bytes.has_value());
    BerReader top(*bytes);
    // `c` is reused for each element in turn, so its content has to be decoded before the next
    // Expect.
    ByteSpan body, c;
    ASSERT_TRUE(top.Expect(tag::Sequence, body));
    BerReader msg(body);
    ASSERT_TRUE(msg.Expect(tag::Integer, c));
    ASSERT_TRUE(msg.Expect(tag::OctetString, c));
    ByteSpan trap;
    ASSERT_TRUE(msg.Expect(pdu::TrapV1, trap));
    BerReader fields(trap);
    Oid enterprise;
    ASSERT_TRUE(fields.Expect(tag::ObjectId, c));
    ASSERT_TRUE(DecodeOid(c, enterprise));
    EXPECT_EQ(enterprise, t.enterprise);
    ASSERT_TRUE(fields.Expect(tag::IpAddress, c));
    // The test never sets an agent address, so this is the default of TrapV1Message, 127.0.0.1.
    EXPECT_EQ(Bytes(c.begin(), c.end()), Hex("7f 00 00 01"));
    int32_t generic = 0, specific = 0;
    ASSERT_TRUE(fields.Expect(tag::Integer, c));
    ASSERT_TRUE(DecodeInteger32(c, generic));
    ASSERT_TRUE(fields.Expect(tag::Integer, c));
    ASSERT_TRUE(DecodeInteger32(c, specific));
    EXPECT_EQ(generic, 6);
    EXPECT_EQ(specific, 101);
    uint64_t ticks = 0;
    ASSERT_TRUE(fields.Expect(tag::TimeTicks, c));
    ASSERT_TRUE(DecodeUnsigned(c, 32, ticks));
    EXPECT_EQ(ticks, 4242u);
    ASSERT_TRUE(fields.Expect(tag::Sequence, c));
    // The binding list must be the last element of the trap.
    EXPECT_TRUE(fields.AtEnd());
}

// `what` names the case in a failure message, since the bytes alone would say little.
struct MalformedCase {
    const char* what;
    Bytes data;
    DecodeStatus expected;
};

// Most cases spoil one thing in an otherwise sound message, so that a refusal points to a single
// check. A well-formed message with another version number is expected to give BadVersion instead
// of Malformed; the host counts the two separately.
std::vector<MalformedCase> MalformedCases() {
    // 45 bytes long, with header 30 2b for 43 bytes of content. Cases that replace the header can
    // therefore skip exactly two bytes, and a claimed length of 7f runs far beyond the data.
    const Bytes good = Request(0, "public", pdu::Get, {Binding(kName, NullValue())});
    Bytes truncated = good;
    truncated.pop_back();
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes tooLong(MaxMessageSize + 1, 0);
    std::vector<MalformedCase> cases = {
        {"empty datagram", {}, DecodeStatus::Malformed},
        {"one byte", Hex("30"), DecodeStatus::Malformed},
        {"empty message", Hex("30 00"), DecodeStatus::Malformed},
        {"truncated by one byte", truncated, DecodeStatus::Malformed},
        {"trailing byte", trailing, DecodeStatus::Malformed},
        {"indefinite length", Cat({Hex("30 80"), Bytes(good.begin() + 2, good.end()), Hex("00 00")}),
         DecodeStatus::Malformed},
        {"length beyond the datagram", Cat({Hex("30 7f"), Bytes(good.begin() + 2, good.end())}),
         DecodeStatus::Malformed},
        {"five length octets", Hex("30 85 00 00 00 00 03 02 01 00"), DecodeStatus::Malformed},
        {"not a sequence", Cat({Hex("31"), Bytes(good.begin() + 1, good.end())}), DecodeStatus::Malformed},
        {"version missing", T(0x30, {Str("public"), T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"version of five octets",
         T(0x30, {Hex("02 05 00 00 00 00 00"), Str("public"), T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"version 3", Request(3, "public", pdu::Get, {Binding(kName, NullValue())}), DecodeStatus::BadVersion},
        {"version -1", Request(-1, "public", pdu::Get, {}), DecodeStatus::BadVersion},
        {"community as an integer", T(0x30, {Int(0), Int(5), T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"community too long", Request(1, std::string(256, 'c'), pdu::Get, {}), DecodeStatus::Malformed},
        {"v1 trap PDU", Request(0, "public", pdu::TrapV1, {}), DecodeStatus::Malformed},
        {"unknown PDU type", Request(1, "public", 0xA9, {}), DecodeStatus::Malformed},
        {"universal tag as PDU", Request(1, "public", 0x30, {}), DecodeStatus::Malformed},
        {"message with two PDUs",
         T(0x30, {Int(0), Str("p"), T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {})}),
                  T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"request id missing", T(0x30, {Int(0), Str("p"), T(pdu::Get, {Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"request id of five octets",
         T(0x30, {Int(0), Str("p"), T(pdu::Get, {Hex("02 05 01 00 00 00 00"), Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"empty integer", T(0x30, {Int(0), Str("p"), T(pdu::Get, {Hex("02 00"), Int(0), Int(0), T(0x30, {})})}),
         DecodeStatus::Malformed},
        {"binding list not a sequence", T(0x30, {Int(0), Str("p"), T(pdu::Get, {Int(1), Int(0), Int(0), T(0x31, {})})}),
         DecodeStatus::Malformed},
        {"element after the binding list",
         T(0x30, {Int(0), Str("p"), T(pdu::Get, {Int(1), Int(0), Int(0), T(0x30, {}), Int(0)})}),
         DecodeStatus::Malformed},
        {"binding without a value", Request(0, "p", pdu::Get, {T(0x30, {OidOf(kName)})}), DecodeStatus::Malformed},
        {"binding with two values", Request(0, "p", pdu::Get, {T(0x30, {OidOf(kName), NullValue(), NullValue()})}),
         DecodeStatus::Malformed},
        {"binding name not an OID", Request(0, "p", pdu::Get, {T(0x30, {Str("x"), NullValue()})}),
         DecodeStatus::Malformed},
        {"empty name", Request(0, "p", pdu::Get, {T(0x30, {Hex("06 00"), NullValue()})}), DecodeStatus::Malformed},
        {"name with an unfinished sub-identifier",
         Request(0, "p", pdu::Get, {T(0x30, {Hex("06 02 2b 86"), NullValue()})}), DecodeStatus::Malformed},
        {"name with a sub-identifier of 2^32",
         Request(0, "p", pdu::Get, {T(0x30, {Hex("06 06 2b 90 80 80 80 00"), NullValue()})}), DecodeStatus::Malformed},
        {"binding not a sequence", Request(0, "p", pdu::Get, {T(0x31, {OidOf(kName), NullValue()})}),
         DecodeStatus::Malformed},
        {"NULL with content", Request(0, "p", pdu::Get, {Binding(kName, Hex("05 01 00"))}), DecodeStatus::Malformed},
        {"IpAddress of three octets", Request(0, "p", pdu::Set, {Binding(kName, Hex("40 03 7f 00 01"))}),
         DecodeStatus::Malformed},
        {"Counter32 above 32 bits", Request(0, "p", pdu::Set, {Binding(kName, Hex("41 05 01 00 00 00 00"))}),
         DecodeStatus::Malformed},
        {"negative Gauge32", Request(0, "p", pdu::Set, {Binding(kName, Hex("42 01 80"))}), DecodeStatus::Malformed},
        {"INTEGER of five octets", Request(0, "p", pdu::Set, {Binding(kName, Hex("02 05 01 00 00 00 00"))}),
         DecodeStatus::Malformed},
        {"unknown value tag", Request(0, "p", pdu::Set, {Binding(kName, Hex("47 01 00"))}), DecodeStatus::Malformed},
        {"constructed value", Request(0, "p", pdu::Set, {Binding(kName, Hex("30 00"))}), DecodeStatus::Malformed},
        {"multi-byte tag", Request(0, "p", pdu::Set, {Binding(kName, Hex("1f 01 00"))}), DecodeStatus::Malformed},
        {"larger than a datagram", tooLong, DecodeStatus::Malformed},
    };
    // One binding more than a request may carry.
    Bytes bindings;
    // `<=` makes this MaxBindings + 1 rounds, the smallest count that must be refused.
    for (size_t i = 0; i <= MaxBindings; ++i) {
        Bytes one = Binding(kName, NullValue());
        bindings.insert(bindings.end(), one.begin(), one.end());
    }
    // The bindings are already joined, so they go in as one part and only the list header is
    // added.
    Bytes list = T(0x30, {bindings});
    cases.push_back({"too many bindings", T(0x30, {Int(1), Str("p"), T(pdu::Get, {Int(1), Int(0), Int(0), list})}),
                     DecodeStatus::Malformed});
    return cases;
}

TEST(SnmpMessage, MalformedMessagesAreRefused) {
    for (const MalformedCase& c : MalformedCases()) {
        SnmpMessage m;
        EXPECT_EQ(DecodeMessage(c.data, m), c.expected) << c.what;
    }
}

// A datagram cut at any point must be refused, including inside a header or between two elements.
// Every proper prefix is tried, from no bytes up to all but the last one.
TEST(SnmpMessage, EveryTruncationOfAGoodMessageIsRefused) {
    Bytes good = Request(1, "public", pdu::GetBulk,
                         {Binding(kName, NullValue()), Binding({1, 3, 6, 1, 2, 1}, NullValue())}, 0, 10);
    SnmpMessage m;
    // The full message has to decode first; otherwise the refusals below would prove nothing.
    ASSERT_EQ(DecodeMessage(good, m), DecodeStatus::Ok);
    // In a GetBulk the two fields after the request id carry non-repeaters and max-repetitions,
    // and the decoder keeps them in errorStatus and errorIndex.
    EXPECT_EQ(m.errorIndex, 10);  // max-repetitions
    for (size_t n = 0; n < good.size(); ++n) {
        // The span covers only the first `n` bytes, although the rest still follows in memory, so
        // the decoder must go by the span's size.
        EXPECT_EQ(DecodeMessage(ByteSpan(good.data(), n), m), DecodeStatus::Malformed) << "first " << n << " bytes";
    }
}

}  // namespace
}  // namespace platform::snmp
