#pragma once
// Resource ids of the statistics chart window: its commands, dialogs and their controls.

#include "platform/gui/gui_types.h"

namespace guiconsole {

inline constexpr UINT IDD_ADD_CHART = 108;
inline constexpr UINT IDD_CHART_OPTIONS = 116;
inline constexpr UINT IDD_REMOVE_CHART = 174;

inline constexpr UINT ID_CHART_OPTIONS = 32782;
inline constexpr UINT ID_CHART_ADD = 32784;
inline constexpr UINT ID_CHART_REMOVE = 32786;

// Add to Chart.
inline constexpr UINT IDC_CHART_COLOR = 1002;
inline constexpr UINT IDC_CHART_DRIVE_TYPE = 1004;
inline constexpr UINT IDC_CHART_WIDTH = 1005;
inline constexpr UINT IDC_CHART_STYLE = 1006;
inline constexpr UINT IDC_CHART_DRIVE = 1007;
inline constexpr UINT IDC_CHART_READ = 1009;
inline constexpr UINT IDC_CHART_WRITE = 1011;
inline constexpr UINT IDC_CHART_ALL = 1203;
// Remove from Chart.
inline constexpr UINT IDC_CHART_REMOVE_DRIVE = 1210;
// Chart Options.
inline constexpr UINT IDC_CHART_SCALE = 1001;
inline constexpr UINT IDC_CHART_INTERVAL = 1003;

// The chart's sampling timer.
inline constexpr UINT STAT_TIMER_ID = 33002;

}  // namespace guiconsole
