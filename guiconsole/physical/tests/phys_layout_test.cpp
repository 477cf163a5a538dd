/*
 * Checks how a controller is turned into the items of the physical window: their kind, bitmap,
 * rectangles, connector lines and text. The layout tests fill a controller through the fixture
 * helpers, call BuildPhysLayout and look items up by position: the controller first, then the
 * channels, then the devices. I/O processor entries get no item of their own but still count in
 * the device index an item carries. Building a layout can also change the controller, as it resets
 * the surface check progress of a logical drive's member. The last test exercises the item array
 * by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "guiconsole/physical/phys_layout.h"
#include "guiconsole/physical/tests/phys_fixture.h"
#include "guiconsole/shared/resource_ids.h"

namespace guiconsole {
namespace {

using testing::AddDevice;
using testing::AddIoProcessor;
using testing::MakeController;

TEST(PhysLayoutTest, TwoDisksOnTheFirstOfTwoChannels) {
    model::CController c;
    MakeController(c, 2);
    AddIoProcessor(c, 0);
    AddDevice(c, 0, 0);
    AddDevice(c, 0, 1);
    AddIoProcessor(c, 1);
    PhysLayout layout;
    BuildPhysLayout(c, layout);
    // One controller, two channels and two disks; the two I/O processor entries add none.
    ASSERT_EQ(layout.items.Count(), 5u);
    // Two disks in a row make 446 where an empty row gives 212, so a device takes 117. The height
    // is 92 per channel less 10: 2 * 92 - 10 = 174.
    EXPECT_EQ(layout.width, 446);
    EXPECT_EQ(layout.height, 174);

    const PhysItem& ctrl = layout.items[0];
    EXPECT_EQ(ctrl.kind, ITEM_CONTROLLER);
    EXPECT_EQ(ctrl.index, -1);
    EXPECT_EQ(ctrl.bitmapId, IDB_PHYS_CONTROLLER);
    EXPECT_EQ(ctrl.iconRect, (CRect{20, 20, 52, 52}));
    EXPECT_EQ(ctrl.cellRect, (CRect{20, 20, 94, 236}));
    // The vertical line runs between the icon middles of the first and last channel rows: 20 + 16
    // = 36 and 112 + 16 = 128.
    EXPECT_EQ(ctrl.connector[1], (LineSegment{{94, 36}, {94, 128}}));
    EXPECT_EQ(ctrl.lines[0], "TESTCTRL");

    const PhysItem& ch1 = layout.items[2];
    EXPECT_EQ(ch1.kind, ITEM_CHANNEL);
    EXPECT_EQ(ch1.index, 1);
    EXPECT_EQ(ch1.iconRect, (CRect{137, 112, 168, 144})) << "a channel icon is 31 pixels wide";
    EXPECT_EQ(ch1.connector[0], (LineSegment{{95, 128}, {137, 128}}));
    EXPECT_EQ(ch1.lines[0], "SCSI-B ID: 7");
    // Vendor and product of the channel's I/O processor entry, joined by a space.
    EXPECT_EQ(ch1.lines[1], "SCSI I/O Processor");

    const PhysItem& d0 = layout.items[3];
    const PhysItem& d1 = layout.items[4];
    EXPECT_EQ(d0.kind, ITEM_DEVICE);
    EXPECT_EQ(d0.index, 1) << "the index in the device array, I/O processor entries counted";
    EXPECT_EQ(d0.iconRect, (CRect{254, 20, 286, 52}));
    EXPECT_EQ(d0.cellRect, (CRect{169, 20, 286, 112}));
    EXPECT_EQ(d0.connector[0], (LineSegment{{169, 36}, {254, 36}}));
    // One device step to the right of the first disk: 254 + 117 = 371.
    EXPECT_EQ(d1.iconRect.left, 371);
    EXPECT_EQ(d1.iconRect.top, 20);
    EXPECT_EQ(d0.lines[0], "SCSI-A ID: 0 LUN: 0");
    EXPECT_EQ(d0.lines[1], "RAIDSIM");
    EXPECT_EQ(d0.lines[2], "RS-9G2 ULTRA2");
    EXPECT_EQ(d0.lines[3], "");
}

TEST(PhysLayoutTest, NoDevicesGivesControllerAndChannelsOnly) {
    model::CController c;
    MakeController(c, 3);
    for (int ch = 0; ch < 3; ++ch) AddIoProcessor(c, ch);
    PhysLayout layout;
    BuildPhysLayout(c, layout);
    EXPECT_EQ(layout.items.Count(), 4u);
    EXPECT_EQ(layout.width, 212);
    EXPECT_EQ(layout.height, 266);
}

// The bitmaps are given as plain numbers, so the test pins the resource ids themselves and notices
// if one is renumbered.
struct BitmapCase {
    const char* name;
    uint8_t chip;
    uint8_t type;
    uint8_t removable;
    int32_t isEnclosure;
    UINT channelBitmap;
    UINT deviceBitmap;
    uint32_t kind;
};

TEST(PhysLayoutTest, BitmapsAndKinds) {
    // An enclosure item needs both type 3 and the flag at 1: with the flag at 2, or with type 0,
    // the item remains an ordinary device. The removable byte changes a disk's bitmap from 114 to
    // 152.
    const BitmapCase cases[] = {
        {"fixed disk on Ultra", 6, 0, 0, 0, 113, 114, ITEM_DEVICE},
        {"removable disk on Ultra2", 7, 0, 1, 0, 176, 152, ITEM_DEVICE},
        {"tape on a loop chip", 32, 1, 0, 0, 177, 117, ITEM_DEVICE},
        {"printer", 31, 2, 0, 0, 176, 134, ITEM_DEVICE},
        {"processor", 6, 3, 0, 0, 113, 136, ITEM_DEVICE},
        {"enclosure with its own slot table", 6, 3, 0, 1, 113, 136, ITEM_ENCLOSURE},
        {"enclosure services device", 6, 3, 0, 2, 113, 136, ITEM_DEVICE},
        {"write-once", 6, 4, 0, 0, 113, 119, ITEM_DEVICE},
        {"CD-ROM", 6, 5, 0, 0, 113, 119, ITEM_DEVICE},
        {"scanner", 6, 6, 0, 0, 113, 133, ITEM_DEVICE},
        {"type 13", 6, 13, 0, 0, 113, 120, ITEM_DEVICE},
        {"enclosure flag on a disk", 6, 0, 0, 1, 113, 114, ITEM_DEVICE},
    };
    for (const BitmapCase& k : cases) {
        SCOPED_TRACE(k.name);
        model::CController c;
        MakeController(c, 1, k.chip);
        model::CDevice& d = AddDevice(c, 0, 2, k.type);
        d.params.SetU8(devfield::kRemovableAt, k.removable);
        d.isEnclosure = k.isEnclosure;
        PhysLayout layout;
        BuildPhysLayout(c, layout);
        ASSERT_EQ(layout.items.Count(), 3u);
        EXPECT_EQ(layout.items[1].bitmapId, k.channelBitmap);
        EXPECT_EQ(layout.items[2].bitmapId, k.deviceBitmap);
        EXPECT_EQ(layout.items[2].kind, k.kind);
    }
}

TEST(PhysLayoutTest, ClusterTargetsGoToTheRowEnd) {
    const std::pair<uint8_t, UINT> chips[] = {{6, 182}, {7, 183}, {32, 177}};
    for (auto [chip, bitmap] : chips) {
        SCOPED_TRACE(int(chip));
        model::CController c;
        MakeController(c, 1, chip);
        AddDevice(c, 0, 8, 3, "ULO", "CLUSTER TGT");
        AddDevice(c, 0, 0);
        // Counts as a cluster target although both texts are longer than those of the first entry,
        // so the beginnings decide. The item shows the fixed texts "ULO" and "Cluster Target", not
        // the device's own.
        AddDevice(c, 0, 9, 3, "ULOXYZ", "CLUSTER TGT 2");
        AddDevice(c, 0, 3, 3, "ULO", "ANOTHER");      // ordinary processor
        AddDevice(c, 0, 4, 0, "ULO", "CLUSTER TGT");  // a disk, so ordinary
        PhysLayout layout;
        BuildPhysLayout(c, layout);
        // Controller, channel, three ordinary devices and one target: the two targets share a
        // single item.
        ASSERT_EQ(layout.items.Count(), 6u);
        const PhysItem& last = layout.items[5];
        EXPECT_EQ(last.kind, ITEM_CLUSTER_TARGET);
        EXPECT_EQ(last.index, 2) << "the later of the two wins";
        EXPECT_EQ(last.bitmapId, bitmap);
        // The target stands in the fourth place, after the three ordinary devices, although it was
        // added before two of them.
        EXPECT_EQ(last.iconRect.left, 254 + 3 * 117);
        EXPECT_EQ(last.lines[0], "SCSI-A ID: 9 LUN: 0");
        EXPECT_EQ(last.lines[1], "ULO");
        EXPECT_EQ(last.lines[2], "Cluster Target");
        EXPECT_EQ(layout.items[3].kind, ITEM_DEVICE);
        EXPECT_EQ(layout.items[3].lines[2], "ANOTHER");
        EXPECT_EQ(layout.items[4].bitmapId, IDB_DISK);
    }
}

// A progress of 0 or more is a percentage; -1 means no check, -2 ok, -3 error and -4 aborted.
struct StatusCase {
    const char* name;
    uint32_t logicalDrive;
    uint8_t fragment;
    uint8_t type;
    int32_t progress;
    const char* line;
    int32_t progressAfter;
};

// Shows which text wins when several apply: membership of a logical drive comes before a surface
// check, and a check before the fragment mark. A tape shows no check, yet its progress value is
// kept.
TEST(PhysLayoutTest, FourthLine) {
    const StatusCase cases[] = {
        {"member of a drive loses its surface check", 3, 0, 0, 42, "(to Log. Drive 3)", -1},
        {"fragment", 0xFFFF, 1, 0, -1, "(Fragment)", -1},
        {"running check", 0xFFFF, 0, 0, 42, "Check Surface: 42%", 42},
        {"aborted", 0xFFFF, 0, 0, -4, "Check Surface: aborted", -4},
        {"ok", 0xFFFF, 0, 0, -2, "Check Surface: ok", -2},
        {"error", 0xFFFF, 0, 0, -3, "Check Surface: error", -3},
        {"fragment with a check", 0xFFFF, 1, 0, 7, "Check Surface: 7%", 7},
        {"no check on a tape", 0xFFFF, 0, 1, 42, "", 42},
        {"plain disk", 0xFFFF, 0, 0, -1, "", -1},
    };
    for (const StatusCase& k : cases) {
        SCOPED_TRACE(k.name);
        model::CController c;
        MakeController(c, 1);
        model::CDevice& d = AddDevice(c, 0, 1, k.type);
        d.params.SetU32(36, k.logicalDrive);
        d.params.SetU8(devfield::kFragmentAt, k.fragment);
        d.progress = k.progress;
        PhysLayout layout;
        BuildPhysLayout(c, layout);
        ASSERT_EQ(layout.items.Count(), 3u);
        EXPECT_EQ(layout.items[2].lines[3], k.line);
        // Read from the controller, not the layout, because building resets the value for a drive
        // member: 42 becomes -1 in the first row.
        EXPECT_EQ(c.devices[0].progress, k.progressAfter);
    }
}

TEST(PhysLayoutTest, DevicesOutsideTheLaidOutChannelsAreLeftOut) {
    model::CController c;
    MakeController(c, 2);
    AddDevice(c, 6, 1);  // beyond the six rows
    AddDevice(c, 2, 1);  // beyond the controller's channels
    AddDevice(c, -1, 1);
    AddDevice(c, 1, 1);
    PhysLayout layout;
    BuildPhysLayout(c, layout);
    ASSERT_EQ(layout.items.Count(), 4u);
    // The three devices before it in the array were left out, but the index still counts them.
    EXPECT_EQ(layout.items[3].index, 3);

    model::CController many;
    MakeController(many, 6);
    // Set after MakeController so that the count exceeds the six rows. Channel 7 then lies within
    // the nine channels but has no row, so its device is dropped.
    many.channelCount = 9;  // more than the rows hold
    AddDevice(many, 5, 0);
    AddDevice(many, 7, 0);
    // The layout of the first controller is used again, so the count below also proves that
    // building replaces the old items.
    BuildPhysLayout(many, layout);
    EXPECT_EQ(layout.items.Count(), 1u + 6u + 1u);
    EXPECT_EQ(layout.height, 92 * 6 - 10);
}

TEST(PhysItemArrayTest, SizeAndAppend) {
    PhysItemArray a;
    EXPECT_TRUE(a.Empty());
    PhysItem item;
    item.kind = ITEM_DEVICE;
    item.lines[1] = "x";
    ASSERT_TRUE(a.Append(item));
    ASSERT_TRUE(a.Append(item));
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a[1].lines[1], "x");
    EXPECT_TRUE(a.InRange(1));
    EXPECT_FALSE(a.InRange(2));
    EXPECT_FALSE(a.InRange(-1));
    // Shrinking keeps the items at the front, so item 0 must still equal the one appended.
    ASSERT_TRUE(a.SetSize(1));
    EXPECT_EQ(a[0], item);
    ASSERT_TRUE(a.SetSize(0));
    EXPECT_TRUE(a.Empty());
}

}  // namespace
}  // namespace guiconsole
