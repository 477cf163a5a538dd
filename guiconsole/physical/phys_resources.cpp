/*
 * Describes the menu, command texts and dialogs of the physical window as plain data and hands the
 * texts and dialogs to the resource registry. Small file-local builders return one DialogResource
 * per call, and RegisterPhysResources gathers their results in one array, registers it after the
 * string table and then triggers the registration of the controller and enclosure dialogs.
 * PhysConfigurationPopup stands apart: it registers nothing and builds a new menu description on
 * each call. Menu entries and texts are tied together by command number, so a number changed in
 * one place must be changed in the other.
 */
#include "guiconsole/physical/phys_resources.h"

#include "guiconsole/physical/channel_dlgs.h"
#include "guiconsole/physical/ctrl_dialog_resources.h"
#include "guiconsole/physical/phys_doc.h"
#include "guiconsole/physical/phys_drive_dlgs.h"
#include "guiconsole/physical/raw_enclosure_resources.h"
#include "guiconsole/shared/dialog_controls.h"
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/shared/progress_dlg.h"
#include "guiconsole/shared/refresh_settings_dlg.h"

namespace guiconsole {
namespace {

// As is usual in MFC, the part before the newline is the long prompt for the status bar and the
// part after it the short tooltip. For 32778 that gives "Low level format" and "Format Disk".
const StringResource kStrings[] = {
    {32785, "Change Controller settings\nChange settings"},
    {32805, "Save information about the selected Controller\nSave Information"},
    {32811, "Disable Audible Alarm\nSilence"},
    {32830, "Non-Intelligent Enclosures\nNon-Intelligent Enclosures"},
    {32823, "Low-Level IO\nLow-Level IO"},
    {32807, "Change Channel Settings\nChange Settings"},
    {32808, "Rescan one or all IDs for new devices\nRescan IDs"},
    {32813, "Hot Plug: Add physical disk\nHot Plug: Add Disk"},
    {32826, "Configure Slots\nConfigure Slots"},
    {32827, "Enclosure Status\nEnclosure Status"},
    {32828, "Enclosure Configuration\nEnclosure Configuration."},
    {32777, "Change SCSI parameters / Initialize Disk\nSCSI Parameter/Initialize"},
    {32778, "Low level format\nFormat Disk"},
    {32779, "Make a surface check\nSurface check"},
    {32780, "Deinitialize Disk\nDeinitialize Disk"},
    {32819, "Progress Information of the active process\nProgress Information"},
    {32781, "Lock removeable Disk\nLock Disk"},
    {32783, "Unlock removeable Disk\nUnlock Disk"},
    {32815, "Hot Plug: Remove Disk\nHot Plug: Remove Disk"},
    {ID_CONFIGURATION_PHYS_REFRESH, "Refresh\nRefresh"},
};

// A control that needs no text, such as the combo, is written as a bare kind and id; the helpers
// cover those with a caption. The label of the combo stands directly before it.
DialogResource DriveSettings() {
    return {IDD_PHYS_DRIVE_SETTINGS,
            "Physical Drive",
            {Label("Sync. Rate (max.):"),
             {ControlKind::Combo, IDC_DRIVE_RATE},
             Check(IDC_DRIVE_SYNC, "Sync. Transfer"),
             Check(IDC_DRIVE_DISCONNECT, "Disconnect"),
             Check(IDC_DRIVE_TAGGED, "Tagged Queues"),
             Check(IDC_DRIVE_READ_CACHE, "Read Cache"),
             Check(IDC_DRIVE_WRITE_CACHE, "Write Cache"),
             Check(IDC_DRIVE_DOMAIN_VALIDATION, "Domain Validation"),
             Ok(),
             Cancel()}};
}

// Three group captions split the list into information, parameters and status, and each value is a
// Field with its own id next to its label. Ok is the only button, as in ChannelInfo, because the
// dialog shows values and takes no input.
DialogResource DriveInfo() {
    return {IDD_PHYS_DRIVE_INFO,
            "Physical Drive",
            {{ControlKind::Group, 0, "Drive Information"},
             Label("Vendor:"),
             Field(IDC_INFO_VENDOR),
             Label("Product:"),
             Field(IDC_INFO_PRODUCT),
             Label("Revision:"),
             Field(IDC_INFO_REVISION),
             Label("Type:"),
             Field(IDC_INFO_TYPE),
             Label("Chn./ID/LUN:"),
             Field(IDC_INFO_ADDRESS),
             Label("Block Size:"),
             Field(IDC_INFO_BLOCK_SIZE),
             Label("Capacity[MB]:"),
             Field(IDC_INFO_CAPACITY_MB),
             Label("Capacity[Blocks]:"),
             Field(IDC_INFO_CAPACITY_BLOCKS),
             Group("Drive Parameter", true),
             Label("Initialized:"),
             Field(IDC_INFO_INITIALIZED),
             Label("Removable:"),
             Field(IDC_INFO_REMOVABLE),
             Label("Write Protected:"),
             Field(IDC_INFO_WRITE_PROTECTED),
             Label("Sync. Transfer:"),
             Field(IDC_INFO_SYNC),
             Label("Sync. Rate:"),
             Field(IDC_INFO_SYNC_RATE),
             Label("Disconnect:"),
             Field(IDC_INFO_DISCONNECT),
             Label("Protocol:"),
             Field(IDC_INFO_PROTOCOL),
             Label("R/W Cache:"),
             Field(IDC_INFO_CACHE),
             Label("Tagged Queues:"),
             Field(IDC_INFO_TAGGED),
             {ControlKind::Group, 0, "Drive Status"},
             Label("Last Status:"),
             Field(IDC_INFO_LAST_STATUS),
             Label("Grown Defects:"),
             Field(IDC_INFO_GROWN),
             Label("Primary Defects:"),
             Field(IDC_INFO_PRIMARY),
             Label("Retries:"),
             Field(IDC_INFO_RETRIES),
             Label("Reassigns:"),
             Field(IDC_INFO_REASSIGNS),
             Ok()}};
}

// The true on "Off" marks the first of the three termination radios; "On" and "Auto" leave it out
// and so continue the same set. A radio put in front of "Off" would have to take the flag over.
DialogResource ChannelSettings() {
    return {IDD_CHANNEL_SETTINGS,
            "Channel Settings",
            {Label("Type:"),
             Label("ID:"),
             {ControlKind::Combo, IDC_CHANNEL_ID},
             Label("Termination:"),
             {ControlKind::Radio, IDC_TERMINATION_OFF, "Off", true},
             {ControlKind::Radio, IDC_TERMINATION_ON, "On"},
             {ControlKind::Radio, IDC_TERMINATION_AUTO, "Auto"},
             Check(IDC_CLUSTER_CHANNEL, "Cluster Channel"),
             Ok(),
             Cancel()}};
}

// Labels and fields strictly alternate here, six pairs in all, so a new value has to be added as a
// pair.
DialogResource ChannelInfo() {
    return {IDD_CHANNEL_INFO,
            "Channel Info",
            {Label("Type:"), Field(IDC_CHANNEL_TYPE), Label("narrow/wide term.:"), Field(IDC_CHANNEL_NARROW_WIDE),
             Label("i68p/i50p/e68p/e50p:"), Field(IDC_CHANNEL_CONNECTORS), Label("Termination:"),
             Field(IDC_CHANNEL_TERMINATION), Label("ID:"), Field(IDC_CHANNEL_OWN_ID), Label("Processor:"),
             Field(IDC_CHANNEL_PROCESSOR), Ok()}};
}

// The check box stands for all IDs and the edit field for a single one.
DialogResource RescanIds() {
    return {IDD_RESCAN_IDS,
            "Rescan ID(s)",
            {Check(IDC_RESCAN_ALL, "Rescan all IDs"),
             Label("Choose ID:"),
             {ControlKind::Edit, IDC_RESCAN_ID},
             Ok(),
             Cancel()}};
}

// Shared by the two hot plug dialogs, which differ only in dialog id, caption and label. Both use
// IDC_HOT_PLUG_LIST for the combo, which works because a control id has to be unique only within
// its own dialog. The callers pass string literals, so the texts live as long as the program.
DialogResource HotPlug(UINT id, const char* caption, const char* label) {
    return {id, caption, {Label(label), {ControlKind::Combo, IDC_HOT_PLUG_LIST}, Ok()}};
}

// "Close" has an id of its own beside the standard Cancel, so the dialog can tell the two apart.
// The percent field carries no label.
DialogResource Progress() {
    return {IDD_PROGRESS,
            "Progress Information",
            {{ControlKind::Progress, IDC_PROGRESS_BAR},
             Label("Elapsed Time:"),
             Field(IDC_PROGRESS_ELAPSED),
             Label("Estimated Time:"),
             Field(IDC_PROGRESS_ESTIMATED),
             Field(IDC_PROGRESS_PERCENT),
             {ControlKind::Button, IDC_PROGRESS_CLOSE, "Close"},
             Cancel()}};
}

// The label, the edit field and the label "seconds." read as one sentence, so these three must
// stay together and in this order.
DialogResource RefreshSettings() {
    return {IDD_REFRESH_SETTINGS,
            "Refresh Settings",
            {Check(IDC_REFRESH_ON, "Refresh on"),
             Check(IDC_REFRESH_ON_FOCUS, "Refresh if window becomes active"),
             Label("Refresh Information every"),
             {ControlKind::Edit, IDC_REFRESH_TIME},
             Label("seconds."),
             Ok(),
             Cancel()}};
}

}  // namespace

// The order of the first three pop-ups is a contract with CPhysView::ShowPopup, which picks them
// by position: 0 for Controller, 1 for Processor, 2 for Disk. Putting another entry before or
// between them would make a right click open the wrong submenu. New entries belong behind the
// separator, or inside one of the pop-ups.
std::vector<MenuItemResource> PhysConfigurationPopup() {
    return {
        MenuPopup("&Controller", {MenuCommand(32785, "&Change Settings"), MenuCommand(32805, "Save &Information"),
                                  MenuCommand(32811, "&Silence"), MenuCommand(32830, "&Non-Intelligent Enclosures")}),
        MenuPopup("&Processor",
                  {MenuCommand(32807, "&Change Settings"), MenuCommand(32808, "Re&scan ID(s)"),
                   MenuCommand(32813, "Hot Plug: &Add Disk"), MenuCommand(32826, "&SEP: Configure Slots")}),
        MenuPopup("&Disk",
                  {MenuCommand(32777, "SCSI &Parameter/Initialize"), MenuCommand(32778, "&Format Disk"),
                   MenuCommand(32779, "Check &Surface"), MenuCommand(32780, "&Deinitialize Disk"),
                   MenuCommand(32819, "&Progress Information"), MenuCommand(32781, "&Lock Disk"),
                   MenuCommand(32783, "&Unlock Disk"), MenuCommand(32815, "Hot Plug: &Remove Disk"),
                   MenuCommand(32827, "SES: Enclosure S&tatus"), MenuCommand(32828, "SES: Enclosure &Configuration")}),
        MenuSeparator(), MenuCommand(ID_CONFIGURATION_PHYS_REFRESH, "&Refresh")};
}

// The flag is set before any work is done, so a second call returns at once and no string or
// dialog is registered twice.
void RegisterPhysResources() {
    static bool done = false;
    if (done) return;
    done = true;
    // Static storage keeps the descriptions alive for the rest of the run, as it does for
    // kStrings. The builders run once, when control first reaches this point.
    static const DialogResource dialogs[] = {
        DriveSettings(),
        DriveInfo(),
        ChannelSettings(),
        ChannelInfo(),
        RescanIds(),
        HotPlug(IDD_HOT_PLUG_ID, "Hot Plug ID", "Choose ID:"),
        HotPlug(IDD_HOT_PLUG_COORD, "Hot Plug Coordinates", "Choose Disk Coordinates:"),
        Progress(),
        RefreshSettings()};
    resources::RegisterStrings(kStrings);
    resources::RegisterDialogs(dialogs);
    // These two add dialogs described in other modules, so one call to RegisterPhysResources is
    // enough for them as well.
    RegisterCtrlDialogResources();
    RegisterRawEnclosureResources();
}

}  // namespace guiconsole
