// The host drive screens on the simulated machine: renaming, removal with its maintenance
// hold, the number of drive builders a build needs, and a new host drive from a free disk.

#include <gtest/gtest.h>

#include <algorithm>

#include "model/controller/controller_description.h"
#include "simulator/sim_api.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_table.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/disk_selection.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/host_drives/host_drive_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kEnterDriveMaintenance = 0x72;
constexpr uint32_t kLeaveDriveMaintenance = 0x73;
constexpr uint32_t kEnterMaintenance = 0xC;

class HostDriveScreensTest : public ScreenFixture {
protected:
    std::string NameOf(int number) {
        const int i = controller->FindHostDrive(static_cast<uint16_t>(number));
        return i < 0 ? std::string("(none)") : std::string(controller->hostDrives[static_cast<size_t>(i)].entry.name());
    }
};

TEST_F(HostDriveScreensTest, ListShowsEveryHostDriveAndTheCreateLine) {
    Open("default");
    Keys({Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" Select Host Drive "));
    EXPECT_TRUE(rec.EverShown("0   HD0      ready         RW         26049 MB  RAID-5    Array   1"));
    EXPECT_TRUE(rec.EverShown("1   HD1"));
    EXPECT_TRUE(rec.EverShown("2   HD2      ok            RW          8683 MB  Disk      Logic.  7"));
    EXPECT_TRUE(rec.EverShown("   Create new Host Drive"));
}

// A controller that stops answering (a remote server gone, a controller taken away): the
// error box, and still the list of the host drives as they were read last.
TEST_F(HostDriveScreensTest, FailedRescanShowsTheErrorAndStillTheList) {
    Open("default");
    sim::DriverFault fault;
    fault.kind = sim::DriverFaultKind::Unresponsive;
    fault.controller = 0;
    ASSERT_TRUE(sim::InjectDriverFault(fault));
    Keys({Enter, Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Error: The controller does not answer !"));
    EXPECT_FALSE(rec.EverShown("Return code"));
    EXPECT_TRUE(rec.EverShown(" Select Host Drive "));
    EXPECT_TRUE(rec.EverShown("2   HD2      ok            RW          8683 MB  Disk      Logic.  7"));
    EXPECT_FALSE(rec.EverShown("Error: Unable to create menu !"));
    EXPECT_FALSE(rec.EverShown("   Create new Host Drive")) << "nothing can be created on what was not read";
}

TEST_F(HostDriveScreensTest, NameBeginningWithABlankIsRefusedAndTheNameStays) {
    Open("default");
    Keys({Down, Down, Enter, Enter});
    Type(" x");
    Keys({'a', Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Invalid name ' x' !"));
    EXPECT_EQ(NameOf(2), "HD2");

    Keys({Down, Down, Enter, Enter});
    Type("");
    Keys({'a', Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Invalid name '' !"));
    EXPECT_EQ(NameOf(2), "HD2");

    Keys({Down, Down, Enter, Enter});
    Type("DATA");
    Keys({Esc});
    ConfigureHostDrives(*controller);
    EXPECT_EQ(NameOf(2), "DATA");
    EXPECT_TRUE(rec.EverShown("2   DATA     ok"));
}

TEST_F(HostDriveScreensTest, RemoveLeavesTheMaintenanceItEntered) {
    // HD2 without the partition table the sample gives it, so that it may be removed.
    Open("default",
         {{"name = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n", "name = \"HD2\"\nsize = 0\nstart = 0\n"}});
    Keys({Down, Down, Enter, 'r', 'y', Esc});
    ConfigureHostDrives(*controller);
    EXPECT_EQ(controller->FindHostDrive(2), -1) << "HD2 was not removed";
    const auto entered = Firmware(kEnterDriveMaintenance);
    const auto left = Firmware(kLeaveDriveMaintenance);
    ASSERT_EQ(entered.size(), 1u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(DataOf(entered[0]), DataOf(left[0]));
    EXPECT_EQ(DataOf(left[0]), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(left[0].firmwareStatus, sim::FW_SUCCESS) << "the hold of the drive was not released";
}

TEST_F(HostDriveScreensTest, Raid0ThroughTheArrayPathNeedsABuilderPerDisk) {
    Open("default");
    ASSERT_NE(controller->raidFlags & model::RAID_FLAG_RAID0, 0);
    while (controller->builders.size() > 1) controller->builders.pop_back();
    Keys({'a'});
    EXPECT_FALSE(BuildHostDrive(*controller, {Device(0, 5), Device(1, 3)}, 2));
    EXPECT_TRUE(rec.EverShown("Not enough free Drive numbers available!"));
    EXPECT_FALSE(rec.EverShown("Continue ? (Y/N)"));
}

// RAID 1 + HotFix of two free disks: the second is the hot fix, so the mirror gets no
// component and the RAID-1 drive the build looks for next is not there. The build fails,
// and says so.
TEST_F(HostDriveScreensTest, MirrorThatIsNotThereAfterTheBuildShowsAnErrorBox) {
    Open("fc");
    const std::vector<int> free = CandidateDisks(*controller);
    ASSERT_GE(free.size(), 2u);
    Keys({'y', Enter, Enter, Enter, Enter});
    EXPECT_FALSE(BuildHostDrive(*controller, {free[0], free[1]}, 4));
    EXPECT_TRUE(rec.EverShown("Error: Required component(s) not found !"));
}

TEST_F(HostDriveScreensTest, CreateFromTheFreeDiskAddsAHostDrive) {
    Open("scan_fw19");
    const size_t before = controller->hostDrives.size();
    Keys({twin::KEY_END, Enter, ' ', Enter, Enter, 'y', Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" Choose Type "));
    EXPECT_TRUE(rec.EverShown("Create a Host Drive from the selected disks."));
    for (int y = 0; y < ScreenHeight; ++y)
        EXPECT_EQ(Row(y).find("HotFix"), std::string::npos) << "the type menu stayed: " << Row(y);

    EXPECT_FALSE(rec.EverShown("Could not enter maintenance mode"));
    EXPECT_EQ(controller->hostDrives.size(), before + 1);
    EXPECT_EQ(Firmware(kEnterMaintenance).size(), 1u);
}

TEST_F(HostDriveScreensTest, TypeMenuStandsBesideTheDiskListAndFollowsTheMarks) {
    Open("scan_fw19");
    // The attribute of "Single Disk" at each key read of the disk list.
    std::vector<uint8_t> singleDisk;
    rec.beforeRead = [&](size_t) {
        bool list = false;
        int x = -1, row = -1;
        for (int y = 0; y < ScreenHeight; ++y) {
            const std::string text = con.RowText(y);
            list = list || text.find(" Select Physical Drive ") != std::string::npos;
            if (const size_t at = text.find("Single Disk"); at != std::string::npos) x = static_cast<int>(at), row = y;
        }
        if (list && row >= 0) singleDisk.push_back(con.At(x + 3, row).attr);  // past the hot key
    };
    Keys({twin::KEY_END, Enter, ' ', ' ', Esc, Esc});
    ConfigureHostDrives(*controller);
    rec.beforeRead = nullptr;
    ASSERT_EQ(singleDisk.size(), 3u) << "the type menu did not stand beside the list";
    EXPECT_NE(singleDisk[0], singleDisk[1]) << "marking a disk did not enable Single Disk";
    EXPECT_EQ(singleDisk[0], singleDisk[2]) << "unmarking it did not disable it again";
    EXPECT_TRUE(Firmware(kEnterMaintenance).empty());
}

// The free-disk list keeps the whole header of the device rows, "Drive" column included,
// while the type menu stands beside it.
TEST_F(HostDriveScreensTest, FreeDiskListShowsTheDriveCaptionBesideTheTypeMenu) {
    Open("scan_fw19");
    bool seen = false;
    rec.beforeRead = [&](size_t) {
        bool menu = false, header = false;
        for (int y = 0; y < ScreenHeight; ++y) {
            const std::string text = con.RowText(y);
            menu = menu || text.find("Single Disk") != std::string::npos;
            header = header ||
                     text.find("  Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive") != std::string::npos;
        }
        seen = seen || (menu && header);
    };
    Keys({twin::KEY_END, Enter, ' ', Esc, Esc});
    ConfigureHostDrives(*controller);
    rec.beforeRead = nullptr;
    EXPECT_TRUE(seen) << "no disk list with its whole header beside the type menu";
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

TEST_F(HostDriveScreensTest, ExpressMenuHasNoAdvancedItems) {
    Open("default");
    for (bool advanced : {false, true}) {
        AdvancedMenu = advanced;
        rec.screens.clear();
        Keys({Enter, Esc, Esc});
        ConfigureHostDrives(*controller);
        EXPECT_TRUE(rec.EverShown("Change Drive Name")) << advanced;
        EXPECT_TRUE(rec.EverShown("Cluster Type (Not configured)")) << advanced;
        EXPECT_EQ(rec.EverShown("Merge Host Drives"), advanced);
        EXPECT_EQ(rec.EverShown("Partition Drive"), advanced);
        EXPECT_EQ(rec.EverShown("Add Hot Fix Drive"), !advanced);
    }
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

// Another program holds the controller in maintenance mode (a console killed during its
// work leaves such a hold until it lapses): the swap's refusal says who holds it and when
// the hold ends, and nothing changes.
TEST_F(HostDriveScreensTest, SwapRefusedForAnothersHoldSaysWhenTheHoldEnds) {
    Open("default",
         {{"\n[logical 0 1]\n", "\n[maintenance 0 0]\nholder = 1\nexpires = 4000000000\n\n[logical 0 1]\n"}});
    ASSERT_FALSE(controller->hostDrives.empty());
    const int number = controller->hostDrives.front().number;
    Keys({Enter, 's', 'y'});
    Type("9");
    Keys({Esc, Esc, Esc, Esc});
    ConfigureHostDrives(*controller);
    const int refusal = rec.FirstReadShowing(GetMessageText("M5042"));
    ASSERT_GE(refusal, 0) << Screens();
    const int notice = rec.FirstReadShowing("The controller is held in maintenance mode by another program.");
    EXPECT_GT(notice, refusal) << Screens();
    // Longer than a box's line: the time follows on the next.
    EXPECT_GE(rec.FirstReadShowing("Unless that program renews it, the hold ends within 120 seconds (by"), notice)
        << Screens();
    ASSERT_TRUE(controller->Rescan());
    EXPECT_EQ(controller->hostDrives.front().number, number);
}

TEST_F(HostDriveScreensTest, SwapAsksAgainForANumberOutOfRange) {
    Open("scan_fw19");
    ASSERT_GE(controller->FindLogicalDrive(1), 0);
    ASSERT_LT(controller->FindLogicalDrive(30), 0);
    Keys({Enter, 's', 'y'});
    Type("35");
    Type("x");
    Type("30");
    Keys({Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown("New Drive No. (0..34): "));
    int prompts = 0;
    for (const auto& recorded : rec.screens)
        for (const std::string& row : recorded)
            if (row.find("New Drive No. (0..34): ") != std::string::npos) {
                ++prompts;
                break;
            }
    // Every key of "35", "x" and "30" was read with the prompt up.
    EXPECT_EQ(prompts, 4 + 3 + 4);
    EXPECT_GE(controller->FindLogicalDrive(30), 0) << "the drive did not take number 30";
    EXPECT_GE(controller->FindHostDrive(30), 0) << "the host drive did not take number 30";
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kWriteHostDriveList = 0x10010003;

TEST_F(HostDriveScreensTest, ClusterTypeOffAClusterChannelOffersNoCluster) {
    Open("default");
    const int hd2 = controller->FindHostDrive(2);
    ASSERT_GE(hd2, 0);
    // The notice, then Down past the disabled Cluster item to Private local.
    Keys({'a', Down, Enter});
    EXPECT_TRUE(SelectClusterType(*controller, hd2));
    EXPECT_TRUE(rec.EverShown("The drive is not on a cluster channel."));
    // The host drive list of HD2's drive went out with cluster type 2 (head byte 11).
    const auto writes = Firmware(kWriteHostDriveList);
    ASSERT_EQ(writes.size(), 1u);
    const std::vector<uint8_t> list = DataOf(writes.front());
    ASSERT_GT(list.size(), 11u);
    EXPECT_EQ(list[11], model::CLUSTER_PRIVATE);
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

TEST_F(HostDriveScreensTest, DriveInformationOfAnArrayListsItsComponents) {
    Open("scanfixture");
    // HD0 lies on the RAID-5 array whose fourth component is missing.
    Keys({twin::KEY_F4, twin::KEY_F4, Esc, Esc, Esc});
    ConfigureHostDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" Array/Logical Drive "));
    EXPECT_TRUE(rec.EverShown(" RAID 1/Logical Drive(s) "));
    EXPECT_TRUE(rec.EverShown("1   LD_001   ok"));
    EXPECT_TRUE(rec.EverShown("missing"));
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

int PoolDrives(const model::CController& c) {
    return static_cast<int>(std::count_if(c.logicalDrives.begin(), c.logicalDrives.end(),
                                          [](const model::CLogicalDrive& ld) { return ld.IsPoolHotFix(); }));
}

TEST_F(HostDriveScreensTest, RemoveHotFixOfAnArrayTakesThePoolDriveBack) {
    Open("default");
    ASSERT_EQ(PoolDrives(*controller), 1);
    Keys({Enter, 'y'});
    EXPECT_TRUE(DetachArrayHotFix(*controller, 0, true));
    EXPECT_TRUE(rec.EverShown(" Select Hot Fix Drive to be removed "));
    EXPECT_EQ(PoolDrives(*controller), 0);
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

// A host drive's link to its logical drive may be from before a rescan that dropped drives:
// past the end it names no drive, like -1, and the menu says so instead of reading beyond the
// logical drives.
TEST_F(HostDriveScreensTest, LinkPastTheLogicalDrivesNamesNoDrive) {
    Open("default");
    const int at = controller->FindHostDrive(2);  // HD2 lies on logical drive 7
    ASSERT_GE(at, 0);
    model::CHostDrive& h = controller->hostDrives[static_cast<size_t>(at)];
    ASSERT_EQ(BaseOf(*controller, h).kind, DriveBase::Kind::Logical);
    const int32_t drives = static_cast<int32_t>(controller->logicalDrives.size());
    for (const int32_t link : {-1, drives, drives + 1000}) {
        h.logicalIndex = link;
        EXPECT_EQ(BaseOf(*controller, h).kind, DriveBase::Kind::None) << link;
        EXPECT_EQ(FormatHostDriveOwner(*controller, h), "???") << link;
        rec.screens.clear();
        Keys({Esc, Esc});
        EXPECT_TRUE(HostDriveMenu(*controller, at)) << link;
        EXPECT_TRUE(rec.EverShown(std::string(GetMessageText("M5063")))) << link;
    }
}

}  // namespace
}  // namespace textconsole::screens
