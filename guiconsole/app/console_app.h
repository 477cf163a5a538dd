#pragma once
// CConsoleApp: brimlet+'s application object. InitInstance opens controller access,
// reconnects to the connection of the last run and reopens its windows; ExitInstance writes
// the connection back to the profile.

#include "guiconsole/app/reconnect.h"
#include "guiconsole/shared/console_windows.h"
#include "platform/gui/win_app.h"

class CDocTemplate;

namespace guiconsole {

class CConsoleApp : public CWinApp, public ConsoleWindows {
public:
    CConsoleApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnAppAbout();
    void RebuildSelectionWindows() override;

    CDocTemplate* ContrTemplate = nullptr;
    CDocTemplate* PhysTemplate = nullptr;
    CDocTemplate* LogTemplate = nullptr;
    CDocTemplate* StatTemplate = nullptr;
    CDocTemplate* EventTemplate = nullptr;

    // The Access Control dialog of a machine that needs a login (set by the selection window).
    LoginPrompt AccessControl;
};

}  // namespace guiconsole
