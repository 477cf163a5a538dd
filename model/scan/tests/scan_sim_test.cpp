// The configuration scan and the partition tables of host drives against the simulated
// controllers: the same golden model as the scan's fixture transport, the firmware steps,
// and partition tables written through the block requests into the drive's sectors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "model/drives/partition_table.h"
#include "model/scan/tests/scan_fixture.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

// These tests run the configuration scan against simulated controllers seeded from named samples
// and check the model it builds. Open seeds a sample, starts the access layer, creates the
// controller and clears the request journal, so the journal then holds only what the scan under
// test asks. The partition tests scan once to learn the drive's geometry, write partition tables
// into its sectors, then scan again and read the result from the first host drive. That order
// matters, because every sector address is computed from the geometry of the first scan.
constexpr uint32_t kDriveTable = 0x1000000F;
constexpr uint32_t kDriveTablePart = 0x10000034;
constexpr uint32_t kHostList = 0x10010001;
constexpr uint32_t kHostListAll = 0x10010002;
constexpr uint32_t kClusterData = 0x10010006;

// Owns one machine root and one controller per test. A test may call Open more than once; each
// call replaces the controller, so a reference from an earlier call must not be used afterwards.
class ScanSimTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The controller goes first, so that it does not outlive the transport table it was opened
        // through.
        controller_.reset();
        ctrlaccess::ResetTransportTable();
    }

    CController& Open(std::string_view sample) {
        std::string error;
        EXPECT_TRUE(sim::SeedSample(sample, &error)) << error;
        EXPECT_EQ(ctrlaccess::AccessInit(0), 0);
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        EXPECT_EQ(controller_->status, 0u) << std::hex << controller_->status;
        // Creating the controller sends requests of its own; clearing here keeps them out of the
        // counts Asked returns.
        EXPECT_TRUE(sim::ClearJournal());
        return *controller_;
    }

    // Counts the journal entries since the last Open that are firmware commands with this
    // sub-opcode. Both fields are compared, so entries with another control code do not count.
    static size_t Asked(uint32_t subOpcode) {
        auto journal = sim::ReadJournal();
        EXPECT_TRUE(journal.has_value());
        return static_cast<size_t>(std::count_if(journal->begin(), journal->end(), [&](const sim::JournalEntry& e) {
            return e.controlCode == sim::DRV_FIRMWARE_COMMAND && e.subOpcode == subOpcode;
        }));
    }

    // Declared before controller_, so it is destroyed after it: the simulated machine lasts as
    // long as the controller does.
    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CController> controller_;
};

// A file that cannot be opened gives an empty string; the caller turns that into a failure that
// prints the current dump.
std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(SCAN_GOLDEN_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ScanSimTest, SimulatedFixtureScansToTheGoldenModel) {
    CController& c = Open("scanfixture");
    ASSERT_TRUE(c.Rescan()) << std::hex << c.status;
    const std::string dump = DumpModel(c);
    const std::string golden = ReadGolden("scan_fixture_sim.txt");
    ASSERT_FALSE(golden.empty()) << "golden file missing; the model reads:\n" << dump;
    EXPECT_EQ(dump, golden) << dump;
}

// The scan fixture at each firmware step: what is asked, and what the model then holds.
struct StepCase {
    // The counts are exact numbers of requests in one scan; the two flags only say whether that
    // kind of request is made at all.
    const char* sample;
    size_t tableReads, tableParts;
    bool hostLists, clusterData;
    size_t hostDrives;
};

TEST_F(ScanSimTest, EachFirmwareStepAsksWhatItHasAndFindsTheSameDrives) {
    const StepCase cases[] = {
        {"scan_fw18", 1, 0, false, false, 3},  // lists made up: array, RAID-1 drive, drive 9
        {"scan_fw19", 1, 0, true, false, 5},  {"scan_fw25", 0, 2, true, false, 5},
        {"scan_fw30", 0, 2, true, true, 5},   {"scanfixture", 0, 2, true, true, 5},
    };
    for (const StepCase& s : cases) {
        SCOPED_TRACE(s.sample);
        CController& c = Open(s.sample);
        ASSERT_TRUE(c.Rescan()) << std::hex << c.status;
        EXPECT_EQ(Asked(kDriveTable), s.tableReads);
        EXPECT_EQ(Asked(kDriveTablePart), s.tableParts);
        EXPECT_EQ(Asked(kHostList) > 0, s.hostLists);
        // The whole-controller list is read exactly once per scan, whereas the list checked above
        // may be asked for several times.
        EXPECT_EQ(Asked(kHostListAll), s.hostLists ? 1u : 0u);
        EXPECT_EQ(Asked(kClusterData) > 0, s.clusterData);

        EXPECT_EQ(c.logicalDrives.size(), 9u);  // drive 4 as the array's missing component
        ASSERT_EQ(c.mirrorDrives.size(), 1u);
        EXPECT_EQ(c.mirrorDrives[0].logicalIndices.size(), 3u);
        ASSERT_EQ(c.arrayDrives.size(), 1u);
        EXPECT_EQ(c.arrayDrives[0].logicalIndices.size(), 4u);
        EXPECT_EQ(c.hostDrives.size(), s.hostDrives);
        // The controller's own host drives sorted by number; the other controller's one last.
        ASSERT_FALSE(c.hostDrives.empty());
        // The foreign drive is known only from the host lists, so firmware without them shows own
        // drives alone. With lists, 5 host drives give own = 4 and the loop compares three pairs;
        // the foreign drive stays out because it is placed last whatever its number.
        const bool foreignLast = s.hostLists;
        const size_t own = c.hostDrives.size() - (foreignLast ? 1 : 0);
        for (size_t i = 1; i < own; ++i)
            EXPECT_LT(c.hostDrives[i - 1].number, c.hostDrives[i].number) << "sorted by number";
        if (foreignLast) {
            EXPECT_EQ(c.hostDrives.back().number, 3);
            EXPECT_EQ(c.hostDrives.back().ownerWord, -1);
        }
        // A builder stands for a free number, so neither a logical drive nor a host drive may
        // already use it.
        for (const CDriveBuilder& b : c.builders) {
            EXPECT_LT(c.FindLogicalDrive(static_cast<uint16_t>(b.number)), 0);
            EXPECT_LT(c.FindHostDrive(static_cast<uint16_t>(b.number)), 0);
        }
    }
}

// ---- partition tables written into the simulated drive --------------------------------

struct Entry {
    uint8_t type;
    uint32_t relative;  // first sector, from the table (or from the extended base for type 5)
    uint32_t count;
};

// Builds one partition table sector: entries fill the slots in the order given, unused slots stay
// zero, and the signature is set last. The standard layout has room for four entries; a fifth
// would run into the signature.
std::array<uint8_t, SECTOR_SIZE> TableSector(std::initializer_list<Entry> entries) {
    std::array<uint8_t, SECTOR_SIZE> s{};
    size_t i = 0;
    for (const Entry& e : entries) {
        const size_t at = PARTITION_ENTRIES_AT + PARTITION_ENTRY_SIZE * i++;
        s[at + 4] = e.type;
        ctrlaccess::PutU32(s, at + 8, e.relative);
        ctrlaccess::PutU32(s, at + 12, e.count);
    }
    ctrlaccess::PutU16(s, PARTITION_SIGNATURE_AT, PARTITION_SIGNATURE);
    return s;
}

// Writes one sector through the block request: a head with drive, start sector and a count of 1,
// followed by the data. A failed ASSERT here leaves only this helper, and the calling test goes
// on.
void WriteSector(uint8_t hostDrive, uint32_t sector, const std::array<uint8_t, SECTOR_SIZE>& data) {
    std::array<uint8_t, ctrlaccess::BLOCK_RECORD_HEAD_SIZE + SECTOR_SIZE> record{};
    ctrlaccess::PutU16(record, 0, 0);
    ctrlaccess::PutU16(record, 2, hostDrive);
    ctrlaccess::PutU32(record, 4, sector);
    ctrlaccess::PutU32(record, 8, 1);
    std::copy(data.begin(), data.end(), record.begin() + ctrlaccess::BLOCK_RECORD_HEAD_SIZE);
    ASSERT_EQ(ctrlaccess::WriteHostDriveBlocks(record), 0u);
}

class PartitionSimTest : public ScanSimTest {
protected:
    // The default machine's first host drive, scanned once to learn its geometry.
    CHostDrive& FirstHostDrive() {
        // Opens a fresh machine, so this has to run before Cylinder, WriteSector or Rescanned.
        // Callers copy the drive number out at once rather than keep the reference across the
        // second scan.
        CController& c = Open("default");
        EXPECT_TRUE(c.Rescan());
        EXPECT_FALSE(c.hostDrives.empty());
        return c.hostDrives.front();
    }
    uint32_t Cylinder() const {
        const CHostDrive& h = controller_->hostDrives.front();
        return uint32_t{h.heads} * h.sectors;
    }
    const CHostDrive& Rescanned() {
        EXPECT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        return controller_->hostDrives.front();
    }
};

TEST_F(PartitionSimTest, ExtendedChainIsFollowedToItsEnd) {
    const auto hostNumber = static_cast<uint8_t>(FirstHostDrive().number);
    const uint32_t cyl = Cylinder();
    // With a cylinder of 0 sectors all three tables would land on sector 0 and overwrite each
    // other.
    ASSERT_GT(cyl, 0u);
    // A primary FAT16 partition over cylinders 1-9, an extended one from cylinder 10 to 39
    // holding two logical drives (one hidden), each in its own table of the chain.
    const uint32_t ext = 10 * cyl;
    WriteSector(hostNumber, 0, TableSector({{4, cyl, 9 * cyl}, {5, ext, 30 * cyl}}));
    // The link's start counts from the extended base, so 10 * cyl means cylinder 20. The data
    // entry counts from its own table and starts at cylinder 11.
    WriteSector(hostNumber, ext, TableSector({{6, cyl, 9 * cyl}, {5, 10 * cyl, 20 * cyl}}));
    WriteSector(hostNumber, ext + 10 * cyl, TableSector({{0x16, cyl, 19 * cyl}}));

    const CHostDrive& h = Rescanned();
    EXPECT_EQ(h.partitions.signature, PARTITION_SIGNATURE);
    EXPECT_EQ(FixedTextView(h.partitions.entries[0].typeName), "FAT16");
    EXPECT_EQ(h.partitions.entries[0].startCylinder, 1);
    EXPECT_EQ(h.partitions.entries[0].endCylinder, 9);
    EXPECT_EQ(h.partitions.entries[1].type, PARTITION_TYPE_EXTENDED);
    EXPECT_EQ(h.partitions.entries[1].endCylinder, 39);
    ASSERT_EQ(h.extendedTables.size(), 2u);
    EXPECT_EQ(h.extendedTables[0].tableStart, ext);
    EXPECT_EQ(h.extendedTables[0].entries[0].firstSector, ext + cyl);
    EXPECT_EQ(FixedTextView(h.extendedTables[0].entries[0].typeName), "BIGDOS");
    EXPECT_EQ(h.extendedTables[1].tableStart, ext + 10 * cyl);
    // The table lies at cylinder 20 and its entry starts one cylinder further on.
    EXPECT_EQ(h.extendedTables[1].entries[0].startCylinder, 21);
    EXPECT_EQ(h.extendedTables[1].entries[0].type, 6);  // hidden: the bit is not part of the type
    // The type is reported as plain 6, so only the name still tells a hidden partition from an
    // ordinary one.
    EXPECT_NE(FixedTextView(h.extendedTables[1].entries[0].typeName), "BIGDOS");
    EXPECT_EQ(h.logicalPartitions, 2);
}

TEST_F(PartitionSimTest, CyclicChainEndsAtATableAlreadyRead) {
    const auto hostNumber = static_cast<uint8_t>(FirstHostDrive().number);
    const uint32_t cyl = Cylinder();
    const uint32_t ext = 10 * cyl;
    WriteSector(hostNumber, 0, TableSector({{5, ext, 30 * cyl}}));
    // The second table links back to the first: ext -> ext + 10 cyl -> ext -> ...
    WriteSector(hostNumber, ext, TableSector({{6, cyl, 9 * cyl}, {5, 10 * cyl, 20 * cyl}}));
    // A link of 0 is the extended base itself, which is the table read first.
    WriteSector(hostNumber, ext + 10 * cyl, TableSector({{6, cyl, 9 * cyl}, {5, 0, 30 * cyl}}));

    const CHostDrive& h = Rescanned();
    ASSERT_EQ(h.extendedTables.size(), 2u);
    EXPECT_EQ(h.logicalPartitions, 2);
}

TEST_F(PartitionSimTest, SectorWithoutSignatureGivesNoPartitions) {
    const auto hostNumber = static_cast<uint8_t>(FirstHostDrive().number);
    auto s = TableSector({{4, Cylinder(), 9 * Cylinder()}});
    // The entry stays valid and only one signature byte changes, so the signature alone decides
    // the outcome.
    s[PARTITION_SIGNATURE_AT] = 0;
    WriteSector(hostNumber, 0, s);
    const CHostDrive& h = Rescanned();
    for (const PartitionInfo& p : h.partitions.entries) EXPECT_EQ(p.empty, 1);
    EXPECT_TRUE(h.extendedTables.empty());
}

}  // namespace
}  // namespace model::testing
