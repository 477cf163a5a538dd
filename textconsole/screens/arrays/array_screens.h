#pragma once
// brimlet's array drive screens: the array list and its " Array Drive " menu, creation,
// expansion and level change, component replacement, the progress windows of background
// operations and the repair of failed drives. Like the drive screens they keep indices and
// numbers and look the objects up again after every change.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/controller/controller.h"
#include "textconsole/screens/common/menu_states.h"

namespace textconsole::screens {

// ---- RAID-1 drives ----
bool MirrorLogicalDrive(model::CController& c, int logicalIndex, bool hotFix);
bool DropPoolHotFix(model::CController& c, int mirrorIndex, bool pool);
bool ShowMirrorInfo(model::CController& c, int mirrorIndex);

// ---- hot fix drives and the array's information ----
bool AttachArrayHotFix(model::CController& c, int arrayIndex, int mode);
bool DetachArrayHotFix(model::CController& c, int arrayIndex, bool pool);
bool ShowArrayInfo(model::CController& c, int arrayIndex);

// ---- the array list and menu ----
bool ConfigureArrayDrives(model::CController& c);
// `arrayIndex` or `mirrorIndex` names the drive (the other is -1).
bool ArrayDriveMenu(model::CController& c, int arrayIndex, int mirrorIndex);
bool FixHostDriveSize(model::CController& c, int arrayIndex);
bool PatchArrayState(model::CController& c, int arrayIndex);
bool IsRaid10Convertible(const model::CController& c, const model::CArrayDrive& a);
bool AddArrayMirrorComponent(model::CController& c, int arrayIndex);
bool RemoveArrayMirrorComponent(model::CController& c, int arrayIndex);
bool DropMirrorComponent(model::CController& c, int mirrorIndex);

// The item states of the " Array Drive " menu of an array or of a RAID-1 drive (`a` null).
ItemStates ArrayDriveMenuStates(const model::CController& c, const model::CArrayDrive* a, bool mirrorBuilding,
                                bool recalculateOption);
// The levels the creation's "Choose Type" menu enables for `n` drives of which `mirrors` are
// RAID-1 drives.
std::vector<int> CreateArrayLevels(const model::CController& c, int n, int mirrors);
// The levels of Change RAID type for an array of `level`.
std::vector<int> ChangeRaidTypeLevels(const model::CController& c, int level);
// The levels the passes of a level change from `from` to `to` go through.
std::vector<int> ExpansionPasses(int from, int to);

// ---- component list ----
// The chosen row, -1 on Esc; `lastFlagged` the last component with any flag (-1 none). The
// list stays on screen until the next call; `closeOnly` only takes it down.
int ShowComponentList(model::CController& c, int arrayIndex, int& lastFlagged, bool closeOnly,
                      const char* titleKey = "M1054");
// The status a component row shows.
std::string ComponentStatus(const model::CController& c, const model::CArrayDrive& a, int position);

// ---- progress windows ----
bool ParityVerifyWindow(model::CController& c, int arrayIndex);
// `kind` is the last operation shown: 0 expansion, 1 build, 2 rebuild, -1 none.
bool ShowBuildProgress(model::CController& c, int arrayIndex, int& kind);
bool ShowMirrorBuildProgress(model::CController& c, int mirrorIndex, int& kind);

// The running operation of an array, with the library's percent: its kind (as above) and the
// window's title text ("Expansion ", "Destructive Array Build ", ...).
struct ArrayOperation {
    int kind = -1;
    int percent = 0;
    std::string title;
};
ArrayOperation PollArrayOperation(model::CArrayDrive& a);
ArrayOperation PollMirrorOperation(model::CMirrorDrive& m);
// Work that left the array in a failed state (neither ready nor building nor rebuilding: a
// disk lost during it): once its window is closed, how the work (a window title) ended and
// what the array is now. True when it said so.
bool SayWorkEndedInAFailedState(model::CArrayDrive& a, const std::string& work);

// ---- creation, expansion, replacement ----
// Whether an array may be built of logical drive `ld`: in no array, no pool hot fix drive, not
// missing; of a RAID-1 drive only its master stands for it.
bool IsFreeLogicalDrive(const model::CController& c, const model::CLogicalDrive& ld);
// The logical drive indices of the free drives of at least `minimumSectors`.
std::vector<int> SelectableDrives(const model::CController& c, uint32_t minimumSectors);
// Mode 0 with a master, 1 without. The chosen logical drive indices in list order and the
// master's position among them (-1 none).
bool SelectDrives(model::CController& c, int mode, uint32_t minimumSectors, std::vector<int>& chosen, int& master);
bool SelectDisks(model::CController& c, std::vector<int>& selection, uint32_t minimumSectors, int format);
bool CreateArrayDrive(model::CController& c, const std::vector<int>& drives, int master);
bool ExpandArrayMenu(model::CController& c, int arrayIndex);
bool ExpandFreeSpace(model::CController& c, int arrayIndex, const model::ProgressRecord& checked);
int ChangeRaidType(model::CController& c, int arrayIndex);
bool RemoveNewLogicalDrive(model::CController& c, int logicalIndex);
// After a change that was refused or left: rescans and removes drive `number`, which was made
// for it, unless the change took it in after all (an array, a RAID-1 drive or as a hot fix).
void RemoveUnjoinedDrive(model::CController& c, uint16_t number);
bool AddDisksToArray(model::CController& c, int arrayIndex);
bool RunExpansion(model::CController& c, int arrayIndex, int target);
bool ReplaceArrayMember(model::CController& c, int arrayIndex);
bool ChooseReplacement(model::CController& c, int arrayIndex, int position);

// ---- hot plug replacement ----
bool HotPlugReplaceEntry(model::CController& c, int logicalIndex);
bool HotPlugReplaceDisk(model::CController& c, int logicalIndex, int channel, int targetId);
bool HotPlugMirrorDisk(model::CController& c, int mirrorIndex, int channel, int targetId);
// The same for the RAID-1 drive numbered `mirrorNumber`, or its master alone when its
// failed members were taken out and it is a single drive now.
bool HotPlugIntoMirror(model::CController& c, int mirrorNumber, int channel, int targetId);

// ---- repair ----
bool RepairArrayDrives(model::CController& c);

}  // namespace textconsole::screens
