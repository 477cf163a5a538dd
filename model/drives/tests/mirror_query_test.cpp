// The RAID-1 drive's cluster and disk format queries: whether a change is allowed from this
// node, whether the owner has the drive unmounted, and whether a member has the old format,
// by firmware version and build.

#include <gtest/gtest.h>

#include "model/drives/tests/drive_ops_fixture.h"

namespace model::testing {
namespace {

using MirrorQueryTest = DriveOpsFixture;

// Runs three queries of a RAID-1 drive over a table of firmware versions, cluster bits and disk
// formats. Each row builds a fresh controller with a two-member mirror and up to two host drives,
// then compares all three answers. The cluster answers come from the first host drive, and the
// format answer from the firmware minor version, the build and the members' disks. The constant is
// the first build at which a disk's old format counts.
constexpr uint32_t kNewFormatBuild = 0x210000;

TEST_F(MirrorQueryTest, ClusterAndDiskFormatQueriesFollowTheFirstHostDriveAndTheMembers) {
    struct Case {
        const char* what;
        uint8_t minor;
        uint32_t build;
        bool hostDrive;
        uint8_t clusterType;
        uint8_t mountedHere;
        uint8_t mountedByOwner;
        int oldFormatMember;  // member whose disk has the old format, -1 none
        bool allowed;
        bool foreignUnmounted;
        bool oldFormat;
    };
    // The first row has no old disk marked and still expects the old format, so below x.30 the
    // version alone decides. For a shared drive on x.30, not being mounted here forbids the
    // change, while mounted here but not by the owner is allowed and reported as foreign
    // unmounted.
    const Case cases[] = {
        {"below x.30 cluster bits are not looked at", 29, kNewFormatBuild, true, CLUSTER_SHARED, 0, 0, -1, true, false,
         true},
        {"x.30 shared, mounted here and by the owner", 30, kNewFormatBuild, true, CLUSTER_SHARED, 1, 1, -1, true, false,
         false},
        {"x.30 shared, mounted elsewhere only", 30, kNewFormatBuild, true, CLUSTER_SHARED, 0, 1, -1, false, false,
         false},
        {"x.30 shared, the owner has it unmounted", 30, kNewFormatBuild, true, CLUSTER_SHARED, 1, 0, -1, true, true,
         false},
        {"x.30 private drive is no cluster drive", 30, kNewFormatBuild, true, CLUSTER_PRIVATE, 0, 0, -1, true, false,
         false},
        {"x.30 without host drives", 30, kNewFormatBuild, false, CLUSTER_NONE, 0, 0, -1, true, false, false},
        {"a building member's old disk", 30, kNewFormatBuild, true, CLUSTER_NONE, 0, 0, 1, true, false, true},
        {"the master's old disk", 31, kNewFormatBuild + 5, true, CLUSTER_NONE, 0, 0, 0, true, false, true},
        {"a build before the new format wrote none", 30, kNewFormatBuild - 1, true, CLUSTER_NONE, 0, 0, 0, true, false,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Use(k.minor);
        // The build lies in the low bits: the constant gives 0x02210000, and one build earlier
        // gives 0x0220FFFF.
        controller_->info.SetU32(24, 0x02000000 | k.build);
        CMirrorDrive& mirror = Editable(controller_->mirrorDrives).emplace_back();
        mirror.number = 1;
        mirror.controller = controller_.get();
        for (uint16_t n : {1, 2}) {
            const int32_t disk = AddDisk(n - 1, 0);
            // The column counts members from 0 and n counts from 1, so 1 marks the disk of drive 2
            // and -1 matches neither.
            if (k.oldFormatMember == n - 1) controller_->devices[static_cast<size_t>(disk)].params.SetU8(103, 1);
            mirror.logicalIndices.push_back(AddLogical(n, disk));
        }
        if (k.hostDrive) {
            // Only the first host drive counts: a second one says the opposite.
            for (const bool first : {true, false}) {
                CHostDrive& h = model::Editable(controller_->hostDrives).emplace_back();
                // The second host drive is shared and mounted nowhere, which would forbid the
                // change if it were looked at.
                h.clusterType = first ? k.clusterType : CLUSTER_SHARED;
                h.mountedHere = first ? k.mountedHere : 0;
                h.mountedByOwner = first ? k.mountedByOwner : 0;
                // The mirror keeps indices into the controller's host drive list, and the entry
                // just added is the last one.
                mirror.hostDrives.push_back(static_cast<int32_t>(controller_->hostDrives.size()) - 1);
            }
        }
        EXPECT_EQ(mirror.IsConfigAllowed(), k.allowed);
        EXPECT_EQ(mirror.IsForeignUnmounted(), k.foreignUnmounted);
        EXPECT_EQ(mirror.HasOldDiskFormat(), k.oldFormat);
        // Every row needs a controller of its own. GoogleTest calls TearDown once more after the
        // body, so it must bear a second call.
        TearDown();
    }
}

}  // namespace
}  // namespace model::testing
