// The array screens' repair paths on the simulated machine: the hidden host drive size
// repair, a component replaced by a free disk chosen from the list, a private hot fix drive
// added by hot plug, and the repair of a RAID-1 drive up to the plug of its new disk.

#include <gtest/gtest.h>

#include <numeric>

#include "simulator/event_api.h"
#include "simulator/hot_plug_api.h"
#include "textconsole/console_globals.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/repair_lists.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr uint32_t kNewDiskBlocks = 41943040;
constexpr const char* kHostDrive0 =
    "\n[host 0 0]\nbase = 1\nname = \"HD0\"\nsize = 0\nstart = 0\npartition = 0x07\npartition_active = yes\n";

class ArrayRepairTest : public ScreenFixture {
protected:
    void FailDisk(int channel, int position) {
        std::string error;
        ASSERT_TRUE(sim::InjectDiskFailure(0, channel, position, &error).has_value()) << error;
        ASSERT_TRUE(controller->Rescan());
    }
    // When `text` first stands on the screen, the disk at `channel`, `id` (if any) is pulled
    // and a new one plugged in its place.
    void SwapDiskWhenShown(const std::string& text, int channel, int id) {
        rec.beforeRead = [this, text, channel, id](size_t) {
            if (swapped) return;
            for (int y = 0; y < ScreenHeight; ++y)
                if (con.RowText(y).find(text) != std::string::npos) {
                    sim::PullDisk(0, channel, id);
                    sim::PlugSpec spec;
                    spec.disk.channel = static_cast<uint8_t>(channel);
                    spec.disk.targetId = static_cast<uint8_t>(id);
                    spec.disk.capacityBlocks = kNewDiskBlocks;
                    std::string error;
                    EXPECT_TRUE(sim::PlugDisk(spec, &error)) << error;
                    swapped = true;
                    return;
                }
        };
    }
    // The logical drive whose first disk is the device at `channel`, `id`; -1 when none.
    int DriveOnDisk(int channel, int id) const {
        const int device = controller->FindDevice(channel, id, 0);
        for (size_t i = 0; device >= 0 && i < controller->logicalDrives.size(); ++i) {
            const model::CLogicalDrive& ld = controller->logicalDrives[i];
            if (!ld.members.empty() && ld.members.front() == device) return static_cast<int>(i);
        }
        return -1;
    }
    std::vector<uint32_t> HostSizes(int arrayIndex) const {
        std::vector<uint32_t> sizes;
        for (int32_t h : controller->arrayDrives[static_cast<size_t>(arrayIndex)].hostDrives)
            sizes.push_back(controller->hostDrives[static_cast<size_t>(h)].entry.size());
        return sizes;
    }
    // The repair lists of the controller as it stands.
    RepairLists Classified() const {
        RepairLists lists;
        EXPECT_TRUE(ClassifyArrays(*controller, lists));
        return lists;
    }
    // The controller's alarm sounding, as it does over a failed drive.
    void SoundAlarm() {
        ASSERT_TRUE(controller->SetAlarm(true));
        ASSERT_TRUE(AlarmOn());
    }
    // The alarm state the simulated controller holds.
    bool AlarmOn() const {
        bool on = false;
        EXPECT_TRUE(controller->GetAlarm(on));
        return on;
    }
    bool swapped = false;
};

// F9 in the array list on an array whose host drives do not cover it: the host drive grows
// to the array, or a new one takes the free room, or (without host drive) one is made.
TEST_F(ArrayRepairTest, HostDriveSizeRepairedFromTheArrayList) {
    const std::string smaller = "\n[host 0 0]\nbase = 1\nname = \"HD0\"\nsize = 20000000\nstart = 0\n";
    struct Case {
        const char* what;
        std::string host;           // the array's host drive section
        std::vector<int> menuKeys;  // in " Fix Host Drive size "
        int answer;                 // to M3106
        size_t hostDrives;          // the array's host drives after
        bool covered;               // they add up to the array's capacity
    };
    const Case cases[] = {
        {"set the host drive to the array's size", smaller, {Enter}, 'y', 1, true},
        {"the free room a new host drive", smaller, {Down, Enter}, 'y', 2, true},
        {"no host drive: one is made", "", {Enter}, 'y', 1, true},
        {"No keeps it", smaller, {Enter}, 'n', 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.screens.clear();
        ResetConsoleGlobals();
        ArrayResizeOption = true;
        Open("default", {{kHostDrive0, c.host}});
        ASSERT_EQ(controller->arrayDrives[0].number, 1);
        const uint32_t capacity = controller->arrayDrives[0].record.capacity();
        // An array without a host drive is named as the list opens: kept, for F9.
        if (c.host.empty()) Keys({'n', 'n'});
        Keys({twin::KEY_F9, 'x'});
        for (int k : c.menuKeys) con.PushKey(k);
        Keys({c.answer, Esc});
        ConfigureArrayDrives(*controller);
        EXPECT_EQ(rec.EverShown("carries no Host Drive"), c.host.empty()) << Screens();
        EXPECT_TRUE(rec.EverShown("Inconsistent Host Drive size detected.")) << Screens();
        EXPECT_TRUE(rec.EverShown(" Fix Host Drive size "));
        EXPECT_TRUE(rec.EverShown("The host drive table will be changed."));
        EXPECT_FALSE(rec.EverShown("rror")) << Screens();
        ASSERT_TRUE(controller->Rescan());
        const std::vector<uint32_t> sizes = HostSizes(controller->FindArrayDrive(1));
        EXPECT_EQ(sizes.size(), c.hostDrives);
        const uint64_t sum = std::accumulate(sizes.begin(), sizes.end(), uint64_t{0});
        if (c.covered) EXPECT_EQ(sum, capacity);
        else EXPECT_EQ(sum, 20000000u);
    }
}

TEST_F(ArrayRepairTest, WithoutTheResizeOptionF9DoesNothing) {
    Open("default", {{kHostDrive0, "\n[host 0 0]\nbase = 1\nname = \"HD0\"\nsize = 20000000\nstart = 0\n"}});
    Keys({twin::KEY_F9, Esc});
    ConfigureArrayDrives(*controller);
    EXPECT_FALSE(rec.EverShown("Inconsistent Host Drive size detected."));
}

// Logical drive 3 (disk 0:1) failed; the pool drive is an ordinary drive here, so nothing
// takes over. The free disk at ID 5 of channel 0, chosen from the list, takes its place.
TEST_F(ArrayRepairTest, AFreeDiskChosenFromTheListReplacesTheFailedComponent) {
    Open("default", {{"pool_hot_fix = yes\n", ""},
                     {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 35566480"}});
    FailDisk(0, 1);
    const int free = controller->FindDevice(0, 5, 0);
    ASSERT_GE(free, 0);
    // The failed component (third row), then the free disk (first row) and M3008.
    Keys({Down, Down, Enter, Enter, 'y'});
    EXPECT_TRUE(ReplaceArrayMember(*controller, 0)) << Screens();
    EXPECT_TRUE(rec.EverShown(" Select Drive to be added "));
    EXPECT_TRUE(rec.EverShown(ChannelLabel(*controller, 0) + " 5 "));
    EXPECT_TRUE(rec.EverShown("Plug in new disk (Hot Plug)")) << "the hot plug line is offered outside a rebuild";
    ASSERT_TRUE(controller->Rescan());
    const model::CArrayDrive& a = controller->arrayDrives[0];
    EXPECT_EQ(a.record.state(), model::ARRAY_STATE_REBUILD);
    const int added = DriveOnDisk(0, 5);
    ASSERT_GE(added, 0) << "the free disk is no drive";
    EXPECT_EQ(a.logicalIndices.at(2), added) << "the new drive is not the third component";
}

TEST_F(ArrayRepairTest, ReplacingInAnIdleArrayGivesM5006) {
    Open("default", {{"level = 5\nstate = 4", "level = 5\nstate = 0"}});
    Keys({Enter, Enter});
    EXPECT_FALSE(ReplaceArrayMember(*controller, 0));
    EXPECT_TRUE(rec.EverShown("Not enough drives found !")) << Screens();
}

// Drive 8 (disk 1:3), the RAID-5 array's private hot fix drive.
const std::vector<std::pair<std::string, std::string>> kPrivateHotFix8 = {
    {"pool_hot_fix = yes\n", ""}, {"name = \"RAID5\"\n", "name = \"RAID5\"\nhot_fix = 8\n"}};

// Its replacement by hot plug makes the disk
// plugged at ID 4 of channel 1 a new private hot fix drive of the array.
TEST_F(ArrayRepairTest, HotPlugForAPrivateHotFixDriveAddsTheNewDiskAsOne) {
    Open("default", kPrivateHotFix8);
    const int hotFix = controller->FindLogicalDrive(8);
    ASSERT_GE(hotFix, 0);
    ASSERT_NE(controller->logicalDrives[static_cast<size_t>(hotFix)].tableFlags[2], 0) << "not a private hot fix drive";
    ASSERT_EQ(controller->logicalDrives[static_cast<size_t>(hotFix)].arrayIndex, 0) << "the array lists it";
    SwapDiskWhenShown("Remove the failed disk", 1, 4);
    Keys({'x'});
    EXPECT_TRUE(HotPlugReplaceDisk(*controller, hotFix, 1, 4)) << Screens();
    rec.beforeRead = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(rec.EverShown("at channel " + ChannelLabel(*controller, 1) + ", ID 4")) << Screens();
    ASSERT_TRUE(controller->Rescan());
    const int added = DriveOnDisk(1, 4);
    ASSERT_GE(added, 0) << "the plugged disk is no drive";
    EXPECT_NE(controller->logicalDrives[static_cast<size_t>(added)].tableFlags[2], 0) << "no private hot fix drive";
    EXPECT_FALSE(rec.EverShown("rror")) << Screens();
    const auto machine = sim::DumpMachine();
    ASSERT_TRUE(machine.has_value());
    const std::string number = std::to_string(controller->logicalDrives[static_cast<size_t>(added)].number & 0x7FFF);
    const size_t line = machine->find("\nhot_fix = ", machine->find("[array 0 1]"));
    ASSERT_NE(line, std::string::npos) << *machine;
    const std::string hotFixes = machine->substr(line + 11, machine->find('\n', line + 1) - line - 11) + " ";
    EXPECT_NE(hotFixes.find(number + " "), std::string::npos) << hotFixes;
}

// RAID-1 drive 5 -> 6: the disk of member 6 (channel 1, ID 2) failed. The repair names it
// from the drive's error information and takes the failed member out before the plug, which
// is then abandoned: the drive is no longer in the fail list, so the repair ends.
TEST_F(ArrayRepairTest, Raid1RepairNamesTheFailedDiskAndTakesItsMemberOut) {
    Open("default");
    FailDisk(1, 2);
    SoundAlarm();
    // The summary, the RAID-1 row, M3033, Esc at the plug instruction.
    Keys({'x', Enter, 'y', Esc});
    EXPECT_TRUE(RepairArrayDrives(*controller));
    EXPECT_TRUE(rec.EverShown(" F4: Disable Alarm ")) << "no hint while the alarm sounds";
    EXPECT_FALSE(AlarmOn()) << "nothing failed is left, yet the alarm sounds";
    EXPECT_TRUE(rec.EverShown(" 1 Array Drives in FAIL state")) << Screens();
    EXPECT_TRUE(rec.EverShown("at channel " + ChannelLabel(*controller, 1) + ", ID 2 of Logical Drive 6 has"))
        << Screens();
    EXPECT_TRUE(rec.EverShown("Plug in the new disk at channel " + ChannelLabel(*controller, 1) + ", ID 2 now."))
        << Screens();
    EXPECT_FALSE(rec.EverShown("Missing Drive could not be identified."));
    const auto machine = sim::DumpMachine();
    ASSERT_TRUE(machine.has_value());
    const size_t master = machine->find("[logical 0 5]");
    ASSERT_NE(master, std::string::npos);
    EXPECT_EQ(machine->substr(master, machine->find("\n[", master + 1) - master).find("next = 6"), std::string::npos)
        << "the failed member is still in the RAID-1 drive";
}

// The same repair past the plug: the new disk plugged where member 6's disk was becomes
// the RAID-1 drive's new member and its build starts; nothing is left to repair.
TEST_F(ArrayRepairTest, Raid1RepairAddsTheNewDiskAsMember) {
    Open("default");
    FailDisk(1, 2);
    SoundAlarm();
    SwapDiskWhenShown("Plug in the new disk", 1, 2);
    // The summary, the RAID-1 row, M3033, a key at the plug instruction, M2025.
    Keys({'x', Enter, 'y', 'x', 'y'});
    EXPECT_TRUE(RepairArrayDrives(*controller));
    rec.beforeRead = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(rec.EverShown("rror")) << Screens();
    ASSERT_TRUE(controller->Rescan());
    const int added = DriveOnDisk(1, 2);
    ASSERT_GE(added, 0) << "the plugged disk is no drive";
    const int mirror = controller->FindMirrorDrive(5);
    ASSERT_GE(mirror, 0);
    EXPECT_EQ(controller->logicalDrives[static_cast<size_t>(added)].mirrorIndex, mirror)
        << "no member of the RAID-1 drive";
    const auto machine = sim::DumpMachine();
    ASSERT_TRUE(machine.has_value());
    EXPECT_NE(machine->find("kind = mirror_build"), std::string::npos) << *machine;
    EXPECT_TRUE(Classified().fail.empty());
    EXPECT_FALSE(AlarmOn()) << "the alarm sounds on after the last repair";
    EXPECT_EQ(machine->find("alarm_state"), std::string::npos) << "the machine keeps the alarm on";
}

// The disk of private hot fix drive 8 failed: the repair lists it as missing and, once
// asked, adds the free disk at ID 5 of channel 0 as the array's new private hot fix drive
// and takes drive 8 out. Nothing is left to repair, so the repair ends.
TEST_F(ArrayRepairTest, RepairMissingHotFix) {
    Open("default", kPrivateHotFix8);
    FailDisk(1, 3);
    SoundAlarm();
    ASSERT_GE(controller->FindLogicalDrive(8), 0);
    // The summary, the missing hot fix row, M3104, the free disk, M3008.
    Keys({'x', Enter, 'y', Enter, 'y'});
    EXPECT_TRUE(RepairArrayDrives(*controller));
    EXPECT_TRUE(rec.EverShown(" 1 missing Private HotFix Drives")) << Screens();
    EXPECT_TRUE(rec.EverShown(" 0 Array Drives in FAIL state"));
    EXPECT_TRUE(rec.EverShown("   1  RAID5     RAID-5   missing HotFix")) << Screens();
    EXPECT_TRUE(rec.EverShown("The Hot Fix Drive of Array Drive RAID5 is missing (")) << Screens();
    EXPECT_FALSE(rec.EverShown("rror")) << Screens();
    ASSERT_TRUE(controller->Rescan());
    EXPECT_LT(controller->FindLogicalDrive(8), 0) << "the missing hot fix drive is still there";
    const int added = DriveOnDisk(0, 5);
    ASSERT_GE(added, 0) << "the free disk is no drive";
    const model::CLogicalDrive& fix = controller->logicalDrives[static_cast<size_t>(added)];
    EXPECT_NE(fix.tableFlags[2], 0) << "no private hot fix drive";
    EXPECT_EQ(fix.arrayIndex, 0);
    EXPECT_TRUE(Classified().missingHotFix.empty());
    EXPECT_FALSE(AlarmOn()) << "the alarm sounds on after the last repair";
}

// While a component has failed, the missing hot fix drive waits: its row gives M5061.
TEST_F(ArrayRepairTest, MissingHotFixWaitsForTheFailedArray) {
    Open("default", kPrivateHotFix8);
    FailDisk(1, 3);
    FailDisk(0, 1);
    SoundAlarm();
    // The summary, the third row (fail array, fail RAID-1 ... then the hot fix), M5061.
    const RepairLists lists = Classified();
    ASSERT_EQ(lists.missingHotFix.size(), 1u);
    std::vector<int> keys = {'x'};
    for (size_t i = 0; i < lists.fail.size() + lists.error.size(); ++i) keys.push_back(Down);
    keys.insert(keys.end(), {Enter, 'x', Esc, 'y'});
    for (int k : keys) con.PushKey(k);
    EXPECT_TRUE(RepairArrayDrives(*controller));
    EXPECT_TRUE(rec.EverShown("Please repair the FAIL/ERROR drives first !")) << Screens();
    ASSERT_TRUE(controller->Rescan());
    EXPECT_GE(controller->FindLogicalDrive(8), 0) << "the hot fix drive went before the array was repaired";
    EXPECT_TRUE(AlarmOn()) << "a repair left with failed drives switched the alarm off";
}

// F4 in the repair list silences the alarm; the hint goes with it and the list stays.
TEST_F(ArrayRepairTest, F4InTheRepairListSwitchesTheAlarmOff) {
    Open("default");
    FailDisk(0, 1);
    SoundAlarm();
    // The summary, F4, then Esc and yes to M3032.
    Keys({'x', twin::KEY_F4, Esc, 'y'});
    EXPECT_TRUE(RepairArrayDrives(*controller));
    const int hinted = rec.FirstReadShowing(" F4: Disable Alarm ");
    ASSERT_GE(hinted, 0) << Screens();
    EXPECT_EQ(rec.FirstReadShowing(" F4: Disable Alarm ", static_cast<size_t>(hinted) + 1), -1)
        << "the hint stayed after F4";
    EXPECT_TRUE(rec.EverShown("Do you want to cancel repairing ?"));
    EXPECT_FALSE(AlarmOn());
}

}  // namespace
}  // namespace textconsole::screens
