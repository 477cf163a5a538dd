// The logical drive's operations: the RAID-10 pairing, the array build record and its
// bound, the array capacity and the device patch results.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/drives/array_record.h"
#include "model/drives/mirror_pairing.h"
#include "model/drives/tests/drive_ops_fixture.h"

namespace model::testing {
namespace {

using LogicalDriveOpsTest = DriveOpsFixture;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Tests the pairing function alone, then the logical drive's operations against a scripted
// controller. The pairing table goes straight into PairForMirrors. The other tests build a small
// model with AddDisk and AddLogical after Use, run one operation on a drive, and judge it by its
// status and by the requests RequestsOf finds for an opcode. The drive the operation is called on
// is a component itself, so a selection of three makes four.
TEST(MirrorPairingTest, PairsAcrossChannelsWherePossible) {
    struct Case {
        const char* what;
        std::vector<PairingDrive> drives;
        int32_t first;
        bool ok;
        Pairs pairs;
        bool redundant;
    };
    // Each drive is an index and a channel. In "A A A B" drive 0 pairs with 3 across channels,
    // which leaves 1 and 2 together on channel 0, so the result is valid but not channel
    // redundant. In "three channels" pairing 0 with 1 would strand 2 and 3 on channel 2, hence the
    // pairs (2, 0) and (1, 3). An odd count is refused, and channel 20 is the highest these rows
    // accept.
    const std::vector<Case> cases = {
        {"A A B B", {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 0, true, {{0, 2}, {1, 3}}, true},
        {"all on A", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, true, {{0, 1}, {2, 3}}, false},
        {"A A A B", {{0, 0}, {1, 0}, {2, 0}, {3, 1}}, 0, true, {{0, 3}, {1, 2}}, false},
        {"own pair first", {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 3, true, {{1, 3}, {0, 2}}, true},
        {"three channels", {{0, 0}, {1, 1}, {2, 2}, {3, 2}}, 0, true, {{2, 0}, {1, 3}}, true},
        {"three drives", {{0, 0}, {1, 1}, {2, 0}}, 0, false, {}, true},
        {"channel 21", {{0, 0}, {1, 21}}, 0, false, {}, true},
        {"channel 20", {{0, 0}, {1, 20}}, 0, true, {{0, 1}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The second argument is the drive whose pair must come first: with 3 the same four drives
        // give (1, 3) before (0, 2).
        const Pairing p = PairForMirrors(k.drives, k.first);
        EXPECT_EQ(p.status == 0, k.ok);
        if (!k.ok) {
            EXPECT_EQ(p.status, AbsResult(ABS_INVALID_PARAMETER));
            // A refused row ends here, so its pairs and redundant columns are placeholders that
            // nothing compares.
            continue;
        }
        EXPECT_EQ(p.pairs, k.pairs);
        EXPECT_EQ(p.channelRedundant, k.redundant);
    }
}

TEST_F(LogicalDriveOpsTest, Raid10CreatePairsNamesTheMastersAndSelectsThem) {
    Use(0x21);
    // Drives 1 and 4 get explicit sizes so that each pair has a clear larger drive: 1 in the pair
    // with 3, and 4 in the pair with 2.
    const int32_t self = AddLogical(1, AddDisk(0, 0), 0x200000);
    const int32_t a2 = AddLogical(2, AddDisk(0, 1));
    const int32_t b3 = AddLogical(3, AddDisk(1, 0));
    const int32_t b4 = AddLogical(4, AddDisk(1, 1), 0x300000);
    CLogicalDrive& drive = controller_->logicalDrives[static_cast<size_t>(self)];
    for (const int32_t i : {a2, b3, b4}) drive.SelectDrive(i);
    bool redundant = false;
    ASSERT_TRUE(drive.Create(redundant)) << std::hex << drive.status;
    EXPECT_TRUE(redundant);
    // Pairs (1, 3) and (2, 4); the smaller drive of each is the master.
    const auto added = RequestsOf(Firmware(OP_ADD_MEMBER));
    ASSERT_EQ(added.size(), 2u);
    // The parameter is the drive that joins and the first data word is its master. So 1 joins 3
    // and 4 joins 2, and the names below go to the masters.
    EXPECT_EQ(added[0].parameter, 1u);
    EXPECT_EQ(ctrlaccess::GetU32(added[0].data, 0), 3u);
    EXPECT_EQ(added[1].parameter, 4u);
    EXPECT_EQ(ctrlaccess::GetU32(added[1].data, 0), 2u);
    const auto names = RequestsOf(Firmware(OP_NAME));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].parameter, 3u);
    EXPECT_EQ(std::string(names[0].data.begin(), names[0].data.begin() + 6), "LD_000");
    EXPECT_EQ(std::string(names[1].data.begin(), names[1].data.begin() + 6), "LD_001");
    // Create replaces the three drives selected above with the two masters, the calling drive's
    // pair first.
    EXPECT_EQ(drive.selected, (std::vector<int32_t>{b3, a2}));
}

TEST_F(LogicalDriveOpsTest, Raid4RecordListsFourComponentsThreeForData) {
    Use(0x21);
    const int32_t self = AddLogical(2, AddDisk(0, 0));
    CLogicalDrive& drive = controller_->logicalDrives[static_cast<size_t>(self)];
    for (uint16_t n : {5, 6, 7}) drive.SelectDrive(AddLogical(n, AddDisk(1, n)));
    bool redundant = false;
    uint16_t arrayNumber = 0;
    // Level 0x84 is stored as level 4. The array takes the number of the calling drive, 2, which
    // is also the master number in the record.
    ASSERT_TRUE(drive.BuildArray(0x84, redundant, arrayNumber, 32)) << std::hex << drive.status;
    EXPECT_EQ(arrayNumber, 2u);
    const auto built = RequestsOf(Firmware(OP_BUILD_ARRAY));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].address, 2u);
    ArrayRecord record;
    ASSERT_EQ(built[0].data.size(), ARRAY_RECORD_SIZE);
    std::copy(built[0].data.begin(), built[0].data.end(), record.bytes.begin());
    EXPECT_EQ(record.level(), 4u);
    EXPECT_EQ(record.dataCount(), 3u);
    EXPECT_EQ(record.masterNumber(), 2u);
    EXPECT_EQ(record.name(), "RAID4");
    EXPECT_EQ(record.stripe(), 32u) << "16 KB stripes, in sectors";
    EXPECT_EQ(record.Components(), 4u);
    // Components are indexed from 0 in order of selection after the calling drive: 2, 5, 6, 7.
    // Index 4 must therefore hold the end entry.
    EXPECT_EQ(record.ComponentNumber(3), 7u);
    EXPECT_EQ(record.ComponentNumber(4), ARRAY_END_ENTRY);
    EXPECT_EQ(record.arrayFlags() & ARRAY_FLAG_PROGRESS_33, ARRAY_FLAG_PROGRESS_33);
    // Every component's host drive is taken off first.
    EXPECT_EQ(RequestsOf(Firmware(OP_REMOVE_HOST)).size(), 4u);
}

TEST_F(LogicalDriveOpsTest, MoreComponentsThanTheRecordHoldsAreRefusedUnsent) {
    // The calling drive adds one component. One less than the maximum selected fills the record
    // exactly, and the maximum selected is one too many.
    for (const size_t selectedCount : {ARRAY_MAX_COMPONENTS - 1, ARRAY_MAX_COMPONENTS}) {
        SCOPED_TRACE(selectedCount);
        Use(0x21);
        const int32_t self = AddLogical(0, AddDisk(0, 0));
        for (size_t i = 0; i < selectedCount; ++i)
            controller_->logicalDrives[static_cast<size_t>(self)].SelectDrive(
                AddLogical(static_cast<uint16_t>(i + 1), AddDisk(1, static_cast<int32_t>(i))));
        CLogicalDrive& drive = controller_->logicalDrives[static_cast<size_t>(self)];
        bool redundant = false;
        uint16_t arrayNumber = 0;
        const bool fits = selectedCount + 1 <= ARRAY_MAX_COMPONENTS;
        EXPECT_EQ(drive.BuildArray(5, redundant, arrayNumber, 0), fits);
        // The bound has to be checked before the record goes out, so a refused build leaves no
        // build request at all.
        EXPECT_EQ(RequestsOf(Firmware(OP_BUILD_ARRAY)).size(), fits ? 1u : 0u);
        if (fits) {
            ArrayRecord record;
            const auto built = RequestsOf(Firmware(OP_BUILD_ARRAY));
            std::copy(built[0].data.begin(), built[0].data.end(), record.bytes.begin());
            EXPECT_EQ(record.Components(), ARRAY_MAX_COMPONENTS);
            // Only a full record shows this: an entry written past the last place would turn up as
            // nonzero flags.
            EXPECT_EQ(record.arrayFlags(), 0u) << "the component entries stop before the flags";
        } else {
            EXPECT_EQ(drive.status, AbsResult(ABS_INVALID_PARAMETER));
        }
        // Use is called again on the next turn, so this turn's transport is taken out first.
        ScriptedTransport::Uninstall();
    }
}

TEST_F(LogicalDriveOpsTest, RefusedArrayCapacityIsReported) {
    // The script refuses the capacity request, so the success for 0 below can only come from
    // sending nothing, and the request count stays at 1.
    Use(0x21, [](ScriptedController& c) { c.answers[Firmware(OP_ARRAY_CAPACITY)] = Fail(kRefused); });
    const int32_t self = AddLogical(3, AddDisk(0, 2));
    CLogicalDrive& drive = controller_->logicalDrives[static_cast<size_t>(self)];
    EXPECT_FALSE(drive.SetArrayCapacity(0x400000));
    EXPECT_EQ(drive.status, kRefused);
    EXPECT_TRUE(drive.SetArrayCapacity(0)) << "no capacity asks for nothing";
    EXPECT_EQ(RequestsOf(Firmware(OP_ARRAY_CAPACITY)).size(), 1u);
}

}  // namespace
}  // namespace model::testing
