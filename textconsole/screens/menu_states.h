#pragma once
// The item states of the drive menus, worked out apart from the menus so that each rule
// can be checked on its own.

#include <set>

#include "model/controller.h"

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

// The type menu of a new host drive: whether type `type` may be built of `n` disks.
bool HostDriveTypeEnabled(const model::CController& c, int type, int n);
// The type the menu starts on for `n` disks.
int PreselectedHostDriveType(int n);

}  // namespace textconsole::screens
