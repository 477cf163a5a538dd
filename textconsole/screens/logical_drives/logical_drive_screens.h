#pragma once
// brimlet's logical drive screens: the list, its menu and the creation of drives from free
// disks. They keep indices and numbers and look the objects up again after every change.

#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

bool ConfigureLogicalDrives(model::CController& c);
bool LogicalDriveMenu(model::CController& c, int logicalIndex);
bool CreateLogicalDrive(model::CController& c, const std::vector<int>& devices);
bool SelectLogicalDriveDisks(model::CController& c);

}  // namespace textconsole::screens
