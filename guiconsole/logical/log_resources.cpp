/*
 * Holds the static interface data of the logical configuration window as tables and small builder
 * functions, and hands it to the resource registry. The dialog builders return descriptions made
 * of controls in display order; the ids in them are what the dialog code uses to fill in values.
 * RegisterLogResources is the entry point for strings and dialogs and has to run before a command
 * text or information dialog is looked up. The Configuration pop-up is not registered here:
 * LogConfigurationPopup returns it by value to its caller.
 */
#include "guiconsole/logical/log_resources.h"

#include "guiconsole/logical/expand_drive_dlg.h"
#include "guiconsole/logical/log_info_dlgs.h"
#include "guiconsole/logical/raid1_dialogs.h"
#include "guiconsole/shared/dialog_controls.h"

namespace guiconsole {
namespace {

// An entry carries two texts split by the newline, following the MFC convention: the part before
// it is the longer prompt for the status bar, the part after it the short tooltip. Keep exactly
// one newline when editing a text. An id may have a string without being on the menu, as
// ID_ARRAY_RECALCULATE_PARITY does.
const StringResource kStrings[] = {
    {ID_HOST_DRIVE_NAME, "Set Drive Name.\nDrive Name"},
    {ID_HOST_DRIVE_CREATE, "Create new Host Drive.\nCreate New"},
    {ID_HOST_DRIVE_REMOVE, "Remove Host Drive.\nRemove"},
    {ID_HOST_DRIVE_PROPERTIES, "Drive Properties.\nDrive Properties"},
    {ID_ARRAY_DRIVE_NAME, "Set Array Drive Name.\nDrive Name"},
    {ID_ARRAY_PARITY_VERIFY, "Make Parity verify.\nParity verify"},
    {ID_ARRAY_RECALCULATE_PARITY, "Recalculate Parity of the Array Drive.\nRecalculate Parity"},
    {ID_ARRAY_PROGRESS, "Progress Information of the active process.\nProgress Information"},
    {ID_ARRAY_EXPAND, "Expand Array Drive.\nExpand Array"},
    {ID_ADD_HOT_FIX, "Add Hot Fix Drive.\nAdd Hot Fix"},
    {ID_REMOVE_HOT_FIX, "Remove Hot Fix Drive.\nRemove Hot Fix"},
    {ID_HOT_FIX_POOL_ACCESS, "Hot Fix Pool access\nHot Fix Pool access"},
    {ID_ADD_RAID1_COMPONENT, "Add RAID1 Component.\nAdd RAID1 Component"},
    {ID_REMOVE_RAID1_COMPONENT, "Remove RAID1 Component\nRemove RAID1 Component"},
    {ID_HOT_PLUG_ADD_RAID1_COMPONENT, "Hot Plug: Add RAID1 Component\nHot Plug: Add RAID1 Component"},
    {ID_LOG_DRIVE_NAME, "Set Logical Drive Name.\nDrive Name"},
    {ID_REPLACE_DRIVE, "Replace Drive\nReplace Drive"},
    {ID_HOT_PLUG_REPLACE_DRIVE, "Hot Plug: Replace Drive\nHot Plug"},
    {ID_CONFIGURATION_LOG_REFRESH, "Refresh\nRefresh"},
};

// Starts with the fixed fields of the drive and then appends the partition tables in a loop,
// because their controls follow one pattern and differ only in row and column.
DialogResource HostDriveInfo() {
    DialogResource d{IDD_HOST_DRIVE_INFO,
                     "Host Drive Info",
                     {Label("Drive No.:"), Field(IDC_HOST_NUMBER), Label("Name:"), Field(IDC_HOST_NAME),
                      Label("Capacity:"), Field(IDC_HOST_CAPACITY), Label("Properties:"), Field(IDC_HOST_PROPERTIES)}};
    // Indexed by the same row as IDC_PARTITION_ROWS, so that array may not have more rows than
    // there are captions here (four).
    static const char* const kRows[] = {"Partition Table: 1", "Partition Table: 2", "Partition Table: 3",
                                        "Partition Table: 4"};
    // The order must match the order of the ids inside a row of IDC_PARTITION_ROWS: column 1, for
    // instance, puts "Start Cyl.:" in front of the field with id IDC_PARTITION_ROWS[row][1].
    static const char* const kColumns[] = {"Type:", "Start Cyl.:", "End Cyl.:", "Capacity:", "Space used:"};
    for (size_t row = 0; row < IDC_PARTITION_ROWS.size(); ++row) {
        // The flag is true for rows 1 and 3, so tables 2 and 4 are placed beside tables 1 and 3
        // instead of below them.
        d.controls.push_back(Group(kRows[row], row % 2 == 1));  // two tables a row
        for (size_t column = 0; column < 5; ++column) {
            d.controls.push_back(Label(kColumns[column]));
            d.controls.push_back(Field(IDC_PARTITION_ROWS[row][column]));
        }
    }
    d.controls.push_back(Ok());
    return d;
}

// "Type:" and "Status:" occur three times, first for the drive itself and then once under each
// component group. Only the group heading tells the user which is meant, so a field moved across a
// Group changes its meaning on screen although its id stays the same.
DialogResource LogDriveInfo() {
    return {IDD_LOG_DRIVE_INFO,
            "Log. Drive Info",
            {Label("Drive No.:"),
             Field(IDC_LOG_NUMBER),
             Label("Drive Name:"),
             Field(IDC_LOG_NAME),
             Label("Type:"),
             Field(IDC_LOG_TYPE),
             Label("Status:"),
             Field(IDC_LOG_STATUS),
             Label("Capacity:"),
             Field(IDC_LOG_CAPACITY),
             Label("Attributes:"),
             Field(IDC_LOG_ATTRIBUTES),
             Label("Last Status:"),
             Field(IDC_LOG_LAST_STATUS),
             Group("RAID1 Component"),
             Label("Type:"),
             Field(IDC_LOG_RAID1_TYPE),
             Label("Status:"),
             Field(IDC_LOG_RAID1_STATUS),
             Group("RAID4/5 Component"),
             Label("Type:"),
             Field(IDC_LOG_ARRAY_TYPE),
             Label("Status:"),
             Field(IDC_LOG_ARRAY_STATUS),
             Ok()}};
}

DialogResource ArrayDriveInfo() {
    return {IDD_ARRAY_DRIVE_INFO,
            "RAID4/5/10 Drive Info",
            {Label("Drive No.:"), Field(IDC_ARRAY_NUMBER), Label("Drive Name:"), Field(IDC_ARRAY_NAME), Label("Type:"),
             Field(IDC_ARRAY_TYPE), Label("Status:"), Field(IDC_ARRAY_STATUS), Label("Capacity:"),
             Field(IDC_ARRAY_CAPACITY), Label("Attributes:"), Field(IDC_ARRAY_ATTRIBUTES), Label("Striping Size:"),
             Field(IDC_ARRAY_STRIPE), Label("Pool Hot Fix:"), Field(IDC_ARRAY_POOL), Ok()}};
}

// Unlike the logical drive dialog it has no group for a RAID1 component, since the drive shown is
// itself the RAID1 drive; the group at the end describes the array it may belong to.
DialogResource Raid1DriveInfo() {
    return {IDD_RAID1_DRIVE_INFO,
            "RAID1 Drive Info",
            {Label("Drive No.:"),
             Field(IDC_RAID1_NUMBER),
             Label("Drive Name:"),
             Field(IDC_RAID1_NAME),
             Label("Type:"),
             Field(IDC_RAID1_TYPE),
             Label("Status:"),
             Field(IDC_RAID1_STATUS),
             Label("Capacity:"),
             Field(IDC_RAID1_CAPACITY),
             Label("Attributes:"),
             Field(IDC_RAID1_ATTRIBUTES),
             Label("Invalid/Miss.:"),
             Field(IDC_RAID1_INVALID_MISSING),
             Label("Pool Hot Fix:"),
             Field(IDC_RAID1_POOL),
             Group("RAID4/5 Component"),
             Label("Type:"),
             Field(IDC_RAID1_ARRAY_TYPE),
             Label("Status:"),
             Field(IDC_RAID1_ARRAY_STATUS),
             Ok()}};
}

}  // namespace

// The order of the top-level entries is a contract: kHostDriveSubmenu, kArrayDriveSubmenu and
// kLogDriveSubmenu are positions in this list, and the view picks a node's context menu by them.
// Inserting an entry before "&Log. Drive" means changing those constants too.
std::vector<MenuItemResource> LogConfigurationPopup() {
    // ID_ADD_RAID1_COMPONENT is on both the Array Drive and the Log. Drive submenu, so its handler
    // cannot tell from the id which kind of drive is meant. Access keys, the letters after "&",
    // are unique within a submenu; a new entry needs a free letter.
    return {
        MenuPopup("&Host Drive",
                  {MenuCommand(ID_HOST_DRIVE_NAME, "&Drive Name"), MenuCommand(ID_HOST_DRIVE_PROPERTIES, "&Properties"),
                   MenuSeparator(), MenuCommand(ID_HOST_DRIVE_CREATE, "&Create New"),
                   MenuCommand(ID_HOST_DRIVE_REMOVE, "&Remove")}),
        MenuPopup("&Array Drive",
                  {MenuCommand(ID_ARRAY_DRIVE_NAME, "&Drive Name"), MenuSeparator(),
                   MenuCommand(ID_ARRAY_PARITY_VERIFY, "Parity &Verify"), MenuCommand(ID_ARRAY_EXPAND, "&Expand Array"),
                   MenuCommand(ID_ARRAY_PROGRESS, "&Progress Information"), MenuSeparator(),
                   MenuCommand(ID_ADD_HOT_FIX, "&Add Hot Fix"), MenuCommand(ID_REMOVE_HOT_FIX, "Re&move Hot Fix"),
                   MenuCommand(ID_HOT_FIX_POOL_ACCESS, "&Hot Fix Pool Access"), MenuSeparator(),
                   MenuCommand(ID_ADD_RAID1_COMPONENT, "Add RAID1 &Component"),
                   MenuCommand(ID_REMOVE_RAID1_COMPONENT, "Rem&ove RAID1 Component"), MenuSeparator(),
                   MenuCommand(ID_HOT_PLUG_ADD_RAID1_COMPONENT, "Ho&t Plug: Add RAID1 Component")}),
        MenuPopup("&Log. Drive", {MenuCommand(ID_LOG_DRIVE_NAME, "&Drive Name"), MenuSeparator(),
                                  MenuCommand(ID_ADD_RAID1_COMPONENT, "&Add RAID1 Component"),
                                  MenuCommand(ID_REPLACE_DRIVE, "&Replace Drive"), MenuSeparator(),
                                  MenuCommand(ID_HOT_PLUG_REPLACE_DRIVE, "&Hot Plug: Replace Drive")}),
        MenuSeparator(), MenuCommand(ID_CONFIGURATION_LOG_REFRESH, "&Refresh")};
}

void RegisterLogResources() {
    static bool done = false;
    if (done) return;
    done = true;
    // Built on the first call only. Static storage keeps the table alive after the function
    // returns, whether or not the registry copies it.
    static const DialogResource dialogs[] = {HostDriveInfo(), LogDriveInfo(), ArrayDriveInfo(), Raid1DriveInfo()};
    resources::RegisterStrings(kStrings);
    resources::RegisterDialogs(dialogs);
    // RAID-1 components and replace drive
    RegisterRaid1Dialogs();
    RegisterExpandDriveResources();  // expand array
}

}  // namespace guiconsole
