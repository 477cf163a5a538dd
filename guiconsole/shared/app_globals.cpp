/*
 * Holds the session and the selection that points into it; a reset clears the selection before its
 * objects go.
 */
#include "guiconsole/shared/app_globals.h"

#include <optional>

#include "guiconsole/shared/config_rescan.h"

namespace guiconsole {

namespace {
std::optional<model::CSession> g_session{std::in_place};
}

model::CSession& AppSession = *g_session;

void ResetAppSession() {
    ClearSelection();
    g_session.reset();
    // Built in the same optional's storage, so the AppSession reference stays valid.
    g_session.emplace();
}

void ClearSelection() {
    // Also drops the remembered lost host, another pointer into the session.
    ForgetAccessLoss();
    SelectedController = nullptr;
    SelectedHost = nullptr;
    SelectedTransport = nullptr;
}
model::CTransport* SelectedTransport = nullptr;
model::CHost* SelectedHost = nullptr;
model::CController* SelectedController = nullptr;

int AdminSwitch = 0;
int AdvancedSwitch = 0;
int DebugSwitch = 0;
int LockSwitch = 0;

}  // namespace guiconsole
