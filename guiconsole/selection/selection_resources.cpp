/*
 * Describes two dialogs as data, each with a template id, a title and an ordered list of controls,
 * and registers them in one call. The control ids are those the dialog code binds to, so an id has
 * to agree in both places.
 */
#include "guiconsole/selection/selection_resources.h"

#include "guiconsole/selection/sockets_dlg.h"
#include "guiconsole/shared/access_control_dlg.h"
#include "platform/gui/resources.h"

namespace guiconsole {

void RegisterSelectionResources() {
    // Static, so the table is built once and stays in place after the function returns. Labels
    // share id 0 and cannot be addressed singly.
    static const DialogResource dialogs[] = {
        {IDD_SOCKETS,
         "Sockets",
         {{ControlKind::Label, 0, "Name or IP Address:"},
          {ControlKind::Edit, IDC_SOCKETS_ADDRESS},
          {ControlKind::Radio, IDC_SOCKETS_TCPIP, "TCP/IP", true},
          {ControlKind::Radio, IDC_SOCKETS_SPXIPX, "SPX/IPX"},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
        {IDD_ACCESS_CONTROL,
         "Access Control",
         {{ControlKind::Label, 0, "Name:"},
          {ControlKind::Edit, IDC_ACCESS_NAME},
          {ControlKind::Label, 0, "Password:"},
          {ControlKind::Edit, IDC_ACCESS_PASSWORD},
          {ControlKind::Label, 0, "Protocol:"},
          {ControlKind::ReadOnlyEdit, IDC_ACCESS_PROTOCOL},
          {ControlKind::Label, 0, "Machine:"},
          {ControlKind::ReadOnlyEdit, IDC_ACCESS_MACHINE},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
    };
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
