#pragma once
// The resources of the logical configuration window: the commands of its Configuration menu
// (menu 107), their strings and the drive information dialogs.

#include <vector>

#include "platform/gui/resources.h"

namespace guiconsole {

// Host Drive menu.
inline constexpr UINT ID_HOST_DRIVE_NAME = 32787;
inline constexpr UINT ID_HOST_DRIVE_CREATE = 32788;
inline constexpr UINT ID_HOST_DRIVE_REMOVE = 32802;
inline constexpr UINT ID_HOST_DRIVE_PROPERTIES = 32824;
// Array Drive menu.
inline constexpr UINT ID_ARRAY_DRIVE_NAME = 32789;
inline constexpr UINT ID_ARRAY_PARITY_VERIFY = 32790;
inline constexpr UINT ID_ARRAY_RECALCULATE_PARITY = 32791;  // on no menu
inline constexpr UINT ID_ARRAY_PROGRESS = 32792;
inline constexpr UINT ID_ARRAY_EXPAND = 32793;
inline constexpr UINT ID_ADD_HOT_FIX = 32794;
inline constexpr UINT ID_REMOVE_HOT_FIX = 32795;
inline constexpr UINT ID_HOT_FIX_POOL_ACCESS = 32799;
inline constexpr UINT ID_ADD_RAID1_COMPONENT = 32797;
inline constexpr UINT ID_REMOVE_RAID1_COMPONENT = 32798;
inline constexpr UINT ID_HOT_PLUG_ADD_RAID1_COMPONENT = 32829;
// Log. Drive menu.
inline constexpr UINT ID_LOG_DRIVE_NAME = 32800;
inline constexpr UINT ID_REPLACE_DRIVE = 32796;
inline constexpr UINT ID_HOT_PLUG_REPLACE_DRIVE = 32822;
inline constexpr UINT ID_CONFIGURATION_LOG_REFRESH = 32816;

// Positions of the submenus in the window's "&Configuration" pop-up.
inline constexpr int kHostDriveSubmenu = 0;
inline constexpr int kArrayDriveSubmenu = 1;
inline constexpr int kLogDriveSubmenu = 2;

// The "&Configuration" pop-up: Host Drive, Array Drive, Log. Drive, a separator and Refresh.
std::vector<MenuItemResource> LogConfigurationPopup();

// Registers the strings and dialogs (idempotent).
void RegisterLogResources();

}  // namespace guiconsole
