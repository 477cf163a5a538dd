#pragma once
// ChartEntry: one line of the statistics chart (a disk, logical drive or host drive of the
// selected controller), its settings as the profile stores them, and the texts that name it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/gui_types.h"

namespace model {
class CController;
}

namespace guiconsole {

inline constexpr int32_t CHART_KIND_DEVICE = 0;
inline constexpr int32_t CHART_KIND_LOGICAL = 1;
inline constexpr int32_t CHART_KIND_HOST = 2;

inline constexpr int32_t CHART_MEASURE_READ = 0;
inline constexpr int32_t CHART_MEASURE_WRITE = 1;
inline constexpr int32_t CHART_MEASURE_ALL = 2;

inline constexpr int kChartSlots = 60;

struct ChartEntry {
    int32_t kind = CHART_KIND_DEVICE;
    int32_t channel = 0;
    int32_t id = 0;
    int32_t number = 0;  // a device's LUN, else the drive number
    int32_t penStyle = 0;
    int32_t penWidth = 1;
    COLORREF colour = 0;
    int32_t measure = CHART_MEASURE_READ;
    // Not stored: they start at 0.
    std::array<uint32_t, kChartSlots> samples{};
    uint32_t maximum = 0;
    uint32_t retries = 0;
    uint32_t reassigns = 0;
};

// The colours dropped drives get in turn, by entry count modulo 12.
inline constexpr std::array<COLORREF, 12> ChartPalette = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF,
                                                          0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080};
// The colours of the Add dialog's "Color:" list, by position.
inline constexpr std::array<COLORREF, 8> kAddChartColours = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                                             0xFF00FF, 0xFFFF00, 0x004080, 0x000000};

// "%d,%d,%d,%d,%d,%d,%d,%d" of the eight settings.
std::string FormatEntrySettings(const ChartEntry& entry);
// The eight settings of a profile value; nullopt unless the value holds exactly eight whole
// numbers, a known kind, a pen style of 0..4, a width of 1..8 and a measure of 0..2.
std::optional<ChartEntry> ParseEntrySettings(std::string_view text);

// The index of the entry's object in the controller's device, logical or host drive array;
// -1 when it is gone.
int32_t FindEntryObject(const model::CController& controller, const ChartEntry& entry);

// The names the dialogs and the legend give the objects.
std::string DeviceChoiceText(const model::CController& controller, int32_t deviceIndex);  // "Chn: ..."
std::string DeviceLegendText(const model::CController& controller, int32_t deviceIndex);  // "label/id/lun "
std::string LogicalDriveText(int32_t number);                                             // "Log. Drive %-2d"
std::string HostDriveText(int32_t number);                                                // "Host Drive %-2d"
// The Remove dialog's line of an entry: as the Add dialog names its object, or from the stored
// numbers followed by "(not present)" when the object is gone.
std::string EntryChoiceText(const model::CController* controller, const ChartEntry& entry);

}  // namespace guiconsole
