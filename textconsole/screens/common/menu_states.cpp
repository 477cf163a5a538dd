/*
 * Decides which entries of the drive menus and of the new drive type menu can be chosen, from the
 * controller's flags and firmware and from the drive's own links. Nothing here draws a menu or
 * changes a drive. The two menu state functions only add item ids to the sets of an ItemStates. A
 * hidden id counts as disabled whatever else is set, and an enabled id outweighs a disabled one,
 * so the order of the rules does not matter.
 */
#include "textconsole/screens/common/menu_states.h"

#include "model/controller/child_index.h"
#include "model/controller/controller_description.h"
#include "model/controller/firmware_builds.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {

bool HostDriveTypeEnabled(const model::CController& c, int type, int n) {
    const bool raid45 = (c.raidFlags & model::RAID_FLAGS_RAID45) != 0;
    const bool raid10 = (c.raidFlags & model::RAID_FLAG_RAID10) != 0;
    switch (type) {
        case 0: return n >= 1;
        case 1: return n >= 2 && c.chaining != 0;
        case 2: return n >= 2 && (c.raid0 != 0 || (c.raidFlags & model::RAID_FLAG_RAID0) != 0);
        case 3: return n >= 2 && c.raid1 != 0;
        case 4: return n >= 3 && c.raid1 != 0;
        case 5:
        case 7: return n >= 3 && raid45;
        case 6:
        case 8: return n >= 4 && raid45;
        // RAID-10 needs an even number of disks, and the hot fix type one more: 4 or 6 disks allow
        // type 9, 5 or 7 allow type 10.
        case 9: return n >= 4 && n % 2 == 0 && raid10;
        case 10: return n >= 5 && n % 2 == 1 && raid10;
        default: return false;
    }
}

// Only the disk count decides, so the result can be a type that HostDriveTypeEnabled refuses, such
// as 3 for two disks when `raid1` is 0.
int PreselectedHostDriveType(int n) {
    if (n <= 1) return 0;
    if (n == 2) return 3;
    if (n == 3) return 7;
    return 8;
}

ItemStates HostDriveMenuStates(const model::CController& c, const model::CHostDrive& h) {
    ItemStates s;
    const int fw = FirmwareMinor(c);
    const bool foreignPrivate = h.clusterType == model::CLUSTER_PRIVATE && h.ownerWord != 0;
    // Item 6 has several independent reasons to be disabled. No rule of this function fills
    // `enabled`, so one reason is enough.
    if (h.splitCount < 2) s.disabled.insert(6);
    if (fw >= model::FIRMWARE_MINOR_CLUSTER && h.clusterType == model::CLUSTER_SHARED) s.disabled.insert(6);
    if (fw >= model::FIRMWARE_MINOR_CLUSTER && h.clusterType != model::CLUSTER_SHARED) {
        s.hidden.insert({11, 12});
        if (foreignPrivate) s.disabled.insert(2);
    }
    const DriveBase base = BaseOf(c, h);
    const model::CArrayDrive* array =
        base.kind == DriveBase::Kind::Array ? model::ChildAt(c.arrayDrives, base.index) : nullptr;
    if (!array) {
        s.disabled.insert(11);
        // A host drive on a RAID-1 drive keeps items 3 and 4; one on a logical drive, or with no
        // base, loses them.
        if (base.kind != DriveBase::Kind::Mirror) s.disabled.insert({3, 4});
    } else {
        const model::CArrayDrive& a = *array;
        const uint8_t level = a.record.level();
        const bool locked = a.record.LocksHotFixChanges(static_cast<uint8_t>(fw));
        // Level 0 loses both items in any case, level 4 keeps them even when locked, and the other
        // levels lose them only while locked.
        if (level == 0 || (level != 4 && locked)) s.disabled.insert({3, 4});
    }
    if (fw < model::FIRMWARE_MINOR_HOST_DRIVES) s.disabled.insert(6);
    s.disabled.insert(7);
    if (HasClusterFeatures(c) && c.settings.settingsVersion() >= model::SettingsBlock::kVersionCluster) {
        if (h.clusterType == model::CLUSTER_SHARED) s.disabled.insert({5, 6});
        if (fw < model::FIRMWARE_MINOR_CLUSTER || h.entryWord == kEntryWordWithoutAttributes)
            s.disabled.insert({11, 12});
    } else {
        s.disabled.insert(10);
        s.hidden.insert({11, 12});
    }
    return s;
}

bool ClusterTypeOffered(const model::CController& c, const model::CHostDrive& h, bool onClusterChannel) {
    if (!onClusterChannel || h.IsSplit()) return false;
    // All three conditions must hold to withhold the type; an older minor version or a newer build
    // still gets it.
    return !(FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER &&
             FirmwareBuild(c) < model::FIRMWARE_BUILD_CLUSTER_ENTRY && h.entryWord == kEntryWordWithoutAttributes);
}

ItemStates LogicalDriveMenuStates(const model::CController& c, const model::CLogicalDrive& ld, bool mirrorBuilding,
                                  bool adminMode) {
    ItemStates s;
    const bool inArray = ld.arrayIndex >= 0;
    const bool inMirror = ld.mirrorIndex >= 0;
    if (ld.record.removable() == 0) s.disabled.insert(2);
    // The read-only case comes first and leaves item 2 alone, so a read-only removable drive keeps
    // it even inside an array.
    if (ld.record.readOnly() != 0) {
        s.disabled.insert({0, 1});
    } else if (ld.IsPoolHotFix() || inArray || inMirror) {
        s.disabled.insert({1, 2});
    }
    const bool privateHotFix = ld.IsPrivateHotFix();
    if (privateHotFix || ld.IsPoolHotFix()) s.disabled.insert(3);
    if (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER) {
        const std::vector<int32_t>* hosts = &ld.hostDriveIndices;
        // Inside an array the host drives belong to the array, so its list replaces the logical
        // drive's own.
        if (const model::CArrayDrive* a = inArray ? model::ChildAt(c.arrayDrives, ld.arrayIndex) : nullptr)
            hosts = &a->hostDrives;
        // Only the first host drive is looked at; with an empty list neither cluster rule applies.
        if (const model::CHostDrive* first = hosts->empty() ? nullptr : model::ChildAt(c.hostDrives, hosts->front())) {
            const model::CHostDrive& h = *first;
            if (h.clusterType == model::CLUSTER_SHARED && FirmwareBuild(c) < model::FIRMWARE_BUILD_CLUSTER_MIRROR)
                s.disabled.insert(3);
            // This outweighs the rules above that disabled item 2, including the one for drives
            // that are not removable.
            if (h.clusterType == model::CLUSTER_PRIVATE && h.ownerWord != 0) s.enabled.insert(2);
        }
    }
    if (inMirror && mirrorBuilding) s.disabled.insert(3);
    if (adminMode) s.enabled.insert(2);
    return s;
}

}  // namespace textconsole::screens
