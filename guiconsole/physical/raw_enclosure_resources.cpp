/*
 * Describes the dialogs for raw commands and for enclosures as lists of controls and registers
 * them in one go. Most are a single braced list; the Execute Command dialog is put together in a
 * vector, because its command byte groups come from a loop. List and CommandBytes supply the parts
 * that would otherwise be repeated, and SlotsDialog serves two dialogs. Control ids come from the
 * headers of the dialog classes, which must use the same ids to reach their controls.
 */
#include "guiconsole/physical/raw_enclosure_resources.h"

#include "guiconsole/physical/enclosure_list_dlgs.h"
#include "guiconsole/physical/enclosure_slot_dlgs.h"
#include "guiconsole/physical/enclosure_status_dlg.h"
#include "guiconsole/physical/exec_cmd_dlg.h"
#include "guiconsole/shared/dialog_controls.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

// Sets the list size by member name after the kind and id, so that a sized list box can be written
// as one call inside a braced control list.
ControlResource List(UINT id, int columns, int lines) {
    ControlResource c{ControlKind::ListBox, id};
    c.columns = columns;
    c.lines = lines;
    return c;
}

// Builds one group of four command bytes, each a label and an edit field. With first = 4 it gives
// "cmd[4]:" to "cmd[7]:" with kExecCommandIds[4] to [7]. There are twelve labels, so first must
// not exceed 8.
std::vector<ControlResource> CommandBytes(size_t first, bool beside) {
    static const char* const labels[] = {"cmd[0]:", "cmd[1]:", "cmd[2]:", "cmd[3]:", "cmd[4]:",  "cmd[5]:",
                                         "cmd[6]:", "cmd[7]:", "cmd[8]:", "cmd[9]:", "cmd[10]:", "cmd[11]:"};
    // Only the group starting at byte 0 carries the caption; the later ones get an empty one and
    // so read as its continuation.
    std::vector<ControlResource> out{Group(first == 0 ? "Command" : "", beside)};
    for (size_t i = first; i < first + 4; ++i) {
        out.push_back(Label(labels[i]));
        out.push_back(Edit(kExecCommandIds[i]));
    }
    return out;
}

DialogResource ExecCmdDialog() {
    // The true on a radio marks the first of a set of alternatives. Four sets start this way: the
    // target, Read or Write, IN or OUT, and the command length. Without the flag on "Read", for
    // example, the transfer direction would not be set apart from the target choice.
    std::vector<ControlResource> c = {Group("Target"),
                                      Radio(IDC_EXEC_HOST_DRIVE, "Host Drive", true),
                                      Radio(IDC_EXEC_SCSI, "SCSI Dev."),
                                      Group("Host Drive", true),
                                      Label("Drive No.:"),
                                      Edit(IDC_EXEC_DRIVE_NO),
                                      Radio(IDC_EXEC_READ, "Read", true),
                                      Radio(IDC_EXEC_WRITE, "Write"),
                                      Label("Block No.:"),
                                      Edit(IDC_EXEC_BLOCK_NO),
                                      Label("Block Cnt.:"),
                                      Edit(IDC_EXEC_BLOCK_COUNT),
                                      Group("SCSI Dev.", true),
                                      Radio(IDC_EXEC_IN, "IN", true),
                                      Radio(IDC_EXEC_OUT, "OUT"),
                                      Label("Data Len.:"),
                                      Edit(IDC_EXEC_DATA_LENGTH),
                                      Label("Bus:"),
                                      Edit(IDC_EXEC_BUS),
                                      Label("ID:"),
                                      Edit(IDC_EXEC_ID),
                                      Label("LUN:"),
                                      Edit(IDC_EXEC_LUN),
                                      Group("Command Length", true),
                                      Radio(IDC_EXEC_LENGTH_6, "6", true),
                                      Radio(IDC_EXEC_LENGTH_10, "10"),
                                      Radio(IDC_EXEC_LENGTH_12, "12")};
    // Appends bytes 0 to 3, 4 to 7 and 8 to 11, the last two groups placed beside the one before.
    // Each pass adds nine controls, a group and four label and edit pairs, so 27 in all.
    for (size_t first : {0u, 4u, 8u}) {
        auto part = CommandBytes(first, first != 0);
        c.insert(c.end(), part.begin(), part.end());
    }
    // Kept apart from the first list because these controls must follow the command bytes. The
    // data list shows 12 lines and the sense list 2, both 72 columns wide.
    const ControlResource tail[] = {Group("Data buffer (hex.)"),
                                    List(IDC_EXEC_DATA_LIST, 72, 12),
                                    Edit(IDC_EXEC_DATA_EDIT),
                                    Button(IDC_EXEC_READ_FILE, "Read from file"),
                                    Button(IDC_EXEC_WRITE_FILE, "Write to file"),
                                    Group("Sense buffer (hex.)", true),
                                    List(IDC_EXEC_SENSE_LIST, 72, 2),
                                    Label("Status:"),
                                    {ControlKind::ReadOnlyEdit, IDC_EXEC_STATUS},
                                    Label("Info:"),
                                    {ControlKind::ReadOnlyEdit, IDC_EXEC_INFO},
                                    Button(IDC_EXEC_EXECUTE, "Execute"),
                                    Button(IDCANCEL, "Cancel")};
    c.insert(c.end(), std::begin(tail), std::end(tail));
    return {IDD_EXEC_CMD, "Execute Command", c};
}

// Alarm and door lock are combos and can be changed, while the temperature is a read-only edit
// field. The fan group passes true to stand beside the power supplies; the sensors start a new
// row.
DialogResource EnclosureStatusDialog() {
    return {IDD_ENCLOSURE_STATUS,
            "Enclosure Status",
            {Label("Audible Alarm:"),
             {ControlKind::Combo, IDC_ENCLOSURE_ALARM},
             Label("Door Lock:"),
             {ControlKind::Combo, IDC_ENCLOSURE_DOOR},
             Label("Enclosure Temperature:"),
             {ControlKind::ReadOnlyEdit, IDC_ENCLOSURE_TEMPERATURE},
             Group("Power Supplies"),
             List(IDC_ENCLOSURE_POWER, 36, 5),
             Group("Fans", true),
             List(IDC_ENCLOSURE_FANS, 24, 5),
             Group("Temperature Sensors"),
             List(IDC_ENCLOSURE_SENSORS, 40, 4),
             Ok(),
             Cancel()}};
}

// Unlike the two hot plug dialogs, the two slot dialogs have separate ids for the list and the
// button, so the caller passes all three. "Save" only changes the caption of the Ok button.
DialogResource SlotsDialog(UINT id, UINT list, UINT configure) {
    return {id, "Configure Slots", {List(list, 70, 10), Button(configure, "Configure"), Ok("Save"), Cancel()}};
}

// Written as a bare kind and id because List can only make a plain list box, not a ListIcon
// control.
DialogResource SelectDiskDialog() {
    return {IDD_SELECT_DISK, "Select Disk", {{ControlKind::ListIcon, IDC_SELECT_DISK_LIST}, Ok(), Cancel()}};
}

// There is no Ok button: Configure and Edit have ids of their own, and Cancel is the standard way
// out.
DialogResource EnclosuresDialog() {
    return {IDD_ENCLOSURES,
            "Configure Enclosures",
            {List(IDC_ENCLOSURES_LIST, 72, 8), Button(IDC_ENCLOSURES_CONFIGURE, "Configure"),
             Button(IDC_ENCLOSURES_EDIT, "Edit"), Cancel()}};
}

DialogResource EnclosureNameDialog() {
    return {IDD_ENCLOSURE_NAME,
            "Enclosure Name",
            {Label("Name:"), Edit(IDC_ENCLOSURE_NAME), Label("Vendor:"), Edit(IDC_ENCLOSURE_VENDOR), Ok(), Cancel()}};
}

}  // namespace

// Called by RegisterPhysResources, but with a guard of its own, so a direct call before or after
// that one registers nothing twice.
void RegisterRawEnclosureResources() {
    static bool done = false;
    if (done) return;
    done = true;
    // Static, so the descriptions outlive this call. The two SlotsDialog entries differ only in
    // their ids.
    static const DialogResource dialogs[] = {
        ExecCmdDialog(),
        EnclosureStatusDialog(),
        SlotsDialog(IDD_SEP_SLOTS, IDC_SEP_SLOT_LIST, IDC_SEP_CONFIGURE),
        SelectDiskDialog(),
        EnclosuresDialog(),
        EnclosureNameDialog(),
        SlotsDialog(IDD_ENCLOSURE_SLOTS, IDC_ENCLOSURE_SLOT_LIST, IDC_ENCLOSURE_SLOT_CONFIGURE)};
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
