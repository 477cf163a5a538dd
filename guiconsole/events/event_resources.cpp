/*
 * Registers the log's file name and the two dialog layouts under the ids by which the document and
 * the view refer to them, so it must run before the events window is created.
 */
#include "guiconsole/events/event_resources.h"

#include "guiconsole/events/event_ids.h"
#include "platform/gui/resources.h"

namespace guiconsole {

void RegisterEventResources() {
    // Static tables outlive this call, so they stay valid even if the registry keeps no copy.
    static const StringResource strings[] = {{IDS_EVENT_LOG_FILE, "tezevt.tmp"}};
    // The button ids must agree with those CEventView maps to commands, and the check and edit ids
    // with the settings dialog's data exchange.
    static const DialogResource dialogs[] = {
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
