#include "guiconsole/selection/selection_resources.h"

#include "guiconsole/events/event_ids.h"
#include "guiconsole/shared/access_control_dlg.h"
#include "guiconsole/selection/sockets_dlg.h"
#include "platform/gui/resources.h"

namespace guiconsole {

void RegisterSelectionResources() {
    static const StringResource strings[] = {{IDS_EVENT_LOG_FILE, "tezevt.tmp"}};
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
        {IDD_EVENT_FORM,
         "",
         {{ControlKind::ListReport, IDC_EVENT_LIST},
          {ControlKind::Button, IDC_EVENT_LOAD, "&Load"},
          {ControlKind::Button, IDC_EVENT_SAVE_AS, "Save &As"},
          {ControlKind::Button, IDC_EVENT_CLEAR_LOG, "&Clear Log"},
          {ControlKind::Button, IDC_EVENT_SETTINGS, "&Settings"},
          {ControlKind::Button, IDC_EVENT_CLEAR_EVENTS, "Clear &Events"}}},
        {IDD_EVENT_SETTINGS,
         "Event Settings",
         {{ControlKind::Check, IDC_EVENT_AUTO_LOG_SAVE, "&Auto Log Save"},
          {ControlKind::Label, 0, "Polling &Interval (s):"},
          {ControlKind::Edit, IDC_EVENT_POLL_INTERVAL},
          {ControlKind::Button, IDOK, "OK"},
          {ControlKind::Button, IDCANCEL, "Cancel"}}},
    };
    resources::RegisterStrings(strings);
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
