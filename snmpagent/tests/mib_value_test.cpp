/*
 * Checks CMibValue against the SNMP service's AsnAny in both directions. Most tests send a value
 * out with ToAsnAny, read it back with FromAsnAny and compare type and content. The rest cover
 * unsupported types, the constructors and a string without bytes. Memory is part of what is
 * tested: ToAsnAny allocates strings and OIDs that the receiver must free, and it releases
 * whatever the target held before, so a target has to be initialised before the call.
 */
#include "snmpagent/mib_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace snmpagent;

namespace {

// Frees whatever the value holds when the test ends.
struct OwnedAny {
    AsnAny any;
    OwnedAny() {
        // Zeroed and typed ASN_NULL, so that the destructor has nothing to free if a test stops
        // before filling it, and ToAsnAny finds no old content to release.
        std::memset(&any, 0, sizeof any);
        any.asnType = ASN_NULL;
    }
    ~OwnedAny() { SnmpUtilAsnAnyFree(&any); }
};

// The value is kept as its 32 bits; for ASN_INTEGER the test reads them as signed.
struct NumericCase {
    BYTE serviceType;
    CMibValue::Type type;
    uint32_t value;
};

// BYTE is a character type, so without the cast the stream would print a character instead of the
// number.
void PrintTo(const NumericCase& c, std::ostream* os) { *os << "type " << int(c.serviceType) << " value " << c.value; }

class MibValueNumeric : public ::testing::TestWithParam<NumericCase> {};

TEST_P(MibValueNumeric, RoundTripsThroughTheServiceValue) {
    const NumericCase& c = GetParam();
    OwnedAny in;
    in.any.asnType = c.serviceType;
    // Written through the unsigned member for the signed type too, since the members share their
    // storage. 0xFFFFFFFF must then arrive as intValue -1 and leave again with the same bits.
    in.any.asnValue.unsigned32 = c.value;

    CMibValue value;
    value.FromAsnAny(in.any);
    ASSERT_EQ(value.type, c.type);
    if (c.type == CMibValue::Integer) {
        EXPECT_EQ(value.intValue, static_cast<int32_t>(c.value));
    } else {
        EXPECT_EQ(value.uintValue, c.value);
    }

    OwnedAny out;
    ASSERT_TRUE(value.ToAsnAny(&out.any));
    EXPECT_EQ(out.any.asnType, c.serviceType);
    EXPECT_EQ(out.any.asnValue.unsigned32, c.value);
}

INSTANTIATE_TEST_SUITE_P(Types, MibValueNumeric,
                         ::testing::Values(NumericCase{ASN_INTEGER, CMibValue::Integer, 0xFFFFFFFFu},  // -1
                                           NumericCase{ASN_INTEGER, CMibValue::Integer, 0x7FFFFFFFu},
                                           NumericCase{ASN_COUNTER32, CMibValue::Counter32, 0xFFFFFFFFu},
                                           NumericCase{ASN_GAUGE32, CMibValue::Gauge32, 0xFFFFFFFFu},
                                           NumericCase{ASN_GAUGE32, CMibValue::Gauge32, 4000000000u},
                                           NumericCase{ASN_TIMETICKS, CMibValue::TimeTicks, 123456u}));

TEST(MibValue, UnknownServiceTypesGiveNoValueAndWriteNothing) {
    for (BYTE type : {BYTE{ASN_NULL}, BYTE{ASN_IPADDRESS}, BYTE{ASN_OPAQUE}, BYTE{ASN_COUNTER64}, BYTE{ASN_UNSIGNED32},
                      BYTE{ASN_BITS}, BYTE{0x80}}) {
        OwnedAny in;
        in.any.asnType = type;
        // Starts as the integer 5, so NoValue below proves that an unsupported type clears the old
        // value instead of leaving it.
        CMibValue value(int32_t{5});
        value.FromAsnAny(in.any);
        EXPECT_EQ(value.type, CMibValue::NoValue) << "type " << int(type);

        OwnedAny out;
        // The marker 77 must survive: for NoValue, ToAsnAny reports success yet leaves the
        // target's type and number untouched.
        out.any.asnType = ASN_INTEGER;
        out.any.asnValue.number = 77;
        EXPECT_TRUE(value.ToAsnAny(&out.any));
        EXPECT_EQ(out.any.asnType, ASN_INTEGER);
        EXPECT_EQ(out.any.asnValue.number, 77);
    }
}

TEST(MibValue, ConstructorsSetTheirTypes) {
    EXPECT_EQ(CMibValue().type, CMibValue::NoValue);
    CMibValue i(int32_t{-7});
    EXPECT_EQ(i.type, CMibValue::Integer);
    EXPECT_EQ(i.intValue, -7);
    CMibValue g(CMibValue::Gauge32, 9u);
    EXPECT_EQ(g.type, CMibValue::Gauge32);
    EXPECT_EQ(g.uintValue, 9u);
    // The constructor for unsigned numbers refuses a type that is not numeric and gives NoValue,
    // so no string or OID type can be paired with a bare number.
    EXPECT_EQ(CMibValue(CMibValue::NoValue, 9u).type, CMibValue::NoValue);
    EXPECT_EQ(CMibValue(CMibValue::OctetString, 9u).type, CMibValue::NoValue);
    EXPECT_EQ(CMibValue(CMibOid("1.3")).type, CMibValue::ObjectIdentifier);
    CMibValue s("abc");
    EXPECT_EQ(s.type, CMibValue::OctetString);
    EXPECT_EQ(s.string, "abc");

    CMibValue copy;
    // The source is a temporary, gone after this statement, so the OID checked next must be the
    // copy's own.
    copy = CMibValue(CMibOid(".1.3.6"));
    EXPECT_EQ(copy.oid.Text(), ".1.3.6");
}

// A std::string and not a char pointer, because one case contains a zero byte.
struct StringCase {
    std::string bytes;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.bytes.size() << " bytes"; }

class MibValueString : public ::testing::TestWithParam<StringCase> {};

TEST_P(MibValueString, GoesOutAsADynamicCopyWithoutATerminator) {
    const std::string& bytes = GetParam().bytes;
    CMibValue value{std::string_view(bytes)};
    OwnedAny out;
    ASSERT_TRUE(value.ToAsnAny(&out.any));
    ASSERT_EQ(out.any.asnType, ASN_OCTETSTRING);
    EXPECT_EQ(out.any.asnValue.string.length, bytes.size());
    // The flag tells SnmpUtilAsnAnyFree that the stream was allocated and has to be freed;
    // OwnedAny's destructor relies on it.
    EXPECT_TRUE(out.any.asnValue.string.dynamic);
    // Holds for the empty string too: length 0 still comes with a real pointer.
    ASSERT_NE(out.any.asnValue.string.stream, nullptr);
    // Built from pointer and length, since no terminator follows the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.any.asnValue.string.stream), out.any.asnValue.string.length),
              bytes);
    // The source's bytes are not shared with the copy.
    EXPECT_NE(static_cast<const void*>(out.any.asnValue.string.stream), static_cast<const void*>(value.string.data()));

    CMibValue back;
    back.FromAsnAny(out.any);
    EXPECT_EQ(back.type, CMibValue::OctetString);
    EXPECT_EQ(back.string, bytes);
}

INSTANTIATE_TEST_SUITE_P(Strings, MibValueString,
                         ::testing::Values(StringCase{""}, StringCase{"x"}, StringCase{"Adapter 0 host drive 3 failed"},
                                           StringCase{std::string("a\0b", 3)}, StringCase{std::string(300, 'z')}));

TEST(MibValue, StringFromAServiceValueWithoutBytesIsEmpty) {
    // A plain AsnAny is enough here: its stream stays null, so there is nothing to free.
    AsnAny in;
    std::memset(&in, 0, sizeof in);
    in.asnType = ASN_OCTETSTRING;
    in.asnValue.string.length = 12;  // claims bytes but has none
    CMibValue value;
    value.FromAsnAny(in);
    EXPECT_EQ(value.type, CMibValue::OctetString);
    EXPECT_EQ(value.string, "");
}

TEST(MibValue, ObjectIdentifierRoundTrip) {
    CMibValue value(CMibOid(".1.3.6.1.4.1.54321.2.121.1.1.3.1.1.1.1"));
    OwnedAny out;
    ASSERT_TRUE(value.ToAsnAny(&out.any));
    ASSERT_EQ(out.any.asnType, ASN_OBJECTIDENTIFIER);
    // 10 numbers up to the agent's base and 6 below it.
    EXPECT_EQ(out.any.asnValue.object.idLength, 16u);
    CMibValue back;
    back.FromAsnAny(out.any);
    EXPECT_EQ(back.type, CMibValue::ObjectIdentifier);
    EXPECT_EQ(back.oid.Text(), ".1.3.6.1.4.1.54321.2.121.1.1.3.1.1.1.1");
}

TEST(MibValue, WritingOverAHeldValueReleasesIt) {
    // A binding value that holds a string (as a SET request's does) is replaced by a value
    // of another kind; the string is released (the sanitizer build reports a leak otherwise).
    OwnedAny binding;
    // The target goes from string to OID to integer, so the second and third calls each have an
    // allocation to release. The integer left at the end owns no memory.
    ASSERT_TRUE(CMibValue("old text").ToAsnAny(&binding.any));
    ASSERT_TRUE(CMibValue(CMibOid("1.3.6")).ToAsnAny(&binding.any));
    ASSERT_TRUE(CMibValue(int32_t{3}).ToAsnAny(&binding.any));
    EXPECT_EQ(binding.any.asnType, ASN_INTEGER);
    EXPECT_EQ(binding.any.asnValue.number, 3);
}

}  // namespace
