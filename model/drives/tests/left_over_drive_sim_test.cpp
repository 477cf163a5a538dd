// Which logical drives of a scanned machine count as left over: a single disk that no array,
// RAID-1 drive, pool or host drive uses, named as a new disk of its place or not named, and
// nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/drives/left_over_drive.h"
#include "model/drives/tests/sim_round_trip_fixture.h"

namespace model::testing {
namespace {

// Drive 9 on the default machine's free disk (channel 0, position 4), before the array.
const std::string kArray = "[array 0 1]\n";
// Builds a find-and-replace edit that puts the section of drive 9 in front of the array's. The
// replacement ends with the matched header, since the array would otherwise lose it.
std::pair<std::string, std::string> Drive9(const std::string& keys) {
    return {kArray, "[logical 0 9]\n" + keys + "\n" + kArray};
}
// The empty replacement deletes the section, so the search text has to spell out all its lines.
// Drive 7 itself stays, now without a host drive.
const std::pair<std::string, std::string> kNoHostOn7{
    "[host 0 2]\nbase = 7\nname = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n", ""};
// Drive 7 (channel 0, target id 3) named as the builder names a new disk there.
const std::pair<std::string, std::string> kNewDiskName7{"name = \"LD_007\"", "name = \"PD_A003\""};

using LeftOverDriveSimTest = SimRoundTripTest;

// Most cases change one thing about a drive that would otherwise count: its kind, its state, its
// user or its name. A drive without a name counts, but one with a name that does not fit its disk
// does not, so LD_007 is kept out until it is renamed PD_A003.
TEST_F(LeftOverDriveSimTest, OnlyAnUnusedSingleDiskDriveIsLeftOver) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
        uint16_t drive;
        bool leftOver;
    };
    // Ends with a line break so that a case can append further keys, such as the failed state.
    const std::string disk = "kind = disk\ndisks = 0:4\nname = \"PD_A005\"\n";
    const std::vector<Case> cases{
        {"a single disk without host drive", {Drive9(disk)}, 9, true},
        {"the same drive unnamed", {Drive9("kind = disk\ndisks = 0:4\n")}, 9, true},
        {"a one-disk chain", {Drive9("kind = chain\ndisks = 0:4\nname = \"PD_A005\"\n")}, 9, false},
        {"a failed single disk", {Drive9(disk + "state = 0x01\n")}, 9, false},
        {"a single disk with its host drive",
         {Drive9(disk),
          {"[host 0 2]\n", "[host 0 9]\nbase = 9\nname = \"PD_A005\"\nsize = 0\nstart = 0\n\n[host 0 2]\n"}},
         9,
         false},
        {"a private hot fix drive",
         {Drive9(disk), {"components = 1 2 3 4\n", "components = 1 2 3 4\nhot_fix = 9\n"}},
         9,
         false},
        {"named after another disk", {Drive9("kind = disk\ndisks = 0:4\nname = \"PD_A004\"\n")}, 9, false},
        {"a drive of the configuration that lost its host drive", {kNoHostOn7}, 7, false},
        {"the same named as a new disk", {kNoHostOn7, kNewDiskName7}, 7, true},
        {"a new disk's drive with its host drive", {kNewDiskName7}, 7, false},
        {"an array component", {kNoHostOn7}, 2, false},
        {"the array's master", {kNoHostOn7}, 1, false},
        {"a RAID-1 master", {kNoHostOn7}, 5, false},
        {"a RAID-1 member", {kNoHostOn7}, 6, false},
        {"a pool hot fix drive", {kNoHostOn7}, 8, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Open("default", k.edits);
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        const CLogicalDrive* ld = Logical(k.drive);
        ASSERT_NE(ld, nullptr);
        EXPECT_EQ(IsLeftOverDiskDrive(*ld), k.leftOver);
        // A need of 0 shuts out no drive for its size, so the list has to agree with the
        // single-drive check above.
        const std::vector<int32_t> found = LeftOverDiskDrives(*controller_, 0);
        // Looks only for the drive of this case, because other drives may be left over at the same
        // time.
        const bool listed =
            std::find(found.begin(), found.end(), controller_->FindLogicalDrive(k.drive)) != found.end();
        EXPECT_EQ(listed, k.leftOver);
        // GoogleTest calls TearDown once more after the test body, so it has to bear a second call
        // with nothing open.
        TearDown();
    }
}

TEST_F(LeftOverDriveSimTest, ALeftOverDriveTooSmallForTheNeedIsNotListed) {
    // Drive 7 needs both edits to count: no host drive, and the name of a new disk.
    Open("default", {Drive9("kind = disk\ndisks = 0:4\nname = \"PD_A005\"\n"), kNoHostOn7, kNewDiskName7});
    ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
    const CLogicalDrive* nine = Logical(9);
    const CLogicalDrive* seven = Logical(7);
    ASSERT_NE(nine, nullptr);
    ASSERT_NE(seven, nullptr);
    const uint32_t capacity = nine->record.capacity();
    // With a capacity of zero the first comparison below would ask for nothing and prove nothing.
    ASSERT_GT(capacity, 0u);
    // The vectors are compared in order, so drive 7 has to be listed before drive 9.
    const std::vector<int32_t> both{controller_->FindLogicalDrive(7), controller_->FindLogicalDrive(9)};
    // The limit is inclusive: a drive exactly as large as the need is still listed.
    EXPECT_EQ(LeftOverDiskDrives(*controller_, std::min(capacity, seven->record.capacity())), both);
    const std::vector<int32_t> none;
    // One sector more than the larger drive has rules out both.
    EXPECT_EQ(LeftOverDiskDrives(*controller_, std::max(capacity, seven->record.capacity()) + 1), none);
}

}  // namespace
}  // namespace model::testing
