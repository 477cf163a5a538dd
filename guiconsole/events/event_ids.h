#pragma once
// Resource ids of the events window: its form, settings dialog, controls and the name of the
// temporary log.

#include "platform/gui/gui_types.h"

namespace guiconsole {

inline constexpr UINT IDD_EVENT_FORM = 101;
inline constexpr UINT IDS_EVENT_LOG_FILE = 104;
inline constexpr UINT IDD_EVENT_SETTINGS = 131;
inline constexpr UINT IDC_EVENT_LIST = 1075;
inline constexpr UINT IDC_EVENT_CLEAR_LOG = 1078;
inline constexpr UINT IDC_EVENT_SETTINGS = 1080;
inline constexpr UINT IDC_EVENT_LOAD = 1081;
inline constexpr UINT IDC_EVENT_SAVE_AS = 1082;
inline constexpr UINT IDC_EVENT_AUTO_LOG_SAVE = 1083;
inline constexpr UINT IDC_EVENT_POLL_INTERVAL = 1084;
inline constexpr UINT IDC_EVENT_CLEAR_EVENTS = 1085;
inline constexpr UINT EVENT_TIMER_ID = 33000;

}  // namespace guiconsole
