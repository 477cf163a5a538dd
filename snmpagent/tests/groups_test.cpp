// The cells of the MIB tables on the scan fixture, the machine with numbering gaps and the
// one with a RAID-10 array over RAID-1 drives, each value worked out from the machine file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "agent_fixture.h"
#include "snmpagent/mib_names.h"

using namespace snmpagent;

namespace kestrin_testing {
namespace {

// "INTEGER 4", "STRING HD0", "OID 4.1.1.1.2" (below B; "OID 0.0" for the empty link),
// "HEX 01 02 03", "GAUGE 0", "COUNTER 0".
std::string ValueText(const CMibValue& v) {
    // Puts the type in front of the value, so a cell with the right number but the wrong SNMP type
    // fails the comparison too.
    switch (v.type) {
        case CMibValue::Integer: return "INTEGER " + std::to_string(v.intValue);
        case CMibValue::Gauge32: return "GAUGE " + std::to_string(v.uintValue);
        case CMibValue::Counter32: return "COUNTER " + std::to_string(v.uintValue);
        case CMibValue::OctetString: {
            // An empty string counts as not printable and comes out as a bare "HEX", which keeps
            // it apart from text.
            bool text = !v.string.empty();
            // One byte outside 0x20 to 0x7E turns the whole string into hex: the bytes 01 01 01
            // become "HEX 01 01 01".
            for (unsigned char c : v.string) text = text && c >= 0x20 && c < 0x7F;
            if (text) return "STRING " + v.string;
            std::string hex = "HEX";
            for (unsigned char c : v.string) {
                // A space, two digits and the terminator fill the four bytes exactly; the unsigned
                // char keeps the value to two digits.
                char b[4];
                std::snprintf(b, sizeof b, " %02X", c);
                hex += b;
            }
            return hex;
        }
        case CMibValue::ObjectIdentifier: {
            // The trailing dot makes the match end at a whole sub-identifier, so a base ending in
            // 1 does not match a name that goes on with 12.
            const std::string base = MibObjectBase().Text() + ".";
            const std::string t = v.oid.Text();
            // Outside the base only the leading dot is dropped, which is how the empty link comes
            // out as "OID 0.0".
            return "OID " + (t.rfind(base, 0) == 0 ? t.substr(base.size()) : t.substr(1));
        }
        // No expected cell reads "none", so a value of another type fails its comparison.
        default: return "none";
    }
}

// One expected cell: the name is a suffix for Name(), the value is in ValueText's form, and the
// reason is printed when the check fails.
struct Cell {
    const char* name;
    const char* value;
    const char* why;
};

class GroupsTest : public AgentTest {
protected:
    void ExpectCells(std::initializer_list<Cell> cells);
};

void GroupsTest::ExpectCells(std::initializer_list<Cell> cells) {
    for (const Cell& c : cells) {
        const Reply r = Get(Name(c.name));
        // A failed GET stops the list here, before its binding is read as a value. A wrong value
        // only marks the test failed, so the remaining cells are still checked.
        ASSERT_EQ(r.status, SNMP_ERRORSTATUS_NOERROR) << c.name << ": " << c.why;
        EXPECT_EQ(ValueText(r.bindings[0].second), c.value) << c.name << ": " << c.why;
    }
}

TEST_F(GroupsTest, TheScanFixtureShowsItsDrivesLinks) {
    StartOn("scanfixture");
    // Names read table, column, controller row, then drive row, and a drive's row is its number +
    // 1: "3.1.8.1.2" is host drive 1, and its link "5.1.1.1.6" is RAID-1 drive 5. Since rows start
    // at 1, 0 can stand for none in the number columns, as "OID 0.0" does in the links. What an
    // owner column counts depends on the relation column beside it: logical drive 5 has 6 in
    // "6.1.7.1.6" for RAID-1 drive 5, because "6.1.9.1.6" is 1, while drive 9 has 3 in
    // "6.1.7.1.10" for host drive 2, because "6.1.9.1.10" is 3.
    ExpectCells({
        {"3.1.3.1.1", "INTEGER 4", "host drive 0 lies on the array drive"},
        {"3.1.15.1.1", "INTEGER 2", "the array failed (state 6)"},
        {"3.1.3.1.2", "INTEGER 3", "host drive 1 lies on RAID-1 drive 5"},
        {"3.1.8.1.2", "OID 5.1.1.1.6", "link to RAID-1 drive 5"},
        {"3.1.15.1.2", "INTEGER 0", "a building member is not missing"},
        {"3.1.3.1.3", "INTEGER 1", "host drive 2 on logical drive 9 of one disk"},
        {"3.1.7.1.3", "INTEGER 10", "base number 9 + 1"},
        {"3.1.10.1.3", "INTEGER 5", "host drive 4 follows it on drive 9"},
        {"3.1.11.1.3", "OID 3.1.1.1.5", "link to host drive 4"},
        {"3.1.12.1.3", "INTEGER 1", "it has a next host drive"},
        {"3.1.12.1.5", "INTEGER 0", "host drive 4 is the last on drive 9"},
        {"3.1.3.1.4", "INTEGER 1", "the foreign host drive has no logical drive"},
        {"3.1.8.1.4", "OID 0.0", "no base drive"},
        {"3.1.9.1.4", "INTEGER 0", "no base drive"},
        {"3.1.14.1.1", "INTEGER 26674860", "53349720 sectors halved"},
        {"4.1.3.1.2", "INTEGER 4", "RAID-5"},
        {"4.1.16.1.2", "INTEGER 2", "state 6, not patched"},
        {"4.1.7.1.2", "INTEGER 1", "its host drive 0"},
        {"4.1.10.1.2", "INTEGER 2", "first component logical drive 1"},
        {"4.1.11.1.2", "OID 6.1.1.1.2", "link to logical drive 1"},
        {"4.1.12.1.2", "INTEGER 1", "built from logical drives"},
        {"5.1.7.1.6", "INTEGER 2", "in no array: its first host drive, 1"},
        {"5.1.9.1.6", "INTEGER 2", "in no array, with a host drive"},
        {"5.1.10.1.6", "INTEGER 6", "master 5"},
        {"5.1.13.1.6", "INTEGER 0", "no array, so no next component"},
        {"5.1.14.1.6", "OID 0.0", "no next component"},
        {"5.1.18.1.6", "INTEGER 0", "nothing missing"},
        {"6.1.12.1.5", "INTEGER 0", "logical drive 4 is the missing component"},
        {"6.1.10.1.5", "HEX FF FF FF", "a missing drive has no first disk"},
        {"6.1.11.1.5", "OID 0.0", "a missing drive has no first disk"},
        {"6.1.13.1.4", "INTEGER 5", "logical drive 3 is followed by 4 in the array"},
        {"6.1.13.1.5", "INTEGER 0", "the last component"},
        {"6.1.7.1.6", "INTEGER 6", "master 5 belongs to RAID-1 drive 5"},
        {"6.1.9.1.6", "INTEGER 1", "in a RAID-1 drive"},
        {"6.1.13.1.6", "INTEGER 7", "member 6 follows the master"},
        {"6.1.15.1.6", "INTEGER 1", "the next member is a logical drive"},
        {"6.1.9.1.9", "INTEGER 5", "the pool hot fix drive belongs to nothing"},
        {"6.1.7.1.10", "INTEGER 3", "drive 9 carries host drive 2 first"},
        {"6.1.9.1.10", "INTEGER 3", "with a host drive"},
        {"6.1.10.1.2", "HEX 01 01 01", "logical drive 1 on channel 0, id 0, lun 0"},
        {"7.1.9.1.2.9.1", "INTEGER 3", "channel 1 id 8: logical drive 2"},
        {"7.1.1.1.2.9.1", "HEX 02 09 01", "channel 1 + 1, id 8 + 1, lun + 1"},
    });
}

TEST_F(GroupsTest, RowsCountControllersByPositionAcrossNumberingGaps) {
    StartOn("gaps");
    // Controller rows follow position, unlike drive rows: the controller numbered 2 is the second
    // one and gets row 2, where number + 1 would give 3. The channel and device tables must use
    // the same row in their names, numbers and links.
    ExpectCells({
        {"1.1.1.2", "INTEGER 2", "the second controller (number 2) is row 2"},
        {"2.1.2.2.1", "INTEGER 2", "its first channel names row 2"},
        {"2.1.3.2.1", "OID 1.1.1.2", "link to the controller's row"},
        {"7.1.7.2.1.1.1", "INTEGER 2", "its first device"},
        {"7.1.8.2.1.1.1", "OID 1.1.1.2", "link to the controller's row"},
    });
    // Row 3 is where number + 1 would have put the second controller, so its absence confirms the
    // count by position.
    EXPECT_EQ(Get(Name("1.1.1.3")).status, SNMP_ERRORSTATUS_NOSUCHNAME);
    EXPECT_EQ(Get(Name("3.1.1.1.1")).status, SNMP_ERRORSTATUS_NOSUCHNAME);  // disks only
}

TEST_F(GroupsTest, ARaid10ArrayIsBuiltFromRaid1Drives) {
    StartOn("enclosure_drives");
    // The component type in "4.1.12.1.2" goes with the table its link leads to: 2 here with a link
    // into 5.1, where the scan fixture has 1 with a link into 6.1. The component chain runs from
    // RAID-1 drive 1 (row 2) to drive 3 (row 4), where 0 ends it. "5.1.7.1.2" is 2 for array 1,
    // while the same 2 for RAID-1 drive 5 on the scan fixture meant host drive 1; "5.1.9" tells
    // them apart, with 1 for a data component and 2 for a drive in no array that carries a host
    // drive.
    ExpectCells({
        {"4.1.3.1.2", "INTEGER 5", "RAID-10"},
        {"4.1.10.1.2", "INTEGER 2", "first component: RAID-1 drive 1"},
        {"4.1.11.1.2", "OID 5.1.1.1.2", "link to RAID-1 drive 1"},
        {"4.1.12.1.2", "INTEGER 2", "built from RAID-1 drives"},
        {"5.1.7.1.2", "INTEGER 2", "RAID-1 drive 1 belongs to array 1"},
        {"5.1.8.1.2", "OID 4.1.1.1.2", "link to the array"},
        {"5.1.9.1.2", "INTEGER 1", "a data component"},
        {"5.1.9.1.4", "INTEGER 1", "a data component"},
        {"5.1.13.1.2", "INTEGER 4", "the next component is RAID-1 drive 3"},
        {"5.1.15.1.2", "INTEGER 2", "a RAID-1 drive"},
        {"5.1.13.1.4", "INTEGER 0", "the last component"},
        {"5.1.9.1.6", "INTEGER 2", "RAID-1 drive 5 in no array carries host drive 1"},
        {"6.1.8.1.3", "OID 5.1.1.1.2", "member 2 belongs to RAID-1 drive 1"},
        {"3.1.8.1.1", "OID 4.1.1.1.2", "host drive 0 lies on the array"},
    });
}

}  // namespace
}  // namespace kestrin_testing
