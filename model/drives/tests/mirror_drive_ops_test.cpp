// The RAID-1 drive's operations against the scripted controller: members added, members
// removed with free numbers of their own, with and without removal, and build progress.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/controller/child_array_access.h"
#include "model/drives/tests/drive_ops_fixture.h"

namespace model::testing {
namespace {

// Checks which requests a RAID-1 drive sends when members are added or removed, and in what order.
// ThreeMembers fills in the mirror by hand instead of scanning, so a test can set counts such as
// missingCount or buildingCount to choose a path. AddFreeNumbers supplies the numbers that removed
// members may take. Changes gives the whole sequence of changing requests, while RequestsOf and
// FreedNumbers look into single ones.
class MirrorDriveOpsTest : public DriveOpsFixture {
protected:
    // A RAID-1 drive of master 1 and members 2 and 3, the controller's only redundant drive.
    CMirrorDrive& ThreeMembers() {
        std::vector<int32_t> members;
        // Drive n sits on channel n - 1, so the three members are on channels 0, 1 and 2.
        for (uint16_t n : {1, 2, 3}) members.push_back(AddLogical(n, AddDisk(n - 1, 0)));
        CMirrorDrive& m = Editable(controller_->mirrorDrives).emplace_back();
        m.number = 1;
        m.readyCount = 3;
        m.controller = controller_.get();
        m.logicalIndices = members;
        // Index 0 is right only while this mirror is the first in the controller's list, so the
        // helper suits one call per controller.
        for (const int32_t i : members) controller_->logicalDrives[static_cast<size_t>(i)].mirrorIndex = 0;
        return m;
    }
    static std::vector<uint32_t> FreedNumbers() {
        std::vector<uint32_t> out;
        // The request's parameter names the member that leaves, and its first data word is the
        // number it gets as a drive of its own.
        for (const auto& r : RequestsOf(Firmware(OP_REMOVE_MEMBER))) out.push_back(ctrlaccess::GetU32(r.data, 0));
        return out;
    }
};

TEST_F(MirrorDriveOpsTest, RemovingAllMembersGivesEachFreedMemberANumberOfItsOwn) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        Use(0x21);
        CMirrorDrive& mirror = ThreeMembers();
        AddFreeNumbers({5, 9});
        // Component -1 stands for all members. The master is not freed this way, so three drives
        // give two requests, for 2 and 3.
        ASSERT_TRUE(mirror.RemoveComponent(remove, false, -1)) << std::hex << mirror.status;
        const auto freed = FreedNumbers();
        ASSERT_EQ(freed.size(), 2u);
        // Handing the same free number to both members would make two drives share it, so both 5
        // and 9 must be used.
        EXPECT_NE(freed[0], freed[1]);
        EXPECT_EQ((std::set<uint32_t>(freed.begin(), freed.end())), (std::set<uint32_t>{5, 9}));
        const auto members = RequestsOf(Firmware(OP_REMOVE_MEMBER));
        EXPECT_EQ(members[0].parameter, 2u);
        EXPECT_EQ(members[1].parameter, 3u);
        std::vector<uint32_t> expected;
        if (remove) {
            // Each freed drive deleted, then the master, then the pool released.
            expected = {OP_REMOVE_MEMBER, OP_REMOVE, OP_REMOVE_MEMBER, OP_REMOVE, OP_REMOVE_HOST,
                        OP_REMOVE,        OP_SAVE,   OP_POOL_RELEASE,  OP_SAVE};
        } else {
            // Each freed drive becomes a single drive with a host drive of its own number.
            expected = {OP_REMOVE_MEMBER, OP_WRITE_LIST, OP_REMOVE_MEMBER, OP_WRITE_LIST, OP_POOL_RELEASE, OP_SAVE};
            const auto lists = RequestsOf(Firmware(OP_WRITE_LIST));
            ASSERT_EQ(lists.size(), 2u);
            EXPECT_EQ(lists[0].parameter, freed[0]);
            EXPECT_EQ(WrittenEntries(lists[1].data).at(0).number, freed[1]);
        }
        // The full sequence is compared because order matters: a member has to leave the mirror
        // before its new number can be deleted or given a host drive, and the save comes last.
        EXPECT_EQ(Changes(), expected);
        ScriptedTransport::Uninstall();
    }
}

TEST_F(MirrorDriveOpsTest, WithoutAFreeNumberForEveryMemberTheRemovalStops) {
    Use(0x21);
    CMirrorDrive& mirror = ThreeMembers();
    AddFreeNumbers({5});
    EXPECT_FALSE(mirror.RemoveComponent(false, false, -1));
    EXPECT_EQ(mirror.status, AbsResult(ABS_NO_FREE_SPACE));
    // The first member has already left under number 5 when the second finds none, so a false
    // result does not mean that nothing was sent.
    EXPECT_EQ(FreedNumbers(), (std::vector<uint32_t>{5})) << "the one free number is handed out once";
}

TEST_F(MirrorDriveOpsTest, MissingMembersAreRemovedFirst) {
    Use(0x21);
    CMirrorDrive& mirror = ThreeMembers();
    mirror.missingCount = 1;
    AddFreeNumbers({5});
    // The last argument is a position in the member list, not a drive number: position 2 is drive
    // 3. The nonzero missingCount puts request 0x9 ahead of that removal.
    ASSERT_TRUE(mirror.RemoveComponent(true, false, 2)) << std::hex << mirror.status;
    const auto changes = Changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), 0x9u);
    EXPECT_EQ(RequestsOf(Firmware(OP_REMOVE_MEMBER)).at(0).parameter, 3u);
}

TEST_F(MirrorDriveOpsTest, AddedMembersLoseTheirHostDrivesAndJoinTheMaster) {
    Use(0x21);
    CMirrorDrive& mirror = ThreeMembers();
    mirror.SelectDrive(AddLogical(7, AddDisk(3, 0)));
    ASSERT_TRUE(mirror.AddComponents(false));
    // One save covers the whole change, after the host drive is gone and the member has joined.
    EXPECT_EQ(Changes(), (std::vector<uint32_t>{OP_REMOVE_HOST, OP_ADD_MEMBER, OP_SAVE}));
    const auto added = RequestsOf(Firmware(OP_ADD_MEMBER));
    EXPECT_EQ(added[0].parameter, 7u);
    EXPECT_EQ(ctrlaccess::GetU32(added[0].data, 0), 1u);
}

TEST_F(MirrorDriveOpsTest, BuildProgressNeedsModeTwoAndABuildingMember) {
    Use(0x21, [](ScriptedController& c) { c.answers[Firmware(0x10000009)] = Reply({40, 0, 0, 0}); });
    CMirrorDrive& mirror = ThreeMembers();
    int32_t percent = -1, state = -1, reserved = -1;
    // With no member building, even the accepted mode 2 fails, and with its own status. Once a
    // member builds, mode 1 is refused as a bad parameter.
    EXPECT_FALSE(mirror.BuildProgress(2, percent, state, reserved));
    EXPECT_EQ(mirror.status, AbsResult(ABS_ALREADY_ACTIVE));
    mirror.buildingCount = 1;
    EXPECT_FALSE(mirror.BuildProgress(1, percent, state, reserved));
    EXPECT_EQ(mirror.status, AbsResult(ABS_INVALID_PARAMETER));
    EXPECT_TRUE(mirror.BuildProgress(2, percent, state, reserved));
    EXPECT_EQ(percent, 40);
    EXPECT_EQ(state, 0);
}

}  // namespace
}  // namespace model::testing
