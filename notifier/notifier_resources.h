/*
 * Gives the numbers by which resource tables and dialog code refer to the same menu, dialog,
 * control or command, and declares the call that registers the tables.
 */
#pragma once
// mavrel's resource ids and tables.

#include "platform/gui/gui_types.h"

namespace notifier {

inline constexpr UINT IDI_MAVREL = 101;
inline constexpr UINT IDR_MAVREL_MENU = 103;
inline constexpr UINT IDD_ABOUT = 104;
inline constexpr UINT IDD_SETTINGS = 105;
inline constexpr UINT IDD_RECIPIENTS = 107;
inline constexpr UINT IDD_WORKSTATIONS = 109;

// Controls are looked up by these numbers, so two controls of one dialog must not share one. OK
// and Cancel use IDOK and IDCANCEL instead.
inline constexpr UINT IDC_LOCAL_SYSTEM = 1001;
inline constexpr UINT IDC_LOG_FILE = 1002;
inline constexpr UINT IDC_REMOTE_SYSTEM = 1003;
inline constexpr UINT IDC_MAIL = 1004;
inline constexpr UINT IDC_RECIPIENT_ADD = 1005;
inline constexpr UINT IDC_RECIPIENT_DELETE = 1006;
inline constexpr UINT IDC_RECIPIENT_NAMES = 1008;
inline constexpr UINT IDC_WORKSTATION_ADD = 1009;
inline constexpr UINT IDC_WORKSTATION_DELETE = 1010;
inline constexpr UINT IDC_WORKSTATION_NAMES = 1011;
inline constexpr UINT IDC_MINUTES = 1013;
// Static texts, numbered so that tests and tools can read them.
inline constexpr UINT IDC_ABOUT_NAME = 1101;
inline constexpr UINT IDC_ABOUT_VERSION = 1102;
inline constexpr UINT IDC_EVERY_LABEL = 1103;
inline constexpr UINT IDC_MINUTES_LABEL = 1104;
inline constexpr UINT IDC_OUTPUT_GROUP = 1105;

inline constexpr UINT IDM_SETTINGS = 40001;
inline constexpr UINT IDM_ABOUT = 40004;
inline constexpr UINT IDM_EXIT = 40005;

// Id of the window's poll timer, by which the tests find it.
inline constexpr UINT kPollTimer = 111;
// Serves as application title string and as caption of the about and settings dialogs.
inline constexpr const char* kTitle = "Mavrel";

// Registers the menus, dialogs and strings once.
void RegisterNotifierResources();

}  // namespace notifier
