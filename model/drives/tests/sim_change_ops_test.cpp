// Configuration changes of the drive operations against the simulated controller, read
// back through a rescan: a new drive built and named with its host drive, RAID-1 members
// built over the clock, all members removed with and without removal, host drive edits.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "model/abs_codes.h"
#include "model/drives/host_drive.h"
#include "model/drives/tests/sim_round_trip_fixture.h"

namespace model::testing {
namespace {

// Makes real configuration changes on a simulated controller and checks them in the model read
// back afterwards, not in the requests sent. The tests start from a named sample, find drives by
// number through Logical and Host, and change them. The model is a snapshot of the controller, so
// time that passes in the simulation shows only after another Rescan. Pointers into the drive
// lists are looked up again after a change, since the lists may have been rebuilt.
TEST_F(SimRoundTripTest, BuilderCreatesNamesAndGivesTheDriveAHostDrive) {
    OpenScanned("default");
    const uint16_t number = NewDisk(0, 4);  // channel A, target id 5
    CLogicalDrive* drive = Logical(number);
    ASSERT_NE(drive, nullptr);
    // The name is made from the channel letter and the target id, not the position: position 4 on
    // channel A has id 5, which gives A005.
    EXPECT_EQ(drive->record.name(), "PD_A005");
    ASSERT_NE(Host(number), nullptr);
    EXPECT_EQ(Host(number)->entry.baseNumber(), number);
}

TEST_F(SimRoundTripTest, AddedRaid1MemberBuildsThenIsReadyAfterTheClockMoves) {
    Open("empty");
    // The clock is set to a fixed time before the first scan, so that build progress depends only
    // on the advance made below.
    ASSERT_TRUE(sim::SetVirtualClock(1000000000));
    ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
    const uint16_t master = NewDisk(0, 0);
    const uint16_t member = NewDisk(1, 0);
    // Looked up only after both drives exist, because building a drive changes the list this
    // pointer goes into.
    CLogicalDrive* m = Logical(master);
    ASSERT_NE(m, nullptr);
    // SelectDrive takes an index into the drive list, so the drive number has to be translated
    // first.
    m->SelectDrive(controller_->FindLogicalDrive(member));
    ASSERT_TRUE(m->AddMirrorComponents(true)) << std::hex << m->status << " " << controller_->status;
    ASSERT_EQ(controller_->mirrorDrives.size(), 1u);
    EXPECT_EQ(controller_->mirrorDrives[0].buildingCount, 1);
    EXPECT_EQ(FixedTextView(controller_->mirrorDrives[0].stateText), "build");
    // A day, 86400 seconds, is enough for the build to end. The counts in the model change only
    // with the rescan that follows.
    ASSERT_TRUE(sim::AdvanceClock(24 * 3600));
    ASSERT_TRUE(controller_->Rescan());
    ASSERT_EQ(controller_->mirrorDrives.size(), 1u);
    EXPECT_EQ(controller_->mirrorDrives[0].buildingCount, 0);
    EXPECT_EQ(controller_->mirrorDrives[0].readyCount, 2);
    EXPECT_EQ(FixedTextView(controller_->mirrorDrives[0].stateText), "ok");
}

TEST_F(SimRoundTripTest, RemovingAllRaid1MembersWithAndWithoutRemoval) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        OpenScanned("default");
        const size_t logicalBefore = controller_->logicalDrives.size();
        ASSERT_EQ(controller_->mirrorDrives.size(), 1u);
        ASSERT_TRUE(controller_->mirrorDrives[0].RemoveComponent(remove, true, -1))
            << std::hex << controller_->mirrorDrives[0].status << " " << controller_->status << Trail();
        EXPECT_TRUE(controller_->mirrorDrives.empty());
        if (remove) {
            EXPECT_EQ(Logical(5), nullptr);
            // Removal deletes both the master and its member, hence two fewer drives. Without it
            // the member lives on as a single drive and the count stays the same.
            EXPECT_EQ(controller_->logicalDrives.size(), logicalBefore - 2);
        } else {
            // The master and one single drive for the former member, each with a host drive.
            EXPECT_EQ(controller_->logicalDrives.size(), logicalBefore);
            ASSERT_NE(Logical(5), nullptr);
            size_t singles = 0;
            // Counts drives outside any mirror, array or hot fix pool, leaving out numbers 5 and
            // 6. The sample's own single drive 7 is one, and the former member under another
            // number makes two.
            for (const CLogicalDrive& d : controller_->logicalDrives)
                if (d.number != 5 && d.number != 6 && d.mirrorIndex < 0 && d.arrayIndex < 0 && !d.IsPoolHotFix())
                    ++singles;
            EXPECT_GE(singles, 2u);
        }
        TearDown();
    }
}

TEST_F(SimRoundTripTest, HostDriveEditsReadBackThroughARescan) {
    OpenScanned("default");
    CHostDrive* h = Host(2);
    ASSERT_NE(h, nullptr);
    const uint32_t whole = h->entry.size();
    ASSERT_TRUE(h->SetName("RENAMED", true)) << std::hex << h->status << Trail();
    // The edit may have replaced the host drive objects, so the old pointer is not used again.
    h = Host(2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->entry.name(), "RENAMED");
    ASSERT_TRUE(h->SetWriteProtected(true, true));
    EXPECT_EQ(Host(2)->entry.attributes() & HOST_ATTR_WRITE_PROTECTED, HOST_ATTR_WRITE_PROTECTED);

    // Split in two, then merged back into one.
    ASSERT_TRUE(Host(2)->Grow(16, true, false, false)) << std::hex << Host(2)->status << " " << controller_->status;
    ASSERT_NE(Host(2), nullptr);
    // Grow takes megabytes and the entry counts sectors: 16 shifted left by 11 is 32768 sectors of
    // 512 bytes. The rest becomes the second host drive on the same logical drive.
    EXPECT_EQ(Host(2)->entry.size(), 16u << 11);
    EXPECT_EQ(controller_->logicalDrives[static_cast<size_t>(Host(2)->logicalIndex)].hostDriveIndices.size(), 2u);
    ASSERT_TRUE(Host(2)->SplitMerge(true)) << std::hex << controller_->status;
    EXPECT_EQ(Host(2)->entry.size(), whole);
    // 2048 sectors are one megabyte, so the drive shrinks by the smallest whole step of that unit.
    ASSERT_TRUE(Host(2)->SetSize(whole - 2048, true));
    EXPECT_EQ(Host(2)->entry.size(), whole - 2048);
}

}  // namespace
}  // namespace model::testing
