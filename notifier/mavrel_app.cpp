#include "notifier/mavrel_app.h"

#include "notifier/mavrel_wnd.h"
#include "notifier/notifier_settings.h"

namespace notifier {

BOOL CMavrelApp::InitInstance() {
    RememberSettingsDirectory();  // before any file dialog can change the current directory
    auto* window = new CMavrelWnd();
    m_pMainWnd = window;
    if (!window->Create()) {
        m_pMainWnd = nullptr;
        delete window;
        if (exitCode_ == 0) exitCode_ = 1;
        return FALSE;
    }
    window->SetWindowText("Mavrel");
    window->ShowWindow(SW_SHOWMINIMIZED);
    return TRUE;
}

}  // namespace notifier
