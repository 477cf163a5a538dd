/*
 * Checks the tree that CLogDoc::BuildTree lays out from SelectedController: the order of its
 * nodes, their pictures, texts, rectangles and connector lines. For whole sample machines
 * ExpectTree compares the node list with a table of Row entries and derives the rectangles and
 * lines from each icon's position. The remaining tests edit the controller's model in memory, or
 * make the simulator fail a disk and rescan, and then build again and look at single nodes. The
 * picture and verify texts are also checked by calling their functions directly with chosen
 * states.
 */
#include <optional>
#include <vector>

#include "guiconsole/logical/log_nodes.h"
#include "guiconsole/logical/tests/log_fixture.h"
#include "model/controller/child_array_access.h"
#include "simulator/event_api.h"

namespace guiconsole {
namespace {

using testing::LogDocTest;

// One expected node: its title, kind, picture, where it stands, where its vertical connector
// ends (-1: none) and its other two lines.
struct Row {
    const char* title;
    uint32_t kind;
    // The tables spell out picture numbers, so a changed resource number shows up as a failure
    // here.
    UINT bitmap;
    // Top left corner of the 32 by 32 icon. Columns are 117 apart (20, 137, 254, 371, 488) and
    // rows 77 apart (20, 97, 174 and so on).
    int x, y;
    // This is the y of the last icon the line reaches, not the end of the line itself, which lies
    // 16 lower. Array Drive 1 at y 20 with end 251 has a line from 36 to 267. An end equal to the
    // node's own y means a line of zero length, which still counts as present.
    int verticalEnd;
    const char* name;
    const char* status = "";
    bool tail = false;  // a host drive of the tail list: no connectors
};

LineSegment Segment(bool present, int x0, int y0, int x1, int y1) {
    // A connector that is not drawn must equal a default LineSegment, so absence is compared as
    // strictly as presence.
    return present ? LineSegment{{x0, y0}, {x1, y1}} : LineSegment{};
}

constexpr uint32_t H = ITEM_HOST_DRIVE, A = ITEM_ARRAY_DRIVE, R = ITEM_RAID1_DRIVE, L = ITEM_LOGICAL_DRIVE,
                   D = ITEM_DEVICE, N = ITEM_NEW_HOST_DRIVE;
constexpr const char* kDisk = "RAIDSIM RS-9G2 ULTRA2";

// The number the node's object carries at the node's index now, for the kinds with numbers.
std::optional<int32_t> NumberAt(const model::CController& c, const LogItem& n) {
    // The list is chosen by the node's kind, and the index is checked against its size before it
    // is used. Devices and New Host Drive carry no number and give nullopt.
    switch (n.kind) {
        case ITEM_LOGICAL_DRIVE:
            return n.index < c.logicalDrives.size() ? std::optional(int32_t(c.logicalDrives[n.index].number))
                                                    : std::nullopt;
        case ITEM_RAID1_DRIVE:
            return n.index < c.mirrorDrives.size() ? std::optional(int32_t(c.mirrorDrives[n.index].number))
                                                   : std::nullopt;
        case ITEM_ARRAY_DRIVE:
            return n.index < c.arrayDrives.size() ? std::optional(int32_t(c.arrayDrives[n.index].number))
                                                  : std::nullopt;
        case ITEM_HOST_DRIVE:
            return n.index < c.hostDrives.size() ? std::optional(c.hostDrives[n.index].number) : std::nullopt;
        default: return std::nullopt;
    }
}

// Every node against its row, and the layout rules every node follows.
void ExpectTree(const CLogDoc& doc, const std::vector<Row>& rows) {
    // The loop indexes both lists in step, so a different count has to end the comparison here.
    ASSERT_EQ(doc.m_items.Count(), rows.size());
    const model::CController& c = *SelectedController;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const LogItem& n = doc.m_items[i];
        // Puts the row's position and title into the message of a failure inside the loop.
        SCOPED_TRACE(std::to_string(i) + " " + r.title);
        EXPECT_EQ(n.title, r.title);
        EXPECT_EQ(n.kind, r.kind);
        EXPECT_EQ(n.bitmapId, r.bitmap);
        EXPECT_EQ(n.iconRect, (CRect{r.x, r.y, r.x + 32, r.y + 32}));
        EXPECT_EQ(n.name, r.name);
        EXPECT_EQ(n.status, r.status);
        EXPECT_EQ(n.passive, r.kind == D ? 1u : 0u);
        // A cell reaches back to the right edge of the cell before it: the first column ends at 20
        // + 74 = 94, and the second starts at 137 - 43 = 94. Host drives start 42 left of their
        // icon. A free logical drive in the first column starts at its icon, since it has no left
        // stub.
        const int cellLeft = r.kind == H || r.kind == N ? r.x - 42 : (r.kind == L && r.x == 20) ? r.x : r.x - 43;
        EXPECT_EQ(n.cellRect, (CRect{cellLeft, r.y, r.x + 74, r.y + 77}));
        // The left stub bridges the 43 pixels from the previous column's vertical to the icon at
        // half its height. First-column nodes have none.
        const bool left = r.kind == A || r.kind == R || r.kind == D || (r.kind == L && r.x != 20);
        EXPECT_EQ(n.connector[0], Segment(left, r.x - 43, r.y + 16, r.x, r.y + 16));
        // The right stub of a logical drive depends on its having devices. That of a host drive
        // does not depend on a vertical: the second host drive of a split drive has no vertical of
        // its own but must still join the first one's.
        const bool right =
            r.kind == A || r.kind == R || (r.kind == H && !r.tail) || (r.kind == L && r.verticalEnd >= 0);
        EXPECT_EQ(n.connector[1], Segment(right, r.x + 32, r.y + 16, r.x + 74, r.y + 16));
        // The vertical stands at the right edge of the cell, where the left stubs of the next
        // column begin.
        EXPECT_EQ(n.connector[2], Segment(r.verticalEnd >= 0, r.x + 74, r.y + 16, r.x + 74, r.verticalEnd + 16));
        // The index names the object of the title's number.
        if (const auto number = NumberAt(c, n)) {
            EXPECT_EQ(*number, n.number);
        }
        // A device has no number to compare, so its title is composed again from the device at the
        // node's index.
        if (r.kind == D) {
            EXPECT_EQ(DeviceTitle(c, c.devices[n.index]), n.title);
        }
    }
}

TEST_F(LogDocTest, EmptyControllerGivesOnlyNewHostDriveAndNoSecondUpdate) {
    Select("empty");
    CLogDoc doc;
    doc.BuildTree();
    ExpectTree(doc, {{"New Host Drive", N, 132, 20, 20, -1, ""}});
    // The width is the last column's x + 117 - 42 and the height the last row's y + 55; with the
    // single node at 20, 20 that makes 95 and 75.
    EXPECT_EQ(doc.m_treeWidth, 95);
    EXPECT_EQ(doc.m_treeHeight, 75);
    EXPECT_EQ(doc.m_items[0].index, 0u);
    // An unchanged build keeps the selection, which only an update would clear.
    doc.m_selected = 0;
    doc.BuildTree();
    EXPECT_EQ(doc.m_selected, 0);
}

TEST_F(LogDocTest, DefaultServer) {
    Select("default");
    CLogDoc doc;
    doc.BuildTree();
    // The list does not run from left to right: a drive comes first, then its components, each
    // followed by its devices, and the host drive last. The host drive still stands in the top row
    // of its group, so Host Drive 0 comes tenth but has y 20. Logical drive 7 is in no array, so
    // it moves one column to the left, and so does its disk.
    ExpectTree(doc, {
                        {"Array Drive 1", A, 123, 137, 20, 251, "RAID5"},
                        {"Log. Drive 1", L, 129, 254, 20, 20, "LD_001"},
                        {"SCSI-B ID: 0 LUN: 0", D, 114, 371, 20, -1, kDisk},
                        {"Log. Drive 2", L, 129, 254, 97, 97, "LD_002"},
                        {"SCSI-A ID: 0 LUN: 0", D, 114, 371, 97, -1, kDisk},
                        {"Log. Drive 3", L, 129, 254, 174, 174, "LD_003"},
                        {"SCSI-B ID: 1 LUN: 0", D, 114, 371, 174, -1, kDisk},
                        {"Log. Drive 4", L, 129, 254, 251, 251, "LD_004"},
                        {"SCSI-A ID: 1 LUN: 0", D, 114, 371, 251, -1, kDisk},
                        {"Host Drive 0", H, 122, 20, 20, 20, "HD0"},
                        {"RAID1 Drive 5", R, 124, 137, 328, 405, "LD_005"},
                        {"Log. Drive 5", L, 129, 254, 328, 328, "LD_005"},
                        {"SCSI-B ID: 2 LUN: 0", D, 114, 371, 328, -1, kDisk},
                        {"Log. Drive 6", L, 129, 254, 405, 405, "LD_006"},
                        {"SCSI-A ID: 2 LUN: 0", D, 114, 371, 405, -1, kDisk},
                        {"Host Drive 1", H, 122, 20, 328, 328, "HD1"},
                        {"Log. Drive 7", L, 129, 137, 482, 482, "LD_007"},
                        {"SCSI-B ID: 3 LUN: 0", D, 114, 254, 482, -1, kDisk},
                        {"Host Drive 2", H, 122, 20, 482, 482, "HD2"},
                        // The pool hot fix drive: free, in the first column without left stub.
                        {"Log. Drive 8", L, 130, 20, 559, 559, "LD_008"},
                        {"SCSI-A ID: 3 LUN: 0", D, 114, 137, 559, -1, kDisk},
                        {"New Host Drive", N, 132, 20, 636, -1, ""},
                    });
    // The rightmost icons stand at 371 and the last row at 636, which makes 446 by 691.
    EXPECT_EQ(doc.m_treeWidth, 371 + 117 - 42);
    EXPECT_EQ(doc.m_treeHeight, 636 + 55);
    for (size_t i = 0; i < doc.m_items.Count(); ++i)
        EXPECT_NE(doc.m_items[i].title, "SCSI-B ID: 5 LUN: 0") << "the free disk belongs to no drive";
}

TEST_F(LogDocTest, ScanFixtureMissingBuildingSplitAndForeign) {
    Select("scanfixture");
    CLogDoc doc;
    doc.BuildTree();
    // The missing drive 4 takes a full row although nothing hangs on it, so the array's vertical
    // still runs down to 251. RAID-1 drive 5 has three members here, and its vertical ends at the
    // third, at 482. The second host drive of the split drive adds a row of its own at 713, which
    // pushes the tail down to 790.
    ExpectTree(doc, {
                        {"Array Drive 1", A, 146, 137, 20, 251, "RAID5"},
                        {"Log. Drive 1", L, 129, 254, 20, 20, "LD_001"},
                        {"SCSI-B ID: 0 LUN: 0", D, 114, 371, 20, -1, kDisk},
                        {"Log. Drive 2", L, 129, 254, 97, 97, "LD_002"},
                        {"SCSI-A ID: 8 LUN: 0", D, 114, 371, 97, -1, kDisk},
                        {"Log. Drive 3", L, 129, 254, 174, 174, "LD_003"},
                        {"SCSI-B ID: 1 LUN: 0", D, 114, 371, 174, -1, kDisk},
                        // The missing component: no devices, no right stub.
                        {"Log. Drive 4", L, 175, 254, 251, -1, ""},
                        {"Host Drive 0", H, 122, 20, 20, 20, "HD0"},
                        {"RAID1 Drive 5", R, 140, 137, 328, 482, "LD_005", "Mirror Build: 0%"},
                        {"Log. Drive 5", L, 129, 254, 328, 328, "LD_005"},
                        {"SCSI-B ID: 2 LUN: 0", D, 114, 371, 328, -1, kDisk},
                        {"Log. Drive 6", L, 129, 254, 405, 405, "LD_006"},
                        {"SCSI-A ID: 9 LUN: 0", D, 114, 371, 405, -1, kDisk},
                        {"Log. Drive 7", L, 129, 254, 482, 482, "LD_007"},
                        {"SCSI-B ID: 3 LUN: 0", D, 114, 371, 482, -1, kDisk},
                        {"Host Drive 1", H, 122, 20, 328, 328, "HD1"},
                        {"Log. Drive 8", L, 130, 20, 559, 559, "LD_008"},
                        {"SCSI-A ID: 10 LUN: 0", D, 114, 137, 559, -1, kDisk},
                        // The split drive: two host drives, the vertical from the first down to the second.
                        {"Log. Drive 9", L, 129, 137, 636, 636, "LD_009"},
                        {"SCSI-B ID: 5 LUN: 0", D, 114, 254, 636, -1, kDisk},
                        {"Host Drive 2", H, 122, 20, 636, 713, "SPLIT_B"},
                        {"Host Drive 4", H, 122, 20, 713, -1, "SPLIT_A"},
                        // Another controller's host drive: no drive here, in the tail.
                        {"Host Drive 3", H, 179, 20, 790, -1, "FOREIGN", "", true},
                        {"New Host Drive", N, 132, 20, 867, -1, ""},
                    });
}

TEST_F(LogDocTest, Raid10OverRaid1DrivesDrawsTheArraysHostDriveOnce) {
    Select("enclosure_drives");
    CLogDoc doc;
    doc.BuildTree();
    // RAID-1 drives between array and logical drives add a column, so the disks move out to 488.
    // The array's vertical ends at 174, the row of its second RAID-1 drive, and not at 251 where
    // that drive's last member stands. Logical drive 8 has picture 129 here, against 130 as a hot
    // fix drive in the default sample.
    ExpectTree(
        doc,
        {
            {"Array Drive 1", A, 123, 137, 20, 174, "RAID10"},    {"RAID1 Drive 1", R, 124, 254, 20, 97, "LD_001"},
            {"Log. Drive 1", L, 129, 371, 20, 20, "LD_001"},      {"SCSI-B ID: 0 LUN: 0", D, 114, 488, 20, -1, kDisk},
            {"Log. Drive 2", L, 129, 371, 97, 97, "LD_002"},      {"SCSI-A ID: 0 LUN: 0", D, 114, 488, 97, -1, kDisk},
            {"RAID1 Drive 3", R, 124, 254, 174, 251, "LD_003"},   {"Log. Drive 3", L, 129, 371, 174, 174, "LD_003"},
            {"SCSI-B ID: 1 LUN: 0", D, 114, 488, 174, -1, kDisk}, {"Log. Drive 4", L, 129, 371, 251, 251, "LD_004"},
            {"SCSI-A ID: 1 LUN: 0", D, 114, 488, 251, -1, kDisk}, {"Host Drive 0", H, 122, 20, 20, 20, "HD0"},
            {"RAID1 Drive 5", R, 124, 137, 328, 405, "LD_005"},   {"Log. Drive 5", L, 129, 254, 328, 328, "LD_005"},
            {"SCSI-B ID: 2 LUN: 0", D, 114, 371, 328, -1, kDisk}, {"Log. Drive 6", L, 129, 254, 405, 405, "LD_006"},
            {"SCSI-A ID: 2 LUN: 0", D, 114, 371, 405, -1, kDisk}, {"Host Drive 1", H, 122, 20, 328, 328, "HD1"},
            {"Log. Drive 7", L, 129, 137, 482, 482, "LD_007"},    {"SCSI-B ID: 3 LUN: 0", D, 114, 254, 482, -1, kDisk},
            {"Host Drive 2", H, 122, 20, 482, 482, "HD2"},        {"Log. Drive 8", L, 129, 20, 559, 559, "LD_008"},
            {"SCSI-A ID: 3 LUN: 0", D, 114, 137, 559, -1, kDisk}, {"New Host Drive", N, 132, 20, 636, -1, ""},
        });
    EXPECT_EQ(doc.m_treeWidth, 488 + 117 - 42);
}

TEST_F(LogDocTest, AFailedDiskTakesItsPictureFromTheArraysEntry) {
    Select("default");
    CLogDoc doc;
    doc.BuildTree();
    const int32_t ld1 = NodeTitled(doc, "Log. Drive 1");
    ASSERT_GE(ld1, 0);
    ASSERT_EQ(doc.m_items[size_t(ld1)].bitmapId, IDB_LOG_DISK);
    // The disk of logical drive 1 (channel 0, position 0) fails.
    std::string error;
    ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 0, &error)) << error;
    // The failure reaches the model through the rescan, and the tree through the build after it.
    ASSERT_TRUE(SelectedController->Rescan());
    doc.BuildTree();
    // The node is looked up by title again, as a build may place it at another index.
    const int32_t after = NodeTitled(doc, "Log. Drive 1");
    ASSERT_GE(after, 0);
    const model::CArrayDrive& a = SelectedController->arrayDrives[0];
    const int32_t entry = a.FindComponent(0);
    ASSERT_GE(entry, 0);
    // The picture depends on the two low bits of the component's state in the array's record;
    // either one marks it as failed.
    ASSERT_NE(a.record.ComponentState(size_t(entry)) & 0x03, 0) << "the array marks its component";
    EXPECT_EQ(doc.m_items[size_t(after)].bitmapId, IDB_LOG_FAILED);
    EXPECT_EQ(doc.m_items[size_t(NodeTitled(doc, "Log. Drive 2"))].bitmapId, IDB_LOG_DISK);
    EXPECT_NE(doc.m_items[0].bitmapId, IDB_LOG_ARRAY_READY) << "the array is no longer ready";

    // The entry decides both ways: a drive whose own record is sound turns 175 when its entry
    // is marked, and back to 129 when the entry is clear.
    model::CArrayDrive& array = SelectedController->arrayDrives[0];
    const int32_t second = array.FindComponent(1);
    ASSERT_GE(second, 0);
    // An entry holds the component's number in its first byte and its state in the next. The
    // record is edited in memory and no rescan follows, which would read it from the controller
    // again.
    array.record.SetU8(model::ArrayRecord::ComponentAt(size_t(second)) + 1, 0x02);
    doc.BuildTree();
    EXPECT_EQ(doc.m_items[size_t(NodeTitled(doc, "Log. Drive 2"))].bitmapId, IDB_LOG_FAILED);
    array.record.SetU8(model::ArrayRecord::ComponentAt(size_t(entry)) + 1, 0);
    // Now the other way round: the entry of drive 1 is cleared while its own record gets a bad
    // state at byte 23. The picture must follow the entry.
    SelectedController->logicalDrives[size_t(array.logicalIndices[0])].record.SetU8(23, 0x01);
    doc.BuildTree();
    EXPECT_EQ(doc.m_items[size_t(NodeTitled(doc, "Log. Drive 1"))].bitmapId, IDB_LOG_DISK);
}

TEST_F(LogDocTest, PicturesByState) {
    // Host drives by cluster type and owner.
    model::CHostDrive h;
    h.logicalIndex = 0;
    // A nonzero owner changes the picture of private and shared drives (180 and 179 against 122
    // and 181). Without a cluster type the owner does not matter: 5 still gives 122.
    const std::tuple<uint8_t, int32_t, UINT> hosts[] = {{model::CLUSTER_PRIVATE, 1, 180},
                                                        {model::CLUSTER_PRIVATE, 0, 122},
                                                        {model::CLUSTER_SHARED, 7, 179},
                                                        {model::CLUSTER_SHARED, 0, 181},
                                                        {model::CLUSTER_NONE, 5, 122}};
    for (auto [type, owner, bitmap] : hosts) {
        h.clusterType = type;
        h.ownerWord = owner;
        EXPECT_EQ(HostDriveBitmap(h), bitmap) << int(type) << " " << owner;
    }
    // The owner is still 5 from the last case above, so neither owner nor type may prevail over
    // the missing drive.
    h.logicalIndex = -1;
    h.clusterType = model::CLUSTER_PRIVATE;
    EXPECT_EQ(HostDriveBitmap(h), 179u) << "without a drive whatever its cluster type";
    // Array drives by level and state.
    model::CArrayDrive a;
    // Level, state and picture. State 4 gives 126 at level 0 but 123 at level 5, so the level
    // counts too, while the states 2, 8 and 10 share picture 142.
    const std::tuple<uint8_t, uint8_t, UINT> arrays[] = {{0, 4, 126},  {5, 0, 148}, {5, 2, 142},  {4, 8, 142},
                                                         {5, 10, 142}, {5, 4, 123}, {10, 6, 146}, {5, 0x80, 144}};
    for (auto [level, state, bitmap] : arrays) {
        a.record.setLevel(level);
        a.record.setState(state);
        EXPECT_EQ(ArrayDriveBitmap(a), bitmap) << int(level) << " " << int(state);
    }
    // Parity verify texts.
    const std::pair<int32_t, const char*> verify[] = {{-1, ""},
                                                      {0, "Parity Verify: 0%"},
                                                      {57, "Parity Verify: 57%"},
                                                      {-2, "Parity Verify: ok"},
                                                      {-4, "Parity Verify: aborted"},
                                                      {-3, "Parity Verify: error"},
                                                      {-9, "Parity Verify: error"}};
    for (auto [progress, text] : verify) EXPECT_EQ(ParityVerifyText(progress), text) << progress;
}

TEST_F(LogDocTest, FixedWidthTextsStopAtTheirFields) {
    Select("default");
    model::CController& c = *SelectedController;
    // Names filling their fields: no zero ends them.
    model::CDevice& d = c.devices[0];
    // Fills the 24 bytes of the product with A to X. The Z in byte 24 directly follows, so a read
    // that waited for a terminating zero would return it as well.
    for (size_t i = 0; i < 24; ++i) d.params.SetU8(i, uint8_t('A' + i % 26));
    d.params.SetU8(24, 'Z');  // the revision after the product
    EXPECT_EQ(DeviceName(d), "ABCDEFGHIJKLMNOPQRSTUVWX");
    model::CHostDrive& h = c.hostDrives[0];
    h.entry.setName("EIGHTCHR");
    model::CArrayDrive& a = c.arrayDrives[0];
    // Eight letters, a to h, fill the array's name field to its last byte.
    for (size_t i = 0; i < 8; ++i) a.record.SetU8(model::ArrayRecord::kNameAt + i, uint8_t('a' + i));
    CLogDoc doc;
    doc.BuildTree();
    EXPECT_EQ(doc.m_items[size_t(NodeTitled(doc, "Host Drive 0"))].name, "EIGHTCHR");
    EXPECT_EQ(doc.m_items[0].name, "abcdefgh");
}

TEST_F(LogDocTest, MoreLogicalDrivesThanTheOldTableHeld) {
    Select("empty");
    model::CController& c = *SelectedController;
    // 300 free logical drives, each without devices.
    for (int i = 0; i < 300; ++i) {
        // The drives go straight into the model's list, which is empty at first, so the index of
        // each equals its number.
        model::CLogicalDrive& l = model::Editable(c.logicalDrives).emplace_back();
        l.number = uint16_t(i);
        l.kind = model::LOGICAL_KIND_DISK;
    }
    CLogDoc doc;
    doc.BuildTree();
    // One node for each of the 300 drives, plus New Host Drive.
    ASSERT_EQ(doc.m_items.Count(), 301u);
    // A free drive without devices takes exactly one row, so the last of them stands at 20 + 77 *
    // 299 = 23043.
    EXPECT_EQ(doc.m_items[299].iconRect.top, 20 + 77 * 299);
    EXPECT_EQ(doc.m_items[300].kind, ITEM_NEW_HOST_DRIVE);
}

}  // namespace
}  // namespace guiconsole
