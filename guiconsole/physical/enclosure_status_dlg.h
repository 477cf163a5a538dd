#pragma once
// CEnclosureStatusDlg (Enclosure Status): alarm, door lock, power supplies, fans and
// temperatures of an enclosure with its own processor; alarm and door lock can be switched.

#include <cstdint>
#include <span>
#include <string>

#include "platform/gui/dialog.h"

namespace guiconsole {

inline constexpr UINT IDD_ENCLOSURE_STATUS = 182;
inline constexpr UINT IDC_ENCLOSURE_ALARM = 1293;
inline constexpr UINT IDC_ENCLOSURE_DOOR = 1294;
inline constexpr UINT IDC_ENCLOSURE_TEMPERATURE = 1295;
inline constexpr UINT IDC_ENCLOSURE_POWER = 1297;
inline constexpr UINT IDC_ENCLOSURE_FANS = 1298;
inline constexpr UINT IDC_ENCLOSURE_SENSORS = 1238;
inline constexpr int32_t ENCLOSURE_CONTROL_ALARM = 0;
inline constexpr int32_t ENCLOSURE_CONTROL_DOOR = 1;

// The texts of the status codes of a power supply and of a fan.
std::string PowerSupplyText(int32_t code);
std::string FanText(int32_t code);

class CEnclosureStatusDlg : public CDialog {
public:
    explicit CEnclosureStatusDlg(int32_t deviceIndex);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Fills the controls from status values as the device's read gives them.
    void ShowStatus(std::span<const int32_t> values, size_t powerSupplies, size_t fans, size_t sensors);

    int32_t m_device;
    int m_alarmIndex = -1;
    int m_doorIndex = -1;
};

}  // namespace guiconsole
