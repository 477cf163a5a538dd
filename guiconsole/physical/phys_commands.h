/*
 * Gives MapControllerCommands and MapDiskCommands the numbers under which they register handlers
 * and enable rules.
 */
#pragma once
// The command ids of the physical window's controller, channel and disk commands.

#include "platform/gui/gui_types.h"

namespace guiconsole {

// Registered by MapControllerCommands. The number alone selects the handler, so every value in
// both groups has to be different.
inline constexpr UINT ID_PHYS_CONTROLLER_SETTINGS = 32785;
inline constexpr UINT ID_PHYS_SAVE_INFORMATION = 32805;
inline constexpr UINT ID_PHYS_SILENCE_ALARM = 32811;
inline constexpr UINT ID_PHYS_FLASH_FIRMWARE = 32806;
inline constexpr UINT ID_PHYS_CHANNEL_SETTINGS = 32807;
inline constexpr UINT ID_PHYS_RESCAN_IDS = 32808;
inline constexpr UINT ID_PHYS_HOT_PLUG_ADD_DISK = 32813;

// Registered by MapDiskCommands, where a table row joins a command's id to its handler and its
// rule.
inline constexpr UINT ID_PHYS_SCSI_PARAMETERS = 32777;
inline constexpr UINT ID_PHYS_FORMAT_DISK = 32778;
inline constexpr UINT ID_PHYS_CHECK_SURFACE = 32779;
inline constexpr UINT ID_PHYS_DEINITIALIZE_DISK = 32780;
inline constexpr UINT ID_PHYS_DISK_PROGRESS = 32819;
inline constexpr UINT ID_PHYS_LOCK_DISK = 32781;
inline constexpr UINT ID_PHYS_UNLOCK_DISK = 32783;
inline constexpr UINT ID_PHYS_HOT_PLUG_REMOVE_DISK = 32815;

}  // namespace guiconsole
