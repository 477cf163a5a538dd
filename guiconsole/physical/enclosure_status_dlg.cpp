/*
 * Reads an enclosure's status as one flat array of numbers, shows it as text and sends back
 * changes of alarm and door lock. The array has no field names: ShowStatus walks it in a fixed
 * order, using the part counts of the enclosure's configuration to tell where each group ends. It
 * also remembers the list positions it selected, and OnOK compares against these to send only what
 * the user changed.
 */
#include "guiconsole/physical/enclosure_status_dlg.h"

#include <vector>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/devices/enclosure_status.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

// List position of a third entry, added only when the reported state is neither of the two that
// can be chosen. It also marks the control as one to disable.
constexpr int kAddedEntry = 2;

// The read may return fewer values than the configuration calls for; missing ones count as 0
// instead of being read past the end.
int32_t At(std::span<const int32_t> values, size_t i) { return i < values.size() ? values[i] : 0; }

std::string RangeText(int32_t status) { return GetMessageText(status == 0 ? "M1051" : "M1052"); }

std::string Numbered(size_t n, const std::string& text) {
    CString line;
    line.Format("#%d:   %s", int(n), text.c_str());
    return line;
}

// The dialog keeps an index and looks the device up again at each use, so a controller that is
// gone or a shorter device list gives null rather than a stale pointer.
model::CDevice* EnclosureDevice(int32_t index) {
    if (!SelectedController || index < 0 || size_t(index) >= SelectedController->devices.size()) return nullptr;
    return &SelectedController->devices[size_t(index)];
}

}  // namespace

std::string PowerSupplyText(int32_t code) {
    switch (code) {
        case 0x00: return GetMessageText("M1043");
        case 0x01: return GetMessageText("M1044");
        case 0x10: return GetMessageText("M1046");
        case 0x11: return GetMessageText("M1047");
        case 0x20: return GetMessageText("M1048");
        case 0x21: return GetMessageText("M1049");
        default: return GetMessageText("M1050");
    }
}

std::string FanText(int32_t code) {
    switch (code) {
        case 0: return GetMessageText("M1042");
        case 1: return GetMessageText("M1045");
        case 2: return GetMessageText("M1048");
        default: return GetMessageText("M1049");
    }
}

CEnclosureStatusDlg::CEnclosureStatusDlg(int32_t deviceIndex) : CDialog(IDD_ENCLOSURE_STATUS), m_device(deviceIndex) {}

BOOL CEnclosureStatusDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    model::CDevice* d = EnclosureDevice(m_device);
    if (!d) return TRUE;
    const model::EnclosureConfig& config = d->enclosureConfig;
    // The buffer is sized for all configured parts, then cut to the number actually read, so At
    // can tell which values are missing.
    std::vector<int32_t> values(model::EnclosureStatusCount(config));
    size_t count = 0;
    // A failed read leaves the controls empty.
    if (!d->ReadEnclosureStatus(values, count)) return TRUE;
    values.resize(count);
    ShowStatus(values, config.powerSupplyCount(), config.fanCount(), config.sensorCount());
    return TRUE;
}

// The order is alarm, door, power supplies, fans, overall temperature, then three values per
// sensor. With 2 supplies and 2 fans, the supplies are at 2 and 3, the fans at 4 and 5, the
// overall value at 6, and the sensors start at 7 and 10.
void CEnclosureStatusDlg::ShowStatus(std::span<const int32_t> values, size_t powerSupplies, size_t fans,
                                     size_t sensors) {
    AddItemString(IDC_ENCLOSURE_ALARM, "Off");
    AddItemString(IDC_ENCLOSURE_ALARM, "On");
    const int32_t alarm = At(values, 0);
    m_alarmIndex = alarm == 0 || alarm == 1 ? alarm : kAddedEntry;
    if (m_alarmIndex == kAddedEntry) AddItemString(IDC_ENCLOSURE_ALARM, GetMessageText("M1058"));
    SetCurSel(IDC_ENCLOSURE_ALARM, m_alarmIndex);
    EnableDlgItem(IDC_ENCLOSURE_ALARM, m_alarmIndex != kAddedEntry);

    AddItemString(IDC_ENCLOSURE_DOOR, "Unlocked");
    AddItemString(IDC_ENCLOSURE_DOOR, "Locked");
    const int32_t door = At(values, 1);
    // Door codes are one above the list positions: 1 selects Unlocked at 0 and 2 selects Locked at
    // 1. Code 0 and unknown codes get the added entry, each with its own text.
    m_doorIndex = door == 1 || door == 2 ? door - 1 : kAddedEntry;
    if (m_doorIndex == kAddedEntry) AddItemString(IDC_ENCLOSURE_DOOR, GetMessageText(door == 0 ? "M1039" : "M1058"));
    SetCurSel(IDC_ENCLOSURE_DOOR, m_doorIndex);
    EnableDlgItem(IDC_ENCLOSURE_DOOR, m_doorIndex != kAddedEntry);

    // `at` runs on through all the loops below, so they must keep the order of the array and
    // advance it once for each value used.
    size_t at = 2;
    for (size_t p = 0; p < powerSupplies; ++p)
        AddItemString(IDC_ENCLOSURE_POWER, Numbered(p, PowerSupplyText(At(values, at++))));
    for (size_t f = 0; f < fans; ++f) AddItemString(IDC_ENCLOSURE_FANS, Numbered(f, FanText(At(values, at++))));
    SetDlgItemText(IDC_ENCLOSURE_TEMPERATURE, RangeText(At(values, at++)));
    for (size_t t = 0; t < sensors; ++t, at += 3) {
        CString line;
        line.Format("#%d:   %d \u00B0C / %d \u00B0F  Status: %s", int(t), int(At(values, at)), int(At(values, at + 1)),
                    RangeText(At(values, at + 2)).c_str());
        AddItemString(IDC_ENCLOSURE_SENSORS, line);
    }
}

// If the status was never shown, the stored positions are still -1, which matches an empty list
// with no selection, so nothing is sent.
void CEnclosureStatusDlg::OnOK() {
    model::CDevice* d = EnclosureDevice(m_device);
    const int alarm = GetCurSel(IDC_ENCLOSURE_ALARM), door = GetCurSel(IDC_ENCLOSURE_DOOR);
    if (d && alarm != m_alarmIndex && !d->SetEnclosureControl(ENCLOSURE_CONTROL_ALARM, uint8_t(alarm)))
        ReportLibraryError(d->status);
    // Sends the list position, 0 or 1, not the status code 1 or 2. The door is handled even when
    // switching the alarm failed.
    if (d && door != m_doorIndex && !d->SetEnclosureControl(ENCLOSURE_CONTROL_DOOR, uint8_t(door)))
        ReportLibraryError(d->status);
    EndDialog(IDOK);
}

}  // namespace guiconsole
