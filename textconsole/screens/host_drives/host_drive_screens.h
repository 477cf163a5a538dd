#pragma once
// brimlet's host drive screens: the list, creation and the " Host Drive " menu. Each screen
// lives for one call; the controller's child arrays are rebuilt by every change, so the
// screens keep indices and numbers and look the objects up again.

#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

bool ConfigureHostDrives(model::CController& c);
bool CreateHostDrive(model::CController& c);
// Types 0 Single Disk to 10 RAID 10 + HotFix.
bool BuildHostDrive(model::CController& c, const std::vector<int>& devices, int type);
bool ConfigureAutoHotPlug(model::CController& c, const std::vector<int>& devices);
bool AskClusterDrive(model::CController& c, const std::vector<int>& devices, int levelCode, int hostNumber);
bool HostDriveMenu(model::CController& c, int hostIndex);
bool ShowHostDriveInfo(model::CController& c, int hostIndex);
bool SplitMergeHostDrive(model::CController& c, int hostIndex);
bool SelectClusterType(model::CController& c, int hostIndex);

}  // namespace textconsole::screens
