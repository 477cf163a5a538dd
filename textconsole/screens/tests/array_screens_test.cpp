// The array screens on the simulated machine: the list and menu, removal with its partition
// check, creation from free drives, the hot plug into a RAID-1 drive, and the repair lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "simulator/event_api.h"
#include "textconsole/console_globals.h"
#include "textconsole/screen_setup.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/repair_lists.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kAddMirrorComponent = 0x10;

class ArrayScreensTest : public ScreenFixture {
protected:
    // A partition table in the first sector of base drive `drive`.
    void WritePartitionTable(int drive) {
        std::vector<uint8_t> sector(512, 0);
        sector[446] = 0x80;
        sector[450] = 0x06;
        sector[454] = 63;
        sector[459] = 0x10;
        sector[510] = 0x55;
        sector[511] = 0xAA;
        std::filesystem::create_directories(root.Path() / "sectors");
        std::ofstream(root.Path() / "sectors" / ("c0-d" + std::to_string(drive) + ".img"), std::ios::binary)
            .write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
    }
    void FailDisk(int channel, int position) {
        std::string error;
        ASSERT_TRUE(sim::InjectDiskFailure(0, channel, position, &error).has_value()) << error;
        ASSERT_TRUE(controller->Rescan());
    }
};

TEST_F(ArrayScreensTest, ListShowsArraysRaid1DrivesOutsideArraysAndTheCreateLine) {
    Open("default");
    Keys({Esc});
    ConfigureArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" Select Array Drive "));
    EXPECT_TRUE(rec.EverShown("1   RAID5    ready"));
    EXPECT_TRUE(rec.EverShown("RAID-5    Host  0"));
    EXPECT_TRUE(rec.EverShown("5   LD_005   ok            RW          8683 MB  RAID-1    Host  1")) << Screens();
    EXPECT_TRUE(rec.EverShown("   Create new Array Drive"));
}

TEST_F(ArrayScreensTest, MenuOpensOnEnterAndRenamesTheArray) {
    Open("default");
    Keys({Enter, Enter});
    Type(" x");
    Keys({Enter, Enter});
    Type("DATA");
    Keys({Esc});
    ConfigureArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" Array Drive "));
    EXPECT_TRUE(rec.EverShown("Invalid name ' x' !"));
    EXPECT_EQ(controller->arrayDrives[0].record.name(), "DATA");
}

// HD0 lies on array 1 and is numbered 0; host drive 1 lies on the RAID-1 drive. The check
// of the array's own host drive finds the partitions of HD0.
TEST_F(ArrayScreensTest, RemoveTestsTheArraysHostDriveByItsOwnNumber) {
    Open("default");
    WritePartitionTable(1);
    ASSERT_TRUE(controller->Rescan());
    Keys({Enter, 'r', Enter, Esc, Esc});
    ConfigureArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Partition table is not empty."));
    EXPECT_TRUE(rec.EverShown("Remove Array Drive not possible."));
    EXPECT_EQ(controller->FindArrayDrive(1), 0) << "the array was removed";
}

TEST_F(ArrayScreensTest, RemoveWithoutPartitionsAsksAndRemoves) {
    Open("default", {{"partition = 0x07\npartition_active = yes\n", ""}});  // HD0 on the array without its table
    Keys({Enter, 'r', 'y', Esc});
    ConfigureArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown("(Y/N)"));
    EXPECT_EQ(controller->FindArrayDrive(1), -1);
}

// Logical drive 2 is free and carries no host drive; HD2 lies on logical drive 7.
TEST_F(ArrayScreensTest, CreationFromFreeDrivesKeepsTheHostDrivesOfOtherDrives) {
    Open("default", {{kArraySection, ""}});
    // Rows: the RAID-1 drive, the create line. Candidates: 1, 2, 3, 4, 5, 7.
    Keys({Down, Enter, Down, ' ', Down, ' ', Down, ' ', Enter, Enter, Enter, 'y', Enter, Esc});
    ConfigureArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" Select Drives "));
    EXPECT_TRUE(rec.EverShown("M  2   LD_002"));
    const int a = controller->FindArrayDrive(2);
    ASSERT_GE(a, 0) << "no array was made";
    EXPECT_EQ(controller->arrayDrives[static_cast<size_t>(a)].logicalIndices.size(), 3u);
    const int h = controller->FindHostDrive(2);
    ASSERT_GE(h, 0) << "HD2 was removed";
    EXPECT_EQ(controller->hostDrives[static_cast<size_t>(h)].baseNumber(), 7);
    const auto machine = sim::DumpMachine();
    ASSERT_TRUE(machine.has_value());
    EXPECT_NE(machine->find("[host 0 2]\nbase = 7\n"), std::string::npos);
}

TEST_F(ArrayScreensTest, HotPlugIntoARaid1DriveThatFailsAddsNothing) {
    Open("default");
    const int m = controller->FindMirrorDrive(5);
    ASSERT_GE(m, 0);
    Keys({Esc});  // the plug instruction abandoned: the hot plug fails
    EXPECT_FALSE(HotPlugMirrorDisk(*controller, m, 0, 4));
    EXPECT_TRUE(Firmware(kAddMirrorComponent).empty()) << "a component was added after the failed hot plug";
}

TEST_F(ArrayScreensTest, TwoFailedDisksPutTheArrayInTheErrorList) {
    MakerFullName = "Varno Corporation";
    Open("default");
    FailDisk(0, 0);
    FailDisk(1, 0);
    RepairLists lists;
    ASSERT_TRUE(ClassifyArrays(*controller, lists));
    ASSERT_EQ(lists.error.size(), 1u) << "state " << int(controller->arrayDrives[0].record.state());
    EXPECT_TRUE(lists.fail.empty());
    Keys({Enter, Enter, Enter, Esc});
    RepairArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" 1 Array Drives in ERROR state"));
    EXPECT_TRUE(rec.EverShown("Drive in ERROR state cannot be repaired automatically!"));
    EXPECT_TRUE(rec.EverShown("Varno Corporation."));
    EXPECT_FALSE(rec.EverShown("All Array Drives are ok !"));
}

TEST_F(ArrayScreensTest, RepairOfADiskOfTheArrayAsksWithItsPosition) {
    Open("default");
    FailDisk(0, 1);
    Keys({Enter, Enter, 'n', Esc, 'y'});
    RepairArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown(" 2 Array Drives installed"));
    EXPECT_TRUE(rec.EverShown(" 1 Array Drives in FAIL state"));
    EXPECT_TRUE(rec.EverShown("RAID5     RAID-5   fail"));
    EXPECT_TRUE(rec.EverShown("ID 1 of Logical Drive 3 has")) << Screens();
    EXPECT_TRUE(rec.EverShown("Do you want to cancel repairing ?"));
}

// Logical drive 3 made of two disks: which of them failed is unknown.
TEST_F(ArrayScreensTest, RepairOfAComponentOfSeveralDisksSaysSo) {
    Open("default", {{"kind = disk\ndisks = 0:1\n", "kind = chain\ndisks = 0:1 0:4\n"}});
    FailDisk(0, 1);
    Keys({Enter, Enter, Enter, Esc, 'y'});
    RepairArrayDrives(*controller);
    EXPECT_TRUE(rec.EverShown("Missing Drive could not be identified."));
}

TEST_F(ArrayScreensTest, ReplacingAHealthyComponentWhileAnotherFailedGivesM5017) {
    Open("default");
    FailDisk(0, 1);  // logical drive 3, the third component
    const auto before = controller->arrayDrives[0].logicalIndices;
    Keys({Enter, Enter});
    EXPECT_FALSE(ReplaceArrayMember(*controller, 0));
    EXPECT_TRUE(rec.EverShown(" Select Drive to be replaced "));
    EXPECT_TRUE(rec.EverShown("You must replace the failed Drive first !"));
    EXPECT_EQ(controller->arrayDrives[0].logicalIndices, before);
}

// An array that uses less than its components give offers "Use free Logical Drive
// space": after M3028 it grows to the whole room, and a new host drive covers what it added
// while HD0 keeps its size.
TEST_F(ArrayScreensTest, UseFreeLogicalDriveSpaceGrowsTheArrayAndAddsAHostDrive) {
    constexpr uint32_t kUsed = 30000000;
    Open("default", {{kArraySection, std::string(kArraySection) + "\n[array_state 0 1]\nsize_limit = 30000000\n"}});
    ASSERT_EQ(controller->arrayDrives[0].record.capacity(), kUsed);
    const size_t hostsBefore = controller->hostDrives.size();
    Keys({Enter, 'y'});
    EXPECT_TRUE(ExpandArrayMenu(*controller, 0)) << Screens();
    EXPECT_TRUE(rec.EverShown("Use free Logical Drive space"));
    EXPECT_TRUE(rec.EverShown("The Array Drive is not redundant during the Online Expansion.")) << Screens();
    EXPECT_FALSE(rec.EverShown("rror")) << Screens();
    ASSERT_TRUE(controller->Rescan());
    const model::CArrayDrive& a = controller->arrayDrives[0];
    EXPECT_EQ(a.record.capacity(), 3u * 17783240u) << "the whole room of its components";
    EXPECT_NE(a.record.arrayFlags() & model::ARRAY_FLAG_EXPANDING, 0) << "no expansion runs";
    ASSERT_EQ(controller->hostDrives.size(), hostsBefore + 1);
    ASSERT_EQ(a.hostDrives.size(), 2u);
    uint64_t covered = 0;
    for (int32_t h : a.hostDrives) covered += controller->hostDrives[static_cast<size_t>(h)].entry.size();
    EXPECT_EQ(covered, a.record.capacity());
    EXPECT_EQ(controller->hostDrives[static_cast<size_t>(controller->FindHostDrive(0))].entry.size(), kUsed);
}

TEST_F(ArrayScreensTest, InformationAndComponentStatus) {
    Open("default");
    FailDisk(0, 1);
    Keys({Esc});
    ShowArrayInfo(*controller, 0);
    EXPECT_TRUE(rec.EverShown("3   LD_003   fail"));
}

}  // namespace
}  // namespace textconsole::screens
