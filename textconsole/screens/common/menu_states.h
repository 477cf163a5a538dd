#pragma once
// The item states of the drive menus, worked out apart from the menus so that each rule
// can be checked on its own.

#include <set>

#include "model/controller/controller.h"

namespace textconsole::screens {

struct ItemStates {
    std::set<int> disabled;
    std::set<int> hidden;
    std::set<int> enabled;  // enabled again after a rule disabled them
    bool Disabled(int id) const { return (disabled.count(id) != 0 && enabled.count(id) == 0) || hidden.count(id) != 0; }
    bool Hidden(int id) const { return hidden.count(id) != 0; }
};

// The " Host Drive " menu of a host drive (Express or Advanced template).
ItemStates HostDriveMenuStates(const model::CController& c, const model::CHostDrive& h);
// The " Log. Drive " menu; `adminMode` enables Unload.
ItemStates LogicalDriveMenuStates(const model::CController& c, const model::CLogicalDrive& ld, bool mirrorBuilding,
                                  bool adminMode);

// Head word 1 of a host drive list from firmware whose lists carry neither the attributes
// nor, before build 0x1F0000, the cluster type.
inline constexpr uint32_t kEntryWordWithoutAttributes = 1;

// Whether the cluster type menu offers Cluster for the host drive.
bool ClusterTypeOffered(const model::CController& c, const model::CHostDrive& h, bool onClusterChannel);

// The types of a new host drive, in the order of its type menu (the menu's item ids).
enum class HostDriveType : int {
    kSingleDisk = 0,
    kChaining,
    kRaid0,
    kRaid1,
    kRaid1HotFix,
    kRaid4,
    kRaid4HotFix,
    kRaid5,
    kRaid5HotFix,
    kRaid10,
    kRaid10HotFix,
};

constexpr bool IsMirrorType(HostDriveType t) { return t == HostDriveType::kRaid1 || t == HostDriveType::kRaid1HotFix; }
// The types that keep one disk apart as the drive's hot fix.
constexpr bool IsHotFixType(HostDriveType t) {
    return t == HostDriveType::kRaid1HotFix || t == HostDriveType::kRaid4HotFix || t == HostDriveType::kRaid5HotFix ||
           t == HostDriveType::kRaid10HotFix;
}

// The type menu of a new host drive: whether type `type` may be built of `n` disks.
bool HostDriveTypeEnabled(const model::CController& c, int type, int n);
// The type the menu starts on for `n` disks.
int PreselectedHostDriveType(int n);

}  // namespace textconsole::screens
