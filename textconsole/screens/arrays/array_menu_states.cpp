// The item states of the " Array Drive " menu and the level choices of array creation and
// level change, worked out apart from the menus so that each rule can be checked alone.

#include <algorithm>

#include "model/controller/child_index.h"
#include "model/controller/controller_description.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/array_record.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// Menu item ids.
enum : int {
    // These ids must equal those in kMenuItems and the cases of RunChoice in array_menu.cpp. The
    // compiler does not tie them together.
    kName = 0,
    kExpand = 1,
    kAddMirror = 2,
    kReplace = 3,
    kRemoveMirror = 4,
    kRemove = 5,
    kAddHotFix = 6,
    kRemoveHotFix = 7,
    kPoolAccess = 8,
    kVerify = 9,
    kRecalculate = 10,
    kProgress = 11,
    kPeriodic = 12,
};

// An array without host drives, or whose first one is not found, gives 0.
uint8_t FirstHostClusterType(const model::CController& c, const model::CArrayDrive& a) {
    const model::CHostDrive* first =
        a.hostDrives.empty() ? nullptr : model::ChildAt(c.hostDrives, a.hostDrives.front());
    return first ? first->clusterType : 0;
}

// The rules only add to the set and never take an item out, so they may overlap and their order
// does not matter.
void ArrayStates(const model::CController& c, const model::CArrayDrive& a, bool recalculate, ItemStates& s) {
    const uint8_t state = a.record.state();
    const uint8_t level = a.record.level();
    const bool expanding = (a.record.arrayFlags() & model::ARRAY_FLAG_EXPANDING) != 0;
    const int fw = FirmwareMinor(c);
    // Recalculate is added only if its option is on, because ArrayDriveMenuStates hides it
    // otherwise.
    auto parityItems = [&] {
        s.disabled.insert(kVerify);
        if (recalculate) s.disabled.insert(kRecalculate);
    };
    if (state != model::ARRAY_STATE_READY || expanding) {
        s.disabled.insert(kExpand);
        parityItems();
    }
    const bool locked = a.record.LocksHotFixChanges(static_cast<uint8_t>(fw));
    // The lock counts only while the array is not ready. A ready array keeps its hot fix items
    // even if the record reports the lock.
    if (state != model::ARRAY_STATE_READY && locked)
        s.disabled.insert({kReplace, kAddHotFix, kRemoveHotFix, kPoolAccess});
    if (state == model::ARRAY_STATE_PATCH || state == model::ARRAY_STATE_BUILD) {
        s.disabled.insert(kReplace);
        if (level == 10) s.disabled.insert(kAddMirror);
    }
    // Even a ready RAID 10 array loses Expand, Replace, Periodic Verify, Verify and, where
    // offered, Recalculate.
    if (level == 10) {
        s.disabled.insert({kExpand, kReplace, kPeriodic});
        parityItems();
    }
    if (expanding) s.disabled.insert(kReplace);
    if (fw < model::FIRMWARE_MINOR_EXPAND) s.disabled.insert(kExpand);
    // RAID 0 has neither parity nor redundancy, so there is nothing to verify, rebuild or replace.
    if (level == 0)
        s.disabled.insert(
            {kReplace, kAddHotFix, kRemoveHotFix, kPoolAccess, kVerify, kRecalculate, kProgress, kPeriodic});
    if (FirstHostClusterType(c, a) == model::CLUSTER_SHARED) {
        s.disabled.insert(kExpand);
        if (FirmwareBuild(c) < model::FIRMWARE_BUILD_CLUSTER_MIRROR) s.disabled.insert({kAddMirror, kRemoveMirror});
    }
}

}  // namespace

// A null `a` stands for a RAID-1 drive outside arrays, and `mirrorBuilding` is read only then. The
// rules after the branch depend on the controller and hold for both kinds.
ItemStates ArrayDriveMenuStates(const model::CController& c, const model::CArrayDrive* a, bool mirrorBuilding,
                                bool recalculateOption) {
    ItemStates s;
    if (a) {
        ArrayStates(c, *a, recalculateOption, s);
    } else {
        s.disabled.insert({kExpand, kReplace, kVerify, kRecalculate, kPeriodic});
        if (mirrorBuilding) s.disabled.insert(kAddMirror);
    }
    if (c.raid1 == 0) s.disabled.insert(kAddMirror);
    if (FirmwareBuild(c) < model::FIRMWARE_BUILD_PARITY_VERIFY) s.disabled.insert(kPeriodic);
    if (!recalculateOption) s.hidden.insert(kRecalculate);
    return s;
}

// `n` is the number of drives chosen. If the controller supports all levels and `mirrors` is 0,
// four drives give 0, 1, 4, 5, 10, three give 0, 1, 4, 5 and two give 0, 1.
std::vector<int> CreateArrayLevels(const model::CController& c, int n, int mirrors) {
    std::vector<int> levels;
    if ((c.raidFlags & model::RAID_FLAG_RAID5) != 0 && n > 2) levels.push_back(5);
    if ((c.raidFlags & model::RAID_FLAG_RAID4) != 0 && n >= 3) levels.push_back(4);
    if ((c.raidFlags & model::RAID_FLAG_RAID0) != 0) levels.push_back(0);
    if ((c.raidFlags & model::RAID_FLAG_RAID10) != 0 && n % 2 == 0 &&
        ((mirrors == 0 && n >= 4) || (mirrors == 1 && n >= 3)))
        levels.push_back(10);
    if (c.raid1 != 0 && mirrors == 0) levels.push_back(1);
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The current level is left out. With all flags set, 0 leads to 4 or 5, 4 to 0 or 5, 5 to 0 or 4,
// and 10 only to 0.
std::vector<int> ChangeRaidTypeLevels(const model::CController& c, int level) {
    std::vector<int> levels;
    if (level != 0 && (c.raidFlags & model::RAID_FLAG_RAID0) != 0) levels.push_back(0);
    if (level != 10 && level != 4 && (c.raidFlags & model::RAID_FLAG_RAID4) != 0) levels.push_back(4);
    if (level != 10 && level != 5 && (c.raidFlags & model::RAID_FLAG_RAID5) != 0) levels.push_back(5);
    return levels;
}

// Lists the levels to pass through, ending with the target. Between 0 and 5 the way leads over 4:
// 0 to 5 gives {4, 5}, 5 to 0 gives {4, 0}, while 0 to 4 is the single pass {4}.
std::vector<int> ExpansionPasses(int from, int to) {
    if ((from == 0 && to == 5) || (from == 5 && to == 0)) return {4, to};
    return {to};
}

}  // namespace textconsole::screens
