#pragma once
// brimlet's host drive, logical drive and physical device screens, on the controller object
// library. Each screen lives for one call; the controller's child arrays are rebuilt by
// every change, so the screens keep indices and numbers and look the objects up again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

// ---- host drives ----
bool ConfigureHostDrives(model::CController& c);
bool CreateHostDrive(model::CController& c);
// Types 0 Single Disk to 10 RAID 10 + HotFix.
bool BuildHostDrive(model::CController& c, const std::vector<int>& devices, int type);
bool ConfigureAutoHotPlug(model::CController& c, const std::vector<int>& devices);
bool AskClusterDrive(model::CController& c, const std::vector<int>& devices, int levelCode, int hostNumber);
bool HasNoPartitions(const model::CController& c, int hostNumber);
bool HostDriveMenu(model::CController& c, int hostIndex);
bool ShowHostDriveInfo(model::CController& c, int hostIndex);
bool SplitMergeHostDrive(model::CController& c, int hostIndex);
bool SelectClusterType(model::CController& c, int hostIndex);

// ---- logical and RAID-1 drives ----
// The refusal of maintenance mode (M5042), then, when another holds the controller, who
// holds it and until when; `c.status` is the refused request's.
void ShowMaintenanceRefusal(const model::CController& c);
[[nodiscard]] bool EnterLogicalDriveMaintenance(model::CController& c, int number, bool whole);
[[nodiscard]] bool LeaveLogicalDriveMaintenance(model::CController& c, int number, bool whole);
[[nodiscard]] bool EnterMirrorDriveMaintenance(model::CController& c, const model::CMirrorDrive& m, bool whole);
[[nodiscard]] bool LeaveMirrorDriveMaintenance(model::CController& c, const model::CMirrorDrive& m, bool whole);
bool ConfigureLogicalDrives(model::CController& c);
bool LogicalDriveMenu(model::CController& c, int logicalIndex);
bool CreateLogicalDrive(model::CController& c, const std::vector<int>& devices);
bool SelectLogicalDriveDisks(model::CController& c);
bool ShowLogicalDriveDisks(model::CController& c, int logicalIndex);
bool MirrorLogicalDrive(model::CController& c, int logicalIndex, bool hotFix);
bool DropPoolHotFix(model::CController& c, int mirrorIndex, bool pool);
bool ShowMirrorInfo(model::CController& c, int mirrorIndex);

// ---- array drives (the pieces the host drive menu reaches) ----
[[nodiscard]] bool EnterArrayDriveMaintenance(model::CController& c, const model::CArrayDrive& a, bool whole);
[[nodiscard]] bool LeaveArrayDriveMaintenance(model::CController& c, const model::CArrayDrive& a, bool whole);
bool AttachArrayHotFix(model::CController& c, int arrayIndex, int mode);
bool DetachArrayHotFix(model::CController& c, int arrayIndex, bool pool);
bool ShowArrayInfo(model::CController& c, int arrayIndex);

// ---- physical devices ----
bool ConfigurePhysicalDevices(model::CController& c);
bool ConfigureDisk(model::CController& c, int deviceIndex);
bool InitializeDisk(model::CController& c, int deviceIndex);
bool InitializeFcDisk(model::CController& c, int deviceIndex);
bool SurfaceCheckWindow(model::CController& c, int deviceIndex);
// The channel and the id chosen (-2 all ids).
bool AskRescanTarget(model::CController& c, int& channel, int& targetId);
bool ShowFcDeviceInfo(model::CController& c, int deviceIndex);
void ShowFibreChannelInfo(model::CController& c, int channel);
bool RewriteDiskConfiguration(model::CController& c);

// ---- enclosures ----
bool ShowEnclosureStatus(model::CController& c, int deviceIndex);
bool ShowEnclosureSlots(model::CController& c, int deviceIndex);
int ChooseSlotDisk(model::CController& c, int deviceIndex, const std::vector<model::SepSlot>& slots, int slot);

}  // namespace textconsole::screens
