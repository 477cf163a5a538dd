// The " Array Drive " menu states case by case on the default machine's RAID-5 array and
// RAID-1 drive with their fields changed per case; the creation's level menu by drive count;
// the passes of a level change.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "model/drives/array_record.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

// Gathers the ids from 0 to 12 that are disabled yet still visible. A hidden entry is left out
// even when it is disabled too, so entry 10 can only turn up in a result when the recalculate
// option shows it.
std::set<int> DisabledIds(const ItemStates& s) {
    std::set<int> out;
    for (int id = 0; id <= 12; ++id)
        if (s.Disabled(id) && !s.Hidden(id)) out.insert(id);
    return out;
}

// One row of the menu table: `edit` changes a freshly restored controller and its first array,
// `recalculate` goes to ArrayDriveMenuStates as its last argument, and `disabled` must match
// DisabledIds exactly, so an extra disabled entry fails the row as well as a lacking one.
struct ArrayCase {
    const char* name;
    std::function<void(model::CController&, model::CArrayDrive&)> edit;
    bool recalculate;
    std::set<int> disabled;
};

class ArrayTablesTest : public ScreenFixture {};

TEST_F(ArrayTablesTest, ArrayDriveMenuOfAnArray) {
    Open("default");
    // The edits below write into the live controller, so each case starts again from this copy;
    // without it a state or level set by one row would leak into the next.
    const model::CController pristine = *controller;
    auto none = [](model::CController&, model::CArrayDrive&) {};
    // Offset 0 stands for "write no byte", so this helper cannot set byte 0 of the record.
    auto state = [](uint8_t s, size_t lockAt = 0, uint8_t lock = 0) {
        return [=](model::CController&, model::CArrayDrive& a) {
            a.record.setState(s);
            if (lockAt != 0) a.record.SetU8(lockAt, lock);
        };
    };
    auto level = [](uint8_t l) { return [=](model::CController&, model::CArrayDrive& a) { a.record.setLevel(l); }; };
    auto expanding = [](model::CController&, model::CArrayDrive& a) {
        a.record.setArrayFlags(model::ARRAY_FLAG_EXPANDING);
    };
    // Keeps the top byte of the build word and replaces the lower 24 bits; `build` is ORed in, so
    // it has to fit in those 24 bits. The array needs at least one host drive, since the first one
    // receives the cluster type.
    auto cluster = [](uint32_t build) {
        return [=](model::CController& c, model::CArrayDrive& a) {
            c.hostDrives[static_cast<size_t>(a.hostDrives.front())].clusterType = model::CLUSTER_SHARED;
            c.info.SetU32(24, (c.info.firmwareBuild() & 0xFF000000u) | build);
        };
    };
    // The minor number goes into the low byte under major 2: minor(18) gives 0x0212, one below the
    // x.19 limit.
    auto minor = [](uint8_t m) {
        return
            [=](model::CController& c, model::CArrayDrive&) { c.firmwareVersion = static_cast<uint16_t>(0x0200 | m); };
    };
    auto noRaid1 = [](model::CController& c, model::CArrayDrive&) { c.raid1 = 0; };
    // Several rows work in pairs. Byte 317 disables 3, 6, 7 and 8 in state 6 but nothing in state
    // 4, and builds 0x1E0000 and 0x1F0000 lie on either side of the limit that frees entries 2, 4
    // and 12.
    const ArrayCase cases[] = {
        {"ready", none, false, {}},
        {"ready, recalculate option", none, true, {}},
        {"build", state(2), false, {1, 3, 9}},
        {"build, recalculate option", state(2), true, {1, 3, 9, 10}},
        {"fail", state(6), false, {1, 9}},
        {"fail, byte 317 set", state(6, 317, 1), false, {1, 3, 6, 7, 8, 9}},
        {"fail, byte 34 set", state(6, 34, 1), false, {1, 3, 6, 7, 8, 9}},
        {"fail, byte 321 set from x.30", state(6, 321, 1), false, {1, 3, 6, 7, 8, 9}},
        {"ready, byte 317 set", state(4, 317, 1), false, {}},
        {"state 128", state(128), false, {1, 3, 9}},
        {"expanding", expanding, false, {1, 3, 9}},
        {"level 0", level(0), true, {3, 6, 7, 8, 9, 10, 11, 12}},
        {"level 10", level(10), true, {1, 3, 9, 10, 12}},
        {"level 10 building",
         [](model::CController&, model::CArrayDrive& a) { a.record.setLevel(10), a.record.setState(2); },
         false,
         {1, 2, 3, 9, 12}},
        {"cluster type 1 from build 0x1F0000", cluster(0x1F0000), false, {1}},
        {"cluster type 1 below build 0x1F0000", cluster(0x1E0000), false, {1, 2, 4, 12}},
        {"below x.19", minor(18), false, {1}},
        {"no RAID-1 ability", noRaid1, false, {2}},
    };
    for (const ArrayCase& k : cases) {
        *controller = pristine;
        // Taken only after the restore, because assigning the controller replaces the contents of
        // its array list.
        model::CArrayDrive& a = controller->arrayDrives[0];
        k.edit(*controller, a);
        const ItemStates s = ArrayDriveMenuStates(*controller, &a, false, k.recalculate);
        EXPECT_EQ(DisabledIds(s), k.disabled) << k.name;
        // Checked separately because DisabledIds drops hidden entries and so cannot tell a hidden
        // entry 10 from an enabled one.
        EXPECT_EQ(s.Hidden(10), !k.recalculate) << k.name;
    }
}

// A null array pointer selects the RAID-1 form of the menu. Entry 2 becomes disabled either
// through the third argument or through a cleared `raid1`; the last call also turns recalculation
// off, which takes entry 10 out of the set.
TEST_F(ArrayTablesTest, ArrayDriveMenuOfARaid1Drive) {
    Open("default");
    EXPECT_EQ(DisabledIds(ArrayDriveMenuStates(*controller, nullptr, false, true)), (std::set<int>{1, 3, 9, 10, 12}));
    EXPECT_EQ(DisabledIds(ArrayDriveMenuStates(*controller, nullptr, true, true)), (std::set<int>{1, 2, 3, 9, 10, 12}));
    controller->raid1 = 0;
    EXPECT_EQ(DisabledIds(ArrayDriveMenuStates(*controller, nullptr, false, false)), (std::set<int>{1, 2, 3, 9, 12}));
}

TEST_F(ArrayTablesTest, CreationLevelsByDriveCount) {
    Open("default");  // RAID-0, 4, 5 and 10 (flags 0x33) and RAID-1
    struct Case {
        int n, mirrors;
        std::vector<int> levels;
    };
    // Level 1 appears only without RAID-1 drives among the selection, 4 and 5 need three drives,
    // and 10 needs an even count from four up: 4 and 6 offer it, 5 does not. One RAID-1 drive
    // among four still leaves 10, two remove it.
    const Case cases[] = {
        {2, 0, {0, 1}}, {3, 0, {0, 1, 4, 5}},  {4, 0, {0, 1, 4, 5, 10}}, {5, 0, {0, 1, 4, 5}},
        {2, 1, {0}},    {4, 1, {0, 4, 5, 10}}, {4, 2, {0, 4, 5}},        {6, 0, {0, 1, 4, 5, 10}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CreateArrayLevels(*controller, k.n, k.mirrors), k.levels)
            << k.n << " drives, " << k.mirrors << " RAID-1";
    // RAID-1 ability is held apart from the other levels' flags, so both fields are cleared to
    // empty the list.
    controller->raidFlags = 0;
    controller->raid1 = 0;
    EXPECT_TRUE(CreateArrayLevels(*controller, 4, 0).empty());
}

TEST_F(ArrayTablesTest, CreationMenuStartsOnRaid5) {
    Open("default", {{kArraySection, ""}});
    ASSERT_TRUE(controller->arrayDrives.empty());
    // With the array section removed these three drives are free. The creation takes list indices,
    // not drive numbers, hence the lookups.
    const std::vector<int> drives = {controller->FindLogicalDrive(2), controller->FindLogicalDrive(3),
                                     controller->FindLogicalDrive(4)};
    Keys({Enter, Enter, 'y', Enter});  // the preselected level, the stripe size, M3011, the size as it is
    EXPECT_TRUE(CreateArrayDrive(*controller, drives, 0));
    EXPECT_TRUE(rec.EverShown("  RAID 0  "));
    EXPECT_TRUE(rec.EverShown("Strip. Size"));
    ASSERT_TRUE(rec.EverShown("All data of the selected drives will be destroyed !"));
    const int a = controller->FindArrayDrive(2);
    ASSERT_GE(a, 0);
    // No cursor key was sent to the level menu, so level 5 here can only come from the preselected
    // row.
    EXPECT_EQ(controller->arrayDrives[static_cast<size_t>(a)].record.level(), 5);
}

TEST_F(ArrayTablesTest, CreationWithNoLevelToOfferGivesM5026) {
    Open("default", {{kArraySection, ""}});
    // Two plain drives would otherwise be offered levels 0 and 1; clearing both fields leaves
    // nothing, and the single Enter answers the message.
    controller->raidFlags = 0;
    controller->raid1 = 0;
    Keys({Enter});
    EXPECT_FALSE(CreateArrayDrive(*controller, {controller->FindLogicalDrive(2), controller->FindLogicalDrive(3)}, 0));
    EXPECT_TRUE(rec.EverShown("No RAID type is possible with the selected drives !"));
    EXPECT_TRUE(controller->arrayDrives.empty());
}

// A change between 0 and 5 passes through level 4 in both directions, while the other pairs take
// one pass. An unchanged level still yields one pass: 5 to 5 gives {5}.
TEST_F(ArrayTablesTest, LevelChangePasses) {
    EXPECT_EQ(ExpansionPasses(0, 5), (std::vector<int>{4, 5}));
    EXPECT_EQ(ExpansionPasses(5, 0), (std::vector<int>{4, 0}));
    EXPECT_EQ(ExpansionPasses(0, 4), (std::vector<int>{4}));
    EXPECT_EQ(ExpansionPasses(4, 5), (std::vector<int>{5}));
    EXPECT_EQ(ExpansionPasses(5, 4), (std::vector<int>{4}));
    EXPECT_EQ(ExpansionPasses(4, 0), (std::vector<int>{0}));
    EXPECT_EQ(ExpansionPasses(5, 5), (std::vector<int>{5}));
}

// The current level is never among its own targets, and level 10 can only go to 0.
TEST_F(ArrayTablesTest, ChangeRaidTypeLevels) {
    Open("default");
    EXPECT_EQ(ChangeRaidTypeLevels(*controller, 0), (std::vector<int>{4, 5}));
    EXPECT_EQ(ChangeRaidTypeLevels(*controller, 5), (std::vector<int>{0, 4}));
    EXPECT_EQ(ChangeRaidTypeLevels(*controller, 4), (std::vector<int>{0, 5}));
    EXPECT_EQ(ChangeRaidTypeLevels(*controller, 10), (std::vector<int>{0}));
    controller->raidFlags = 0x01;
    EXPECT_TRUE(ChangeRaidTypeLevels(*controller, 0).empty());
}

}  // namespace
}  // namespace textconsole::screens
