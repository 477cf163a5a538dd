/*
 * Pins down how CMibOid parses, prints, compares, grows and converts to the SNMP service's own
 * record. Two parameterised suites feed tables of texts and pairs through the parser and the
 * comparison; the single tests cover the operations that change an OID or copy it. Running through
 * them is the limit of 100 sub-identifiers, which cuts a longer input instead of refusing it,
 * while a malformed text gives an empty OID.
 */
#include "snmpagent/mib_oid.h"

#include "platform/machine/test_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace snmpagent;

namespace {

// Every test executable of the suite runs inside a fresh machine directory.
class MachineRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override { root_ = std::make_unique<platform::machine::ScopedMachineRoot>(); }
    void TearDown() override { root_.reset(); }

private:
    std::unique_ptr<platform::machine::ScopedMachineRoot> root_;
};
// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object; the variable exists just to hold the call.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new MachineRootEnvironment);

// A vector copy lets EXPECT_EQ compare length and numbers at once and print both sides on failure.
std::vector<uint32_t> IdsOf(const CMibOid& oid) { return std::vector<uint32_t>(oid.Ids(), oid.Ids() + oid.Length()); }

struct ParseCase {
    const char* text;
    std::vector<uint32_t> ids;  // empty: the text must give the empty OID
    const char* dotted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ParseCase. The tab is escaped to stay visible in the test's name and messages.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"';
    for (const char* p = c.text; *p; ++p) *os << (*p == '\t' ? std::string("\\t") : std::string(1, *p));
    *os << '"';
}

class MibOidParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MibOidParse, GivesTheNumbersAndTheirDottedText) {
    const ParseCase& c = GetParam();
    CMibOid oid(c.text);
    EXPECT_EQ(IdsOf(oid), c.ids) << "text \"" << c.text << "\"";
    EXPECT_EQ(oid.Text(), c.dotted);
}

// Dots and blanks merely separate numbers, so leading, trailing and repeated ones add nothing, and
// a text of dots alone gives the empty OID. Leading zeros are lost: "007.10" comes back as
// ".7.10". A tab does not count as a blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, MibOidParse,
    ::testing::Values(
        ParseCase{".1.3.6.1", {1, 3, 6, 1}, ".1.3.6.1"}, ParseCase{"1.3.6.1", {1, 3, 6, 1}, ".1.3.6.1"},
        ParseCase{"1 3 6 1", {1, 3, 6, 1}, ".1.3.6.1"}, ParseCase{"  1 . 3..6 .1  ", {1, 3, 6, 1}, ".1.3.6.1"},
        ParseCase{".1.3.6.1.4.1.54321.2.121.1", {1, 3, 6, 1, 4, 1, 54321, 2, 121, 1}, ".1.3.6.1.4.1.54321.2.121.1"},
        ParseCase{"0", {0}, ".0"}, ParseCase{"007.10", {7, 10}, ".7.10"}, ParseCase{"", {}, ""},
        ParseCase{"...", {}, ""},
        // Largest sub-identifier, and the first one that does not fit.
        ParseCase{"1.4294967295", {1, 4294967295u}, ".1.4294967295"}, ParseCase{"1.4294967296", {}, ""},
        // 600000000 * 10 wraps to a value above 600000000: an overflow test that compares
        // the new value with the old one lets it through.
        ParseCase{"1.6000000000", {}, ""}, ParseCase{"1.42949672950", {}, ""},
        ParseCase{"99999999999999999999", {}, ""},
        // Anything but digits, blanks and dots makes the whole OID empty.
        ParseCase{"1.3.x.1", {}, ""}, ParseCase{"1.3a.6", {}, ""}, ParseCase{"1.3.6.1-", {}, ""},
        ParseCase{"1.-3", {}, ""}, ParseCase{"1\t3", {}, ""}, ParseCase{"1.3.6.1.", {1, 3, 6, 1}, ".1.3.6.1"}));

TEST(MibOid, ParseKeepsTheFirstHundredSubIdentifiers) {
    std::string text;
    for (int i = 1; i <= 101; ++i) text += "." + std::to_string(i);
    CMibOid oid(text);
    ASSERT_EQ(oid.Length(), 100u);
    EXPECT_EQ(oid.Id(0), 1u);
    EXPECT_EQ(oid.Id(99), 100u);
    // The text must lack exactly the 101st number, four characters with its dot.
    EXPECT_EQ(oid.Text().size(), text.size() - std::string(".101").size());
}

// The limit stops the storing but not the checking: the 101st item is still validated, and a bad
// one discards the hundred good numbers before it.
TEST(MibOid, ABadNumberPastTheHundredthStillEmptiesTheOid) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "." + std::to_string(i);
    EXPECT_EQ(CMibOid(text + ".x").Length(), 0u);
    EXPECT_EQ(CMibOid(text + ".6000000000").Length(), 0u);
}

// The expected value is exactly -1, 0 or 1, not just a sign.
struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class MibOidCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(MibOidCompare, OrdersLikeTheMib) {
    const CompareCase& c = GetParam();
    CMibOid a(c.a), b(c.b);
    EXPECT_EQ(a.Compare(b), c.expected) << c.a << " vs " << c.b;
    // The swapped call must give the negated result, so each pair in the table tests both
    // directions.
    EXPECT_EQ(b.Compare(a), -c.expected) << c.b << " vs " << c.a;
}

// Comparison is by number, left to right: 9 sorts before 10, though as text "1.3.10" would come
// first. When one OID is the start of the other, the shorter sorts first, and the empty OID
// precedes even "0".
INSTANTIATE_TEST_SUITE_P(
    Pairs, MibOidCompare,
    ::testing::Values(CompareCase{"1.3.6", "1.3.6.1", -1}, CompareCase{"1.3.6.1", "1.3.7", -1},
                      CompareCase{"1.3.6.1", "1.3.6.1", 0}, CompareCase{"", "", 0}, CompareCase{"", "0", -1},
                      CompareCase{"1.3.6.1", ".1 3 6 1", 0}, CompareCase{"1.3.9", "1.3.10", -1},
                      // Unsigned: the largest sub-identifier sorts last, not first.
                      CompareCase{"1.4294967295", "1.2", 1},
                      CompareCase{"1.3.6.1.4.1.54321.2.121.1", "1.3.6.1.4.1.54321.2.121.2", -1},
                      CompareCase{"1.3.6.1.4.1.54321.2.121.1.1.9.1.3.5", "1.3.6.1.4.1.54321.2.121.1.1.9.1.4.1", -1}));

TEST(MibOid, ConstructorsCopyAndCut) {
    const uint32_t ids[] = {1, 3, 6, 1, 4};
    EXPECT_EQ(IdsOf(CMibOid(5, ids)), (std::vector<uint32_t>{1, 3, 6, 1, 4}));
    EXPECT_EQ(CMibOid(0, ids).Length(), 0u);
    // A null pointer wins over the length given with it: the result is empty.
    EXPECT_EQ(CMibOid(3, nullptr).Length(), 0u);
    // The explicit uint32_t selects the constructor for a single sub-identifier.
    EXPECT_EQ(CMibOid(uint32_t{7}).Text(), ".7");

    std::vector<uint32_t> many(150, 9);
    EXPECT_EQ(CMibOid(150, many.data()).Length(), 100u);

    CMibOid original(".1.3.6");
    CMibOid copy(original);
    // Changing the original after the copy shows that the two share no storage.
    original.IncrementLast();
    EXPECT_EQ(copy.Text(), ".1.3.6");
    EXPECT_EQ(original.Text(), ".1.3.7");
    copy = original;
    EXPECT_EQ(copy.Text(), ".1.3.7");
    // Assigning through a reference makes this a self-assignment without the compiler warning that
    // a plain one can raise.
    const CMibOid& same = copy;
    copy = same;
    EXPECT_EQ(copy.Text(), ".1.3.7");
}

TEST(MibOid, AppendIncrementAndClearKeepTheTextCurrent) {
    CMibOid oid(".1.3.6.1.4.1.54321.2.121.1");
    oid.IncrementLast();
    EXPECT_EQ(oid.Text(), ".1.3.6.1.4.1.54321.2.121.2");

    CMibOid base(".1.3.6.1.4.1.54321.2.121.1.1");
    base.Append(CMibOid("9.1.3.5"));
    EXPECT_EQ(base.Text(), ".1.3.6.1.4.1.54321.2.121.1.1.9.1.3.5");
    // 11 numbers plus the 4 appended.
    EXPECT_EQ(base.Length(), 15u);

    // 90 + 20 would be 110, so just the first ten of the appended numbers fit: positions 0 to 89
    // hold 2 and 90 to 99 hold 3.
    std::vector<uint32_t> ninety(90, 2), twenty(20, 3);
    CMibOid big(90, ninety.data());
    big.Append(CMibOid(20, twenty.data()));
    ASSERT_EQ(big.Length(), 100u);
    EXPECT_EQ(big.Id(89), 2u);
    EXPECT_EQ(big.Id(90), 3u);
    // Appending to a full OID changes nothing; the last number is still 3.
    big.Append(CMibOid("5"));
    EXPECT_EQ(big.Length(), 100u);
    EXPECT_EQ(big.Id(99), 3u);

    CMibOid empty;
    // With no last number to raise, the call leaves the OID empty.
    empty.IncrementLast();
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Text(), "");

    oid.Clear();
    EXPECT_EQ(oid.Length(), 0u);
    EXPECT_EQ(oid.Text(), "");
}

TEST(MibOid, PrefixTest) {
    CMibOid view(".1.3.6.1.4.1.54321.2.121.1");
    EXPECT_TRUE(view.IsPrefixOf(CMibOid(".1.3.6.1.4.1.54321.2.121.1.1.8.0")));
    // An OID counts as a prefix of itself, but a longer one is never a prefix of a shorter one, as
    // the last check shows.
    EXPECT_TRUE(view.IsPrefixOf(view));
    EXPECT_FALSE(view.IsPrefixOf(CMibOid(".1.3.6.1.4.1.54321.2.121.2")));
    EXPECT_FALSE(view.IsPrefixOf(CMibOid(".1.3.6.1")));
}

TEST(MibOid, ServiceOidRoundTripUsesTheServiceAllocation) {
    CMibOid oid(".1.3.6.1.4.1.54321.2.121.1");
    // Zeroed first because ToAsnOid frees what the record already holds; stray bytes would be
    // taken for a pointer.
    AsnObjectIdentifier asn{};
    ASSERT_TRUE(oid.ToAsnOid(&asn));
    ASSERT_EQ(asn.idLength, 10u);
    EXPECT_EQ(asn.ids[6], 54321u);
    // A second copy into the same record frees the first (the sanitizer build sees a leak
    // otherwise).
    ASSERT_TRUE(CMibOid("1.3").ToAsnOid(&asn));
    EXPECT_EQ(asn.idLength, 2u);

    CMibOid back;
    back.FromAsnOid(asn);
    EXPECT_EQ(back.Text(), ".1.3");
    SnmpUtilOidFree(&asn);
    EXPECT_EQ(asn.ids, nullptr);

    // This record borrows the vector's memory, so it must not be passed to SnmpUtilOidFree.
    std::vector<UINT> longIds(120, 4);
    AsnObjectIdentifier longOid{120, longIds.data()};
    back.FromAsnOid(longOid);
    EXPECT_EQ(back.Length(), 100u);

    // Claims five numbers but has none. As back still holds 100 from the step before, the length
    // of 0 also shows that the old content is dropped.
    AsnObjectIdentifier broken{5, nullptr};
    back.FromAsnOid(broken);
    EXPECT_EQ(back.Length(), 0u);

    AsnObjectIdentifier empty{};
    // An empty OID converts successfully, with length 0; it is not reported as a failure.
    ASSERT_TRUE(CMibOid().ToAsnOid(&empty));
    EXPECT_EQ(empty.idLength, 0u);
    SnmpUtilOidFree(&empty);
}

}  // namespace
