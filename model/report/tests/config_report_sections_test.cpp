// The report's sections for controller fields set by hand: the edge cases of the lookups
// and of the firmware-dependent lines.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/report/config_report.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

// The report goes to the callback and its lines are collected here, with an empty path as the
// first argument. A report that returns false marks the test as failed but does not stop it, so
// the caller still gets the lines collected up to then.
std::vector<std::string> Report(CController& c) {
    std::vector<std::string> lines;
    EXPECT_TRUE(c.WriteReport({}, "Report", [&](std::string_view l) { lines.emplace_back(l); }));
    return lines;
}

// Looks for the text anywhere inside a line, so leading blanks and trailing text do not matter:
// "Partition 1" is found in "    Partition 1, active". A test that must pin the end of a line
// needs a stricter comparison.
bool Has(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// A controller that was never read: number -1, so the message log request fails at once.
class SectionTest : public ::testing::Test {
protected:
    // The report reads the firmware build from bytes 24 to 27 of the info record, and the tests
    // choose between its line variants through this value.
    void SetBuild(uint32_t build) { c.info.SetU32(24, build); }
    // Declared before the controller, so it is constructed first and destroyed after it.
    platform::machine::ScopedMachineRoot root;
    CController c;
};

// One controller serves all cases. That works because each case sets both the count and record 0
// before it asks for a new report.
TEST_F(SectionTest, HostLinesFollowTheProcessorRecords) {
    struct Case {
        uint16_t count;
        HostProcessorRecord p;
        const char* line;  // nullptr: no "Processor:" line of the host
    } cases[] = {
        {0, {1, 6, 5, 2}, nullptr},
        {1, {2, 6, 5, 2}, nullptr},  // not x86
        {1, {1, 6, 0, 0}, "Processor:        x86 Family 6"},
        {1, {1, 6, 5, 2}, "Processor:        x86 Family 6 Model 5 Stepping 2"},
    };
    for (const auto& k : cases) {
        c.hostInfo.system.processorCount = k.count;
        c.hostInfo.system.processors[0] = k.p;
        const auto lines = Report(c);
        // Stops the test if the report is nearly empty; otherwise the case without a processor
        // line would pass on a report that has no host part at all.
        ASSERT_GT(lines.size(), 6u);
        // The host part ends before the controller's heading.
        std::string host;
        for (size_t i = 0; i < lines.size() && lines[i].find("Controller Information") == std::string::npos; ++i)
            host += lines[i] + "\n";
        if (k.line) {
            // The line end is part of the text searched for. Without it, "x86 Family 6" would also
            // be found in "x86 Family 6 Model 5 Stepping 2", and the case with model and stepping
            // 0 would prove nothing.
            EXPECT_NE(host.find(std::string(k.line) + "\n"), std::string::npos) << k.line;
        } else {
            EXPECT_EQ(host.find("Processor:"), std::string::npos);
        }
    }
}

// The builds sit on both sides of the limits: 0x1BFFFF is the last value below 0x1C0000, where the
// PCI speed line begins. At 0x1F0000 the DIMM text changes from "Not supported" to "Not present".
TEST_F(SectionTest, BoardLinesByFirmwareBuild) {
    struct Case {
        uint32_t build;
        bool pciSpeed;
        const char* dimm;
    } cases[] = {
        {0x1BFFFF, false, "Batt.Backup DIMM: Not supported"},
        {0x1C0000, true, "Batt.Backup DIMM: Not supported"},
        {0x1F0000, true, "Batt.Backup DIMM: Not present"},
    };
    for (const auto& k : cases) {
        SetBuild(k.build);
        const auto lines = Report(c);
        // Compares the result of the search with the expected flag, so the case below 0x1C0000
        // also proves that the line is absent.
        EXPECT_EQ(Has(lines, "Prim. PCI speed:"), k.pciSpeed) << std::hex << k.build;
        EXPECT_TRUE(Has(lines, k.dimm)) << std::hex << k.build;
    }
}

TEST_F(SectionTest, RamTypesAndBatteryRows) {
    struct Ram {
        uint8_t type, check;
        const char* text;
    } rams[] = {{0, 0, "30-pin"}, {5, 2, "SDRAM, ECC"}, {3, 1, "EDO, Parity"}, {9, 0, "???"}};
    for (const auto& r : rams) {
        c.board.SetU8(24, r.type);
        c.board.SetU8(25, r.check);
        EXPECT_TRUE(Has(Report(c), std::string("RAM Type:         ") + r.text)) << r.text;
    }
    // The loop leaves type 9 behind, so the type is set back to 5, the SDRAM code, before the
    // parameter heading is looked for.
    c.board.SetU8(24, 5);
    EXPECT_TRUE(Has(Report(c), "SDRAM Parameters (hex.):"));

    // Conditions for the battery rows: a build that supports the battery backup, and a nonzero
    // board byte 190. They are set once because only the state byte changes in the loop.
    SetBuild(0x1F0000);
    c.board.SetU8(190, 1);
    struct Battery {
        uint8_t state;
        const char* text;  // nullptr: no state line
    } batteries[] = {
        {0x86, "Battery Backup Enabled"},
        {0x80, "Bad Battery/Charger or Battery recharging"},
        {0x88, "SDRAM Data NOT Retained"},
        {0x81, "No Battery Installed"},
        {0x83, "No Battery Back-Up Circuit"},
        {0x8E, "Battery Backup Available"},
        {0x06, nullptr},  // bit 7 clear: no line
    };
    for (const auto& b : batteries) {
        // Bit 7 decides whether a state line appears at all, and the lower bits choose its text.
        // 0x86 and 0x06 differ only in that bit: the first gives "Battery Backup Enabled", the
        // second no line.
        c.board.SetU8(191, b.state);
        const auto lines = Report(c);
        if (b.text) EXPECT_TRUE(Has(lines, std::string("Batt.Back. State: ") + b.text)) << b.text;
        else EXPECT_FALSE(Has(lines, "Batt.Back. State:"));
    }
}

// The codes sit at the edges of the named groups: 10 has a name and 11 does not, 31 has none and
// 32 has one, 34 has a name and 35 does not.
TEST_F(SectionTest, IoChipNames) {
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {{0, "53C700"}, {7, "53C895"},    {10, "AIC7899"},   {11, "???"},
                 {31, "???"},   {32, "HPFC5000"}, {34, "HPFC5200C"}, {35, "???"}};
    for (const auto& k : cases) EXPECT_EQ(IoChipName(k.code), k.name) << k.code;
}

// The SCSI channel block from the channel information record (chip code at byte 1 of the
// kept answer, revision 2, bus type 3, connectors 4-7, terminators 12-13).
TEST_F(SectionTest, ScsiChannelBlockFromTheChannelInformationRecord) {
    struct Case {
        const char* what;
        uint32_t build;
        // Connector bytes 4 to 7 are internal 68pin, internal 50pin, external 68pin and external
        // 50pin; 1 gives "connected", 0 "not connected" and 255 no line. So 1, 255, 0, 255 in the
        // first case gives two lines. Terminator bytes 12 and 13 are narrow and wide, where 255
        // gives "NA". Bus type 1 adds "LVDS", 0 adds "SE" and 255 nothing.
        std::array<uint8_t, ChannelRecord::kInfoSize> info;
        std::vector<std::string> block;  // from "SCSI Term.:" to "Clustering:"
    } cases[] = {
        {"LVDS 53C895 from build 0x1C0000",
         0x1C0000,
         {0, 7, 0x02, 1, 1, 255, 0, 255, 0, 0, 0, 0, 1, 0},
         {"SCSI Term.:       Auto, LVDS      IOP Type:         53C895 Rev. 02", "narrow/wide:      active/inactive",
          "Internal 68pin:   connected", "External 68pin:   not connected"}},
        {"below build 0x1C0000 the name alone",
         0x1BFFFF,
         {0, 6, 0x14, 0, 1, 1, 1, 1, 0, 0, 0, 0, 255, 255},
         {"SCSI Term.:       Auto, SE        IOP Type:         53C875", "narrow/wide:      NA/NA",
          "Internal 68pin:   connected", "Internal 50pin:   connected", "External 68pin:   connected",
          "External 50pin:   connected"}},
        {"a revision of 255 is still shown; no bus type",
         0x210000,
         {0, 10, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 1},
         {"SCSI Term.:       Auto            IOP Type:         AIC7899 Rev. FF", "narrow/wide:      inactive/active"}},
        {"an unknown chip",
         0x210000,
         {0, 40, 0x01, 0, 255, 255, 255, 255, 0, 0, 0, 0, 1, 1},
         {"SCSI Term.:       Auto, SE        IOP Type:         ??? Rev. 01", "narrow/wide:      active/active"}},
    };
    c.channelCount = 1;
    SetFixedText(c.channels[0].label, "SCSI-A");
    c.channels[0].kind = CHANNEL_KIND_SCSI;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetBuild(k.build);
        c.channels[0].channelInfo = k.info;
        const auto lines = Report(c);
        size_t at = 0;
        while (at < lines.size() && !lines[at].starts_with("Channel:")) ++at;
        // Guards the accesses below: without a "Channel:" line the index equals the number of
        // lines, and reading there would be out of range.
        ASSERT_LT(at + 1, lines.size());
        EXPECT_EQ(lines[at], "Channel:          SCSI-A          Target ID:        0");
        std::vector<std::string> block;
        for (size_t i = at + 1; i < lines.size() && !lines[i].starts_with("Clustering:"); ++i)
            block.push_back(lines[i]);
        // The whole block is compared, so a connector line that should have been left out fails
        // the case just as a missing one does.
        EXPECT_EQ(block, k.block);
    }
}

TEST_F(SectionTest, FibreChannelBlockKeepsLeadingZerosOfTheWorldWideName) {
    c.channelCount = 1;
    ChannelRecord& ch = c.channels[0];
    ch.kind = CHANNEL_KIND_FIBRE;
    // Fields the test does not set must read as zero; the expected "Rev. 0.0" of the chip depends
    // on it.
    ch.fcInfo.fill(0);
    ctrlaccess::PutU16(ch.fcInfo, 4, 1062);
    ctrlaccess::PutU16(ch.fcInfo, 6, 2125);
    ctrlaccess::PutU16(ch.fcInfo, 20, 100);
    ctrlaccess::PutU16(ch.fcInfo, 22, 1);
    // The name is kept as two 32-bit halves, each printed with eight hex digits. 0x20000000 and
    // 0x00C0FFEE therefore give 2000000000C0FFEE; without the padding the two zeros in the middle
    // would be lost.
    ctrlaccess::PutU32(ch.fcInfo, 104, 0x20000000);
    ctrlaccess::PutU32(ch.fcInfo, 108, 0x00C0FFEE);
    ch.fcInfo[112] = 43;
    ch.fcInfo[113] = 40;
    ch.fcInfo[114] = 3;
    ch.fcInfo[118] = 8;
    ch.fcInfo[130] = 3;
    ctrlaccess::PutU16(ch.fcInfo, 126, 256);
    ctrlaccess::PutU16(ch.fcInfo, 128, 2048);
    std::memcpy(ch.fcInfo.data() + 70, "HPFC5200C", 9);  // revision 0 at 102
    // Revisions kept as one number are split into tens and units: 12 is shown as "Rev. 1.2", just
    // as 43 and 40 above become 4.3 and 4.0.
    ctrlaccess::PutU16(ch.fcInfo, 68, 12);
    ch.fcLink.fill(0);
    ctrlaccess::PutU32(ch.fcLink, 4, 3);
    ctrlaccess::PutU32(ch.fcLink, 16, 17);
    const auto lines = Report(c);
    // The second media type is expected on a line of its own with blanks in place of the label, as
    // a pair with an empty label is laid out.
    for (const char* line : {"World Wide Name:  2000000000C0FFEE (hex.)", "Link Speed[MBaud]:1062, 2125",
                             "Media Types:      Multimode Optical Fiber", "                  Shielded Twisted Pair",
                             "Topologies:       FC-AL", "Upper Level Prot: SCSI-FCP", "Service Classes:  3",
                             "ANSI Version:     4.0 ... 4.3", "Frame size[Byte]: 256 ... 2048",
                             "Current Topology: FC-AL", "Channel Status:   Down", "Clustering:       NA",
                             "IOP Type:         HPFC5200C Rev. 0.0", "GLM Chip:          Rev. 1.2"})
        EXPECT_TRUE(Has(lines, line)) << line;
    EXPECT_EQ(WorldWideNameText(0x1, 0x2), "0000000100000002 (hex.)");
}

TEST_F(SectionTest, HostDrivePartitionTables) {
    std::array<uint8_t, SECTOR_SIZE> sector{};
    // One active FAT16 partition over cylinders 0 to 99 of a 255 x 63 drive of 200 cylinders.
    uint8_t* e = sector.data() + PARTITION_ENTRIES_AT;
    e[0] = 0x80;
    e[4] = 0x06;
    ctrlaccess::PutU32(std::span<uint8_t>(sector), PARTITION_ENTRIES_AT + 8, 63);
    // The partition starts at sector 63, one track into the drive, so its length is 63 short of
    // 100 full cylinders of 255 * 63 = 16065 sectors. It ends at sector 1606499, the last one of
    // cylinder 99.
    ctrlaccess::PutU32(std::span<uint8_t>(sector), PARTITION_ENTRIES_AT + 12, 100 * 255 * 63 - 63);
    ctrlaccess::PutU16(std::span<uint8_t>(sector), PARTITION_SIGNATURE_AT, PARTITION_SIGNATURE);
    const PartitionGeometry geometry{200, 255, 63};
    // The reference stays valid for the whole test because no further drive is added to the list.
    CHostDrive& h = model::Editable(c.hostDrives).emplace_back();
    h.number = 3;
    h.heads = 255;
    h.sectors = 63;
    h.entry.setName("HD3");
    h.entry.setSize(200 * 255 * 63);
    h.partitions = DecodePartitionTable(sector, 0, 0, geometry);
    auto lines = Report(c);
    // Partition 2 was never filled in. It is still listed, with "No Partition entry" in place of
    // its values.
    for (const char* line :
         {"Host Drive 3", "Name:             HD3", "    Partition Table", "    Partition 1, active",
          "    Partition:        1", "    Start cyl.:       0", "    Partition 2", "    No Partition entry"})
        EXPECT_TRUE(Has(lines, line)) << line;
    EXPECT_FALSE(Has(lines, "Invalid partition table !"));

    // Only the signature is cleared and the entry for partition 1 stays intact, so its absence
    // from the next report shows that the signature alone decides. The report uses the decoded
    // table, hence the second decode.
    ctrlaccess::PutU16(std::span<uint8_t>(sector), PARTITION_SIGNATURE_AT, 0);
    h.partitions = DecodePartitionTable(sector, 0, 0, geometry);
    lines = Report(c);
    EXPECT_TRUE(Has(lines, "    Invalid partition table !"));
    EXPECT_FALSE(Has(lines, "Partition 1"));
}

TEST(ReportTime, StandardCalendarTextInLocalTime) {
    const char* tz = std::getenv("TZ");
    // Copied before setenv runs, because changing the environment may invalidate the pointer that
    // getenv returned. After that the pointer serves only to tell whether the variable was set.
    const std::string saved = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // A day below 10 is padded with a blank, as the 24-character calendar text has it.
    EXPECT_EQ(ReportTimeText(1796463000), "Sat Dec  5 09:30:00 2026");
    EXPECT_EQ(ReportTimeText(1797327000), "Tue Dec 15 09:30:00 2026");
    // In this notation the sign counts westwards, so "CET-1" lies one hour east of UTC and 09:30
    // becomes 10:30.
    setenv("TZ", "CET-1", 1);  // a rule, no time zone database needed
    tzset();
    EXPECT_EQ(ReportTimeText(1797327000), "Tue Dec 15 10:30:00 2026");
    // A variable that was not set before is removed again rather than left empty, so later tests
    // in the same process see the zone they started with.
    if (tz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// No field is set here: each of these headings must appear even when its section has nothing to
// list.
TEST_F(SectionTest, EmptyControllerStillHasEverySectionHeading) {
    const auto lines = Report(c);
    for (const char* heading :
         {"Controller Information", "IO Processor Information", "SCSI Device Information", "Logical Drive Information",
          "Pool Hot Fix Drives", "Host Drive Information", "Screen service messages / Async. events"})
        EXPECT_TRUE(Has(lines, heading)) << heading;
}

}  // namespace
}  // namespace model
