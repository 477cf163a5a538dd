#pragma once
// The resources of the physical configuration window: its Configuration menu, command
// strings and dialogs.

#include <vector>

#include "platform/gui/resources.h"

namespace guiconsole {

// The items of the window's "&Configuration" pop-up: Controller, Processor, Disk, a
// separator and Refresh.
std::vector<MenuItemResource> PhysConfigurationPopup();

// Registers the strings and dialogs (idempotent).
void RegisterPhysResources();

}  // namespace guiconsole
