/*
 * Shows the selected controller's settings as radio choices and turns the choices back into
 * settings bytes on request. OnInitDialog loads the members from SelectedController before the
 * base class hands them to the buttons through DoDataExchange. Later a caller passes a controller
 * to the byte methods, which read only the members and that controller, so they don't need the
 * window.
 */
#include "guiconsole/physical/ctrl_settings_dlg.h"

#include "guiconsole/physical/cache_settings_dlg.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/gui/ddx.h"

namespace guiconsole {
namespace {

// The radio index of a settings byte; -1 (no button checked) for one the group lacks.
int IndexOf(uint8_t value, int buttons) { return value < buttons ? int(value) : -1; }

// The inverse of IndexOf: a checked button gives its index, while -1 gives back the byte in
// `read`, so a value the group can't show isn't overwritten.
uint8_t ByteOf(int index, uint8_t read) { return index >= 0 ? uint8_t(index) : read; }

}  // namespace

CCtrlSettingsDlg::CCtrlSettingsDlg() : CDialog(IDD_CTRL_SETTINGS) {
    MapCommand(IDC_ADVANCED, [this] { OnAdvanced(); });
}

void CCtrlSettingsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, IDC_CACHE_OFF, m_cache);
    DDX_Radio(dx, IDC_DELAYED_OFF, m_delayedWrite);
    DDX_Radio(dx, IDC_BIOS_REMOVED, m_bios);
    DDX_Radio(dx, IDC_WARN_ALL, m_warningLevel);
    DDX_Radio(dx, IDC_BIOS_DRIVES_2, m_biosDrives);
    DDX_Radio(dx, IDC_MEMTEST_NONE, m_memoryTest);
}

BOOL CCtrlSettingsDlg::OnInitDialog() {
    const model::CController* c = SelectedController;
    if (c) {
        const model::SettingsBlock& s = c->settings;
        m_cache = c->cacheOn != 0 ? 1 : 0;
        m_delayedWrite = c->delayedWrite != 0 ? 1 : 0;
        // Mode 3 belongs to the third button, so it is folded to index 2 first; 4 fails the range
        // check and leaves the group unchecked.
        m_bios = IndexOf(s.biosMode() == kBiosModeDisabled ? 2 : s.biosMode(), 3);
        m_warningLevel = IndexOf(s.biosWarningLevel(), 2);
        // Settings older than this version fall back to the first button, and both buttons are
        // disabled below.
        m_biosDrives = s.settingsVersion() >= model::SettingsBlock::kVersionBiosDrives ? IndexOf(s.biosDrives(), 2) : 0;
        m_memoryTest = IndexOf(s.memoryTest(), 4);
    }
    CDialog::OnInitDialog();
    if (!c || c->settings.settingsVersion() < model::SettingsBlock::kVersionBiosDrives) {
        EnableDlgItem(IDC_BIOS_DRIVES_2, false);
        EnableDlgItem(IDC_BIOS_DRIVES_7, false);
    }
    if (AdvancedSwitch == 0) EnableDlgItem(IDC_ADVANCED, false);
    return TRUE;
}

void CCtrlSettingsDlg::OnAdvanced() {
    CCacheSettingsDlg dialog;
    dialog.DoModal();
}

uint8_t CCtrlSettingsDlg::BiosModeByte(const model::CController& c) const {
    return m_bios == 2 ? kBiosModeDisabled : ByteOf(m_bios, c.settings.biosMode());
}
uint8_t CCtrlSettingsDlg::WarningLevelByte(const model::CController& c) const {
    return ByteOf(m_warningLevel, c.settings.biosWarningLevel());
}
uint8_t CCtrlSettingsDlg::BiosDrivesByte(const model::CController& c) const {
    return ByteOf(m_biosDrives, c.settings.biosDrives());
}
uint8_t CCtrlSettingsDlg::MemoryTestByte(const model::CController& c) const {
    return ByteOf(m_memoryTest, c.settings.memoryTest());
}

}  // namespace guiconsole
