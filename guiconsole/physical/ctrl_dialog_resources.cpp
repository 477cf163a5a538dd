/*
 * Describes three controller dialogs as data and registers them with the GUI layer. Each builder
 * returns a template made of an ID, a title and an ordered list of controls, put together with
 * small helpers that fix a control's kind and layout flag. Order carries meaning: a label comes
 * before the control it names, and radio buttons belong to the First before them. The dialog
 * classes find their template and controls by ID alone, so the IDs here must match the ones those
 * classes use.
 */
#include "guiconsole/physical/ctrl_dialog_resources.h"

#include "guiconsole/physical/cache_settings_dlg.h"
#include "guiconsole/physical/ctrl_info_dlg.h"
#include "guiconsole/physical/ctrl_settings_dlg.h"
#include "guiconsole/shared/dialog_controls.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// Wide enough for the longest text an information field takes (the feature list, the RAM line).
ControlResource Value(UINT id) {
    ControlResource c{ControlKind::ReadOnlyEdit, id};
    c.columns = 48;
    return c;
}
// The final true starts a new radio group. DDX_Radio is given the ID of this button and counts
// positions from it, so the button stands for value 0.
ControlResource First(UINT id, const char* text) { return {ControlKind::Radio, id, text, true}; }
// Continues the group opened by the last First. The order of these calls sets the values: after
// First, the first Next is 1 and the second is 2.
ControlResource Next(UINT id, const char* text) { return {ControlKind::Radio, id, text}; }
// A button of the bottom row, left of OK and Cancel.
ControlResource RowButton(UINT id, const char* text) { return {ControlKind::Button, id, text, true}; }
// A group box beside the one before it.
ControlResource Beside(const char* text) { return {ControlKind::Group, 0, text, true}; }

// Each setting is one group box holding one radio group, so a new choice goes after the existing
// ones of its group; inserting it earlier would shift the positions of those behind it.
DialogResource CtrlSettings() {
    return {IDD_CTRL_SETTINGS,
            "Controller Settings",
            {Group("Cache"),
             First(IDC_CACHE_OFF, "Off"),
             Next(IDC_CACHE_ON, "On"),
             Beside("Delayed Write"),
             First(IDC_DELAYED_OFF, "Off"),
             Next(IDC_DELAYED_ON, "On"),
             Group("BIOS"),
             First(IDC_BIOS_REMOVED, "Removed"),
             Next(IDC_BIOS_ENABLED, "Enabled"),
             Next(IDC_BIOS_DISABLED, "Disabled"),
             Beside("BIOS Warning Level"),
             First(IDC_WARN_ALL, "All Messages"),
             Next(IDC_WARN_FATAL, "Fatal Errors"),
             Group("Supported BIOS Drives"),
             First(IDC_BIOS_DRIVES_2, "2"),
             Next(IDC_BIOS_DRIVES_7, "7"),
             Beside("Memory Test"),
             First(IDC_MEMTEST_NONE, "No Test"),
             Next(IDC_MEMTEST_STANDARD, "Standard"),
             Next(IDC_MEMTEST_DOUBLE, "Double"),
             Next(IDC_MEMTEST_INTENSIVE, "Intensive"),
             RowButton(IDC_ADVANCED, "Advanced >>"),
             Ok(),
             Cancel()}};
}

// Every value sits in a read-only edit behind its label and starts without text;
// CCtrlInfoDlg::OnInitDialog fills them in. There is nothing to save, so OK is the only button.
DialogResource CtrlInfo() {
    return {IDD_CTRL_INFO,
            "Controller Settings",
            {Group("Controller"),
             Label("Type:"),
             Value(IDC_CTRL_TYPE),
             Label("Slot:"),
             Value(IDC_CTRL_SLOT),
             Label("Features:"),
             Value(IDC_CTRL_FEATURES),
             Label("Processor:"),
             Value(IDC_CTRL_PROCESSOR),
             Label("RAM:"),
             Value(IDC_CTRL_RAM),
             Label("Firmware:"),
             Value(IDC_CTRL_FIRMWARE),
             Label("Serial No.:"),
             Value(IDC_CTRL_SERIAL),
             Label("Driver:"),
             Value(IDC_CTRL_DRIVER),
             Group("Settings"),
             Label("Cache:"),
             Value(IDC_CTRL_CACHE),
             Label("Delayed Write:"),
             Value(IDC_CTRL_DELAYED),
             Label("BIOS:"),
             Value(IDC_CTRL_BIOS),
             Label("BIOS Warning Level:"),
             Value(IDC_CTRL_WARNING),
             Label("Supported BIOS Drives:"),
             Value(IDC_CTRL_BIOS_DRIVES),
             Label("Memory Test:"),
             Value(IDC_CTRL_MEMTEST),
             Ok()}};
}

// The control numbers repeat those in kCacheFields and have to change together with them. For
// flags the table names the "Off" button, which must therefore come first: "On" has the lower
// number, 1178 against 1179, but position decides the value, not the number. Combos are empty here
// and get their entries in CCacheSettingsDlg::OnInitDialog. The ranges in the edit labels are
// plain text; the limits that are enforced are the table's minimum and maximum.
DialogResource CacheSettings() {
    return {IDD_CACHE_SETTINGS,
            "Advanced Cache Settings",
            {Group("1. Flags"),
             Label("DO_EVENT_HIT"),
             First(1179, "Off"),
             Next(1178, "On"),
             Label("READ_AHEAD"),
             First(1183, "Off"),
             Next(1180, "On"),
             Label("ADD_FLUSH_PROCS"),
             First(1184, "Off"),
             Next(1181, "On"),
             Label("USE_XOR_ENGINE"),
             First(1185, "Off"),
             Next(1182, "On"),
             Beside("2. Cache"),
             Label("NUM_SETS"),
             Combo(1186),
             Label("BLOCK_SIZE"),
             Combo(1187),
             Label("PARITY_FRACTION"),
             Combo(1190),
             Group("3. Read Ahead"),
             Label("MIN_RD_AHD_DEPTH"),
             Combo(1200),
             Label("MAX_RD_AHD_DEPTH"),
             Combo(1201),
             Label("MAX_RD_AHD_PROCS (1,2,..,20)"),
             Edit(1202),
             Label("RD_AHD_FTR (1,2,..20)"),
             Edit(1191),
             Beside("4. Write Back"),
             Label("MAX_NUM_BLOCKS (1,2,..,128)"),
             Edit(1196),
             Label("FLUSH_START_RATE (1,2,..20)"),
             Edit(1197),
             Label("MAX_TIME_F_STOPPED (1,2,..,20)"),
             Edit(1199),
             Label("MAX_AGE_DIRTY_BUF (1,2,..1200)"),
             Edit(1198),
             Label("MIN_PERCENT_DIRTY (0,1,..,100)"),
             Edit(1192),
             Label("FSTRAT1_THRESHOLD (1,2,..20)"),
             Edit(1193),
             Label("FSTRAT2_TX_LENGTH (1,2,..20)"),
             Edit(1194),
             Label("FSTRAT2_DCNT (1,2,..,32)"),
             Edit(1195),
             RowButton(IDC_CACHE_DEFAULT, "Default Sett."),
             Ok(),
             Cancel()}};
}

}  // namespace

// Has to run before one of these dialogs is opened, since their constructors pass on only the
// template ID.
void RegisterCtrlDialogResources() {
    // Static, so the templates are built once, on the first call, and outlive the function whether
    // or not the registry keeps references to them.
    static const DialogResource dialogs[] = {CtrlSettings(), CtrlInfo(), CacheSettings()};
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
