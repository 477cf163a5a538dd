#pragma once
// The process-wide objects of brimlet+: the controller session, the current selection and the
// switches of the command line. The selection points into AppSession's lists; whoever changes
// it keeps it consistent (a controller of the selected host, a host of the selected transport).

#include "model/controller/controller.h"
#include "model/host.h"
#include "model/session.h"
#include "model/transport.h"

namespace guiconsole {

// The session lives in static storage but ends when the program does: ResetAppSession at the
// end of main closes controller access while the stand-ins below it still exist.
extern model::CSession& AppSession;
void ResetAppSession();
extern model::CTransport* SelectedTransport;
extern model::CHost* SelectedHost;
extern model::CController* SelectedController;
void ClearSelection();

// Written once during start-up.
extern int AdminSwitch;
extern int AdvancedSwitch;
extern int DebugSwitch;
extern int LockSwitch;

}  // namespace guiconsole
