// The hot plug of a new disk on the simulated machine: the free position chosen from the
// target list, the plug instruction, the disk found at the position and made a drive.

#include <gtest/gtest.h>

#include <algorithm>

#include "simulator/hot_plug_api.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/arrays/hot_plug_screens.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/devices/device_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

class HotPlugScreensTest : public ScreenFixture {
protected:
    // Keys to the row of channel `channel`, id `id` in the target list.
    void DownToTarget(int channel, int id) {
        const auto targets = CollectFreeTargets(*controller, -1, 0, false);
        const auto at = std::find(targets.begin(), targets.end(), static_cast<uint16_t>(channel << 8 | id));
        ASSERT_NE(at, targets.end());
        for (auto i = targets.begin(); i != at; ++i) con.PushKey(Down);
    }
    // Plugs a disk at `channel`, `id` when the plug instruction first stands on the screen.
    void PlugWhenAsked(int channel, int id) {
        rec.beforeRead = [this, channel, id](size_t) {
            if (plugged) return;
            for (int y = 0; y < ScreenHeight; ++y)
                if (con.RowText(y).find("Plug in the new disk at channel") != std::string::npos) {
                    sim::PlugSpec spec;
                    spec.disk.channel = static_cast<uint8_t>(channel);
                    spec.disk.targetId = static_cast<uint8_t>(id);
                    spec.disk.capacityBlocks = 41943040;
                    std::string error;
                    EXPECT_TRUE(sim::PlugDisk(spec, &error)) << error;
                    plugged = true;
                    return;
                }
        };
    }
    bool plugged = false;
};

TEST_F(HotPlugScreensTest, FreeTargetsListTheFreeDiskAndEveryFreeId) {
    Open("default");
    const auto targets = CollectFreeTargets(*controller, -1, 0, false);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), 0x0005) << "the free disk comes first";
    EXPECT_NE(std::find(targets.begin(), targets.end(), 0x0104), targets.end());
    for (uint16_t used : {0x0000, 0x0100, 0x0006, 0x0007, 0x0107})
        EXPECT_EQ(std::find(targets.begin(), targets.end(), used), targets.end()) << std::hex << used;
}

TEST_F(HotPlugScreensTest, NewDiskBecomesADrive) {
    Open("default");
    const size_t before = controller->logicalDrives.size();
    DownToTarget(1, 4);
    PlugWhenAsked(1, 4);
    Keys({Enter, 'a', 'y'});
    int number = -1;
    EXPECT_TRUE(HotPlugNewDisk(*controller, false, number, -1, 0));
    rec.beforeRead = nullptr;
    EXPECT_TRUE(plugged);
    EXPECT_TRUE(rec.EverShown(" Select Target ID "));
    EXPECT_TRUE(rec.EverShown("ID 4 at channel " + ChannelLabel(*controller, 1) + "."));
    EXPECT_TRUE(rec.EverShown("Do you want to use this disk? (Y/N)"));
    ASSERT_GE(number, 0);
    ASSERT_TRUE(controller->Rescan());
    const int ld = controller->FindLogicalDrive(static_cast<uint16_t>(number));
    ASSERT_GE(ld, 0);
    EXPECT_EQ(controller->logicalDrives.size(), before + 1);
    const int disk = Device(1, 4);
    ASSERT_GE(disk, 0);
    EXPECT_EQ(DriveOf(controller->devices[static_cast<size_t>(disk)]), static_cast<uint32_t>(number));
}

TEST_F(HotPlugScreensTest, EscAtTheInstructionResumesWithoutADrive) {
    Open("default");
    const size_t before = controller->logicalDrives.size();
    DownToTarget(1, 4);
    Keys({Enter, Esc});
    int number = -1;
    EXPECT_FALSE(HotPlugNewDisk(*controller, false, number, -1, 0));
    EXPECT_EQ(number, -1);
    ASSERT_TRUE(controller->Rescan());
    EXPECT_EQ(controller->logicalDrives.size(), before);
    EXPECT_EQ(controller->hotPlug->pausedChannel, -1) << "the pause was not ended";
}

// The hot plug line of the device list names the new drive by its place, as the other new
// drives are named.
TEST_F(HotPlugScreensTest, DiskPluggedFromTheDeviceListGetsADriveName) {
    Open("default");
    const int devices = static_cast<int>(controller->devices.size());
    for (int i = 0; i < devices + 1; ++i) con.PushKey(Down);  // past the rescan line
    con.PushKey(Enter);
    DownToTarget(1, 4);
    PlugWhenAsked(1, 4);
    Keys({Enter, 'a', 'y', Esc});
    ConfigurePhysicalDevices(*controller);
    rec.beforeRead = nullptr;
    ASSERT_TRUE(plugged);
    ASSERT_TRUE(controller->Rescan());
    const int disk = Device(1, 4);
    ASSERT_GE(disk, 0);
    const int ld =
        controller->FindLogicalDrive(static_cast<uint16_t>(DriveOf(controller->devices[static_cast<size_t>(disk)])));
    ASSERT_GE(ld, 0) << "the plugged disk became no drive";
    EXPECT_EQ(controller->logicalDrives[static_cast<size_t>(ld)].record.name(), "PD_B004");
}

// A hot plugged disk joins a single drive (which becomes a RAID-1 drive) and a RAID-1 drive.
TEST_F(HotPlugScreensTest, HotPlugAddsARaid1Component) {
    const std::pair<const char*, int> drives[] = {{"scan_fw19", 9}, {"scan_fw19", 5}, {"default", 7}, {"default", 5}};
    for (const auto& [sample, number] : drives) {
        Open(sample);
        plugged = false;
        rec.screens.clear();
        const int ld = controller->FindLogicalDrive(static_cast<uint16_t>(number));
        ASSERT_GE(ld, 0);
        const int mirror = controller->logicalDrives[static_cast<size_t>(ld)].mirrorIndex;
        const size_t members =
            mirror < 0 ? 1 : controller->mirrorDrives[static_cast<size_t>(mirror)].logicalIndices.size();
        // The hot plug line, yes, the free id 12 of channel 1, any key, yes.
        Keys({twin::KEY_END, Enter, 'y'});
        DownToTarget(1, 12);
        PlugWhenAsked(1, 12);
        Keys({Enter, 'a', 'y'});
        EXPECT_TRUE(MirrorLogicalDrive(*controller, ld, false));
        rec.beforeRead = nullptr;
        EXPECT_TRUE(plugged);
        EXPECT_TRUE(rec.EverShown("Do you really want to do a Hot Plug? (Y/N)"));
        EXPECT_FALSE(rec.EverShown("rror")) << "an error box on drive " << number;
        const int again = controller->FindLogicalDrive(static_cast<uint16_t>(number));
        ASSERT_GE(again, 0);
        const int now = controller->logicalDrives[static_cast<size_t>(again)].mirrorIndex;
        ASSERT_GE(now, 0) << "no RAID-1 drive of LD " << number;
        EXPECT_EQ(controller->mirrorDrives[static_cast<size_t>(now)].logicalIndices.size(), members + 1) << number;
    }
}

}  // namespace
}  // namespace textconsole::screens
