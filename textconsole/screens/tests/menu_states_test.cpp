// The item states of the " Host Drive " and " Log. Drive " menus, case by case, on the
// drives of the simulated default machine with their fields changed per case.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "textconsole/screens/common/menu_states.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using testing::ScreenFixture;

constexpr uint32_t kClusterFeatures = 0x0D;

// Probes ids 0 to 12 one at a time, so a disabled item with a higher id would not show up in the
// comparison. Hidden ids are compared straight from the states instead.
std::set<int> DisabledIds(const ItemStates& s) {
    std::set<int> out;
    for (int id = 0; id <= 12; ++id)
        if (s.Disabled(id)) out.insert(id);
    return out;
}

class MenuStatesTest : public ScreenFixture {
protected:
    // The number must exist on the open machine, because the found index is used without a check.
    // The reference points into the controller's own list, so edits through it are what the menu
    // rules see.
    model::CHostDrive& Host(int number) {
        return controller->hostDrives[static_cast<size_t>(controller->FindHostDrive(static_cast<uint16_t>(number)))];
    }
    model::CLogicalDrive& Logical(int number) {
        return controller
            ->logicalDrives[static_cast<size_t>(controller->FindLogicalDrive(static_cast<uint16_t>(number)))];
    }
};

// One row of the host drive table: a drive, a change to it or its controller, and the item ids
// expected afterwards.
struct HostCase {
    const char* name;
    int host;  // HD0 on the RAID-5 array, HD1 on the RAID-1 drive, HD2 on a plain drive
    // Takes the controller as well as the drive, since some cases depend on the firmware version
    // or the array record rather than on the drive's fields.
    std::function<void(model::CController&, model::CHostDrive&)> edit;
    std::set<int> disabled;
    // In these cases a hidden id is listed as disabled too. The reverse does not hold: an item can
    // be disabled and still be visible, as 6 and 7 are.
    std::set<int> hidden;
};

TEST_F(MenuStatesTest, HostDriveMenu) {
    Open("default");
    // A full copy taken before any edit. Each case starts from it, so a firmware version or split
    // count set by one case cannot leak into the next.
    const model::CController pristine = *controller;
    auto none = [](model::CController&, model::CHostDrive&) {};
    // Puts the minor number in the low byte under major 2: 24 gives 0x0218.
    auto minor = [](uint8_t m) {
        return
            [m](model::CController& c, model::CHostDrive&) { c.firmwareVersion = static_cast<uint16_t>(0x0200 | m); };
    };
    // Sets the controller side and the drive side of a cluster case together. The inner lambda
    // captures by value because it outlives the parameters m, type and owner.
    auto cluster = [](uint8_t m, uint8_t type, int32_t owner) {
        return [=](model::CController& c, model::CHostDrive& h) {
            c.firmwareVersion = static_cast<uint16_t>(0x0200 | m);
            c.board.SetU32(20, kClusterFeatures);
            c.settings.setSettingsVersion(0x60000);
            h.clusterType = type;
            h.ownerWord = owner;
        };
    };
    const HostCase cases[] = {
        {"plain drive, x.33", 2, none, {3, 4, 6, 7, 10, 11, 12}, {11, 12}},
        {"RAID-1 drive, x.33", 1, none, {6, 7, 10, 11, 12}, {11, 12}},
        {"array drive, x.33", 0, none, {6, 7, 10, 11, 12}, {11, 12}},
        {"level 0 array",
         0,
         [](model::CController& c, model::CHostDrive&) { c.arrayDrives[0].record.SetU8(0, 0); },
         {3, 4, 6, 7, 10, 11, 12},
         {11, 12}},
        {"split array drive",
         0,
         [](model::CController&, model::CHostDrive& h) { h.splitCount = 2; },
         {7, 10, 11, 12},
         {11, 12}},
        {"below x.19 the merge is off even when split",
         0,
         [](model::CController& c, model::CHostDrive& h) {
             // The low byte 0x12 is 18, one below 19. With the same split count of 2 as the case
             // before, item 6 goes from enabled to disabled.
             c.firmwareVersion = 0x0112;
             h.splitCount = 2;
         },
         {6, 7, 10, 11, 12},
         {11, 12}},
        {"x.19, cluster features, not configured", 0, cluster(19, 0, 0), {6, 7, 11, 12}, {}},
        {"x.30, cluster drive", 0, cluster(30, 1, 0), {5, 6, 7}, {}},
        {"x.30, cluster drive of a list of entry word 1",
         0,
         [&](model::CController& c, model::CHostDrive& h) {
             // Runs the setup of the previous case at once and then changes the entry word, so
             // that word alone accounts for items 11 and 12 becoming disabled, though not hidden.
             cluster(30, 1, 0)(c, h);
             h.entryWord = kEntryWordWithoutAttributes;
         },
         {5, 6, 7, 11, 12},
         {}},
        {"x.33, private drive of another controller", 0, cluster(33, 2, 0x1234), {2, 6, 7, 11, 12}, {11, 12}},
        {"x.33, own private drive", 0, cluster(33, 2, 0), {6, 7, 11, 12}, {11, 12}},
        {"x.24 without cluster features", 2, minor(24), {3, 4, 6, 7, 10, 11, 12}, {11, 12}},
    };
    for (const HostCase& k : cases) {
        *controller = pristine;
        // Looked up after the restore, because assigning the whole controller may replace the
        // elements an earlier reference pointed to.
        model::CHostDrive& h = Host(k.host);
        k.edit(*controller, h);
        const ItemStates s = HostDriveMenuStates(*controller, h);
        EXPECT_EQ(DisabledIds(s), k.disabled) << k.name;
        EXPECT_EQ(s.hidden, k.hidden) << k.name;
    }
}

struct LogicalCase {
    const char* name;
    int logical;
    // Handed to LogicalDriveMenuStates as an argument, not stored in the model. For the RAID-1
    // member, setting it adds item 3 to the disabled ones.
    bool building;
    // Also passed as an argument; for the plain drive it turns item 2 back on.
    bool admin;
    std::function<void(model::CController&, model::CLogicalDrive&)> edit;
    std::set<int> disabled;
};

TEST_F(MenuStatesTest, LogicalDriveMenu) {
    Open("default");
    const model::CController pristine = *controller;
    auto none = [](model::CController&, model::CLogicalDrive&) {};
    const LogicalCase cases[] = {
        {"plain drive", 7, false, false, none, {2}},
        {"plain drive, ULOADMIN", 7, false, true, none, {}},
        {"removable plain drive",
         7,
         false,
         false,
         [](model::CController&, model::CLogicalDrive& ld) { ld.record.SetU8(21, 1); },
         {}},
        {"read-only drive",
         7,
         false,
         false,
         [](model::CController&, model::CLogicalDrive& ld) { ld.record.SetU8(22, 1); },
         {0, 1, 2}},
        {"array component", 1, false, false, none, {1, 2}},
        {"RAID-1 member", 5, false, false, none, {1, 2}},
        {"RAID-1 member while the RAID-1 drive builds", 5, true, false, none, {1, 2, 3}},
        {"pool hot fix drive", 8, false, false, none, {1, 2, 3}},
        {"private hot fix drive",
         7,
         false,
         false,
         [](model::CController&, model::CLogicalDrive& ld) { ld.tableFlags[2] = 1; },
         {2, 3}},
        {"x.33, its host drive private to another controller",
         7,
         false,
         false,
         [](model::CController& c, model::CLogicalDrive& ld) {
             // Reached through the logical drive's first host drive index, so the chosen drive
             // must belong to a host drive. The expected set is empty: even item 2, disabled for
             // this drive when unedited, becomes available.
             c.hostDrives[static_cast<size_t>(ld.hostDriveIndices.front())].clusterType = model::CLUSTER_PRIVATE;
             c.hostDrives[static_cast<size_t>(ld.hostDriveIndices.front())].ownerWord = 0x77;
         },
         {}},
        {"x.30, component of a cluster array below build 0x1F0000",
         1,
         false,
         false,
         [](model::CController& c, model::CLogicalDrive&) {
             // 0x021E is minor 30, and the build set next lies under 0x1F0000. Compared with the
             // plain array component, item 3 is disabled as well.
             c.firmwareVersion = 0x021E;
             c.info.SetU32(24, 0x1E0000);
             // The cluster type is set on the host drive that sits on the array, not on anything
             // belonging to the component itself.
             c.hostDrives[static_cast<size_t>(c.arrayDrives[0].hostDrives.front())].clusterType = model::CLUSTER_SHARED;
         },
         {1, 2, 3}},
    };
    for (const LogicalCase& k : cases) {
        *controller = pristine;
        model::CLogicalDrive& ld = Logical(k.logical);
        k.edit(*controller, ld);
        EXPECT_EQ(DisabledIds(LogicalDriveMenuStates(*controller, ld, k.building, k.admin)), k.disabled) << k.name;
    }
}

// No pristine copy is needed here, because every case writes the version, build and entry word it
// depends on.
TEST_F(MenuStatesTest, ClusterIsOfferedOnAClusterChannelUnlessTheListLacksIt) {
    Open("default");
    struct Case {
        const char* name;
        uint8_t minor;
        uint32_t build;
        uint32_t entryWord;
        bool onClusterChannel;
        bool offered;
    };
    // The first row combines minor 30, an older build and entry word 1, and is refused. The next
    // three rows each change one of those and are offered. The last row has none of them, yet is
    // refused for being off a cluster channel.
    const Case cases[] = {
        {"x.30 below build 0x1F0000, entry word 1", 30, 0x1E0000, 1, true, false},
        {"x.30 from build 0x1F0000, entry word 1", 30, 0x1F0000, 1, true, true},
        {"x.29, entry word 1", 29, 0x1E0000, 1, true, true},
        {"x.30 below build 0x1F0000, entry word 16", 30, 0x1E0000, 16, true, true},
        {"off a cluster channel", 33, 0x220000, 16, false, false},
    };
    for (const Case& k : cases) {
        controller->firmwareVersion = static_cast<uint16_t>(0x0200 | k.minor);
        controller->info.SetU32(24, k.build);
        model::CHostDrive& h = Host(2);
        h.entryWord = k.entryWord;
        EXPECT_EQ(ClusterTypeOffered(*controller, h, k.onClusterChannel), k.offered) << k.name;
    }
}

}  // namespace
}  // namespace textconsole::screens
