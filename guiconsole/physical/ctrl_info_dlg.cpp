/*
 * Turns the state of the selected controller into text for a read-only dialog. Three free
 * functions take a controller and compose the longer lines (features, processor, RAM), leaving out
 * parts the controller does not report. OnInitDialog calls them and formats the simple fields
 * itself; with no controller selected the fields stay unfilled.
 */
#include "guiconsole/physical/ctrl_info_dlg.h"

#include "guiconsole/physical/ctrl_settings_dlg.h"
#include "guiconsole/shared/app_globals.h"
#include "model/controller/controller_description.h"
#include "model/controller/processor_type_table.h"
#include "model/controller/record_names.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

constexpr uint32_t kNoClockRate = 0xFFFFFFFF;

const char* OnOff(uint32_t v) { return v != 0 ? "On" : "Off"; }

}  // namespace

std::string ControllerFeaturesText(const model::CController& c) {
    std::string text;
    if (c.chaining) text += "Chaining ";
    // RAID-0 can be reported by its own member or by a bit in raidFlags, and either is enough.
    // Each name brings its own trailing space, so a nonempty result ends in one.
    if (c.raid0 || (c.raidFlags & model::RAID_FLAG_RAID0)) text += "RAID-0 ";
    if (c.raid1) text += "RAID-1 ";
    if (c.raidFlags & model::RAID_FLAG_RAID4) text += "RAID-4 ";
    if (c.raidFlags & model::RAID_FLAG_RAID5) text += "RAID-5 ";
    if (c.raidFlags & model::RAID_FLAG_RAID10) text += "RAID-10 ";
    return text;
}

std::string ControllerProcessorText(const model::CController& c) {
    std::string text = model::ProcessorTypeName(c.info.processorCode());
    CString part;
    // The marker value means no rate is known, and the MHz part is then left out. A rate of 66 is
    // padded to three places and gives ",  66 MHz".
    if (c.board.clockRate() != kNoClockRate) {
        part.Format(", %3lu MHz", static_cast<unsigned long>(c.board.clockRate()));
        text += part;
    }
    part.Format(" (%08lX/%08lX)", static_cast<unsigned long>(c.board.boardId1()),
                static_cast<unsigned long>(c.board.boardId2()));
    return text + part;
}

std::string ControllerRamText(const model::CController& c) {
    const model::BoardRecord& board = c.board;
    CString text;
    text.Format("%lu KB, %d bank(s)", static_cast<unsigned long>(c.info.memoryBytes() / 1024), c.info.memoryBanks());
    // Copied out now because text is reused below for the speed.
    std::string out = text;
    // The type indexes a name table, so a code past its end adds nothing.
    if (board.memoryType() < model::MEMORY_TYPE_NAMES.size())
        out += std::string(", ") + std::string(model::MEMORY_TYPE_NAMES[board.memoryType()]);
    if (board.memoryCheck() != 0) out += ", Parity/ECC";
    if (board.memorySpeed() != 0) {
        // Speeds 60 and 50 give ", 60/50 ns"; 60 and 0 give ", 60 ns".
        if (board.memorySpeed2() != 0) text.Format(", %d/%d ns", board.memorySpeed(), board.memorySpeed2());
        else text.Format(", %d ns", board.memorySpeed());
        out += text;
    }
    return out;
}

CCtrlInfoDlg::CCtrlInfoDlg() : CDialog(IDD_CTRL_INFO) {}

BOOL CCtrlInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const model::CController* c = SelectedController;
    if (!c) return TRUE;
    const model::SettingsBlock& s = c->settings;
    CString text;
    SetDlgItemText(IDC_CTRL_TYPE, model::FixedTextView(c->name));
    SetDlgItemText(IDC_CTRL_SLOT, model::FixedTextView(c->pciText));
    SetDlgItemText(IDC_CTRL_FEATURES, ControllerFeaturesText(*c));
    SetDlgItemText(IDC_CTRL_PROCESSOR, ControllerProcessorText(*c));
    SetDlgItemText(IDC_CTRL_RAM, ControllerRamText(*c));
    SetDlgItemText(IDC_CTRL_FIRMWARE, model::FixedTextView(c->firmwareText));
    text.Format("%08lX", static_cast<unsigned long>(c->info.serialNumber()));
    SetDlgItemText(IDC_CTRL_SERIAL, text);
    // The high part is the major version and the low byte the minor, padded to two digits: 0x0105
    // shows as 1.05 and 0x010A as 1.10.
    text.Format("%d.%02d", c->driverVersion >> 8, c->driverVersion & 0xFF);
    SetDlgItemText(IDC_CTRL_DRIVER, text);
    SetDlgItemText(IDC_CTRL_CACHE, OnOff(c->cacheOn));
    SetDlgItemText(IDC_CTRL_DELAYED, OnOff(c->delayedWrite));
    SetDlgItemText(IDC_CTRL_BIOS, s.biosMode() == 0 ? "Removed" : s.biosMode() == 1 ? "Enabled" : "Disabled");
    SetDlgItemText(IDC_CTRL_WARNING, s.biosWarningLevel() == 0 ? "All Messages" : "Fatal Errors");
    // The version is tested first, so a settings block older than this field shows "2" without the
    // field being consulted.
    SetDlgItemText(IDC_CTRL_BIOS_DRIVES,
                   s.settingsVersion() >= model::SettingsBlock::kVersionBiosDrives && s.biosDrives() != 0 ? "7" : "2");
    static const char* const kTests[] = {"No Test", "Standard", "Double", "Intensive"};
    // Values of 3 and above all map to the last entry, which keeps the index inside the table.
    SetDlgItemText(IDC_CTRL_MEMTEST, kTests[s.memoryTest() < 3 ? s.memoryTest() : 3]);
    return TRUE;
}

}  // namespace guiconsole
