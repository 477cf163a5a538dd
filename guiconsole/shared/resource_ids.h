#pragma once
// Resource ids of brimlet+: menus, templates, strings, dialogs, bitmaps and commands.

#include "platform/gui/gui_types.h"

namespace guiconsole {

// The about dialog, the main frame (menu, toolbar, accelerators) and the five templates.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_SOCKETS_INIT_FAILED = 102;
inline constexpr UINT IDS_OLE_INIT_FAILED = 103;
inline constexpr UINT IDR_MAINFRAME = 105;
inline constexpr UINT IDR_PHYSTYPE = 106;
inline constexpr UINT IDR_LOGTYPE = 107;
inline constexpr UINT IDR_STATTYPE = 109;
inline constexpr UINT IDR_EVENTTYPE = 110;
inline constexpr UINT IDR_CONTRTYPE = 158;
inline constexpr UINT IDS_REQUIRES_WINDOWS = 179;
// The program icon; bitmap 128 is the logical window's chained drive.
inline constexpr UINT IDB_PROGRAM_ICON = 201;

// The pictures of a disk and a removable disk: the disks of the physical and logical windows
// and the disk lists of their dialogs.
inline constexpr UINT IDB_DISK = 114;
inline constexpr UINT IDB_REMOVABLE_DISK = 152;

// The View commands, one per window kind.
inline constexpr UINT ID_VIEW_CONTROLLER = 32771;
inline constexpr UINT ID_VIEW_PHYSICAL = 32772;
inline constexpr UINT ID_VIEW_LOGICAL = 32773;
inline constexpr UINT ID_VIEW_STATISTICS = 32774;
inline constexpr UINT ID_VIEW_EVENTS = 32775;

}  // namespace guiconsole
