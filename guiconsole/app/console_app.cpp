#include "guiconsole/app/console_app.h"

#include "guiconsole/app/about_dlg.h"
#include "guiconsole/app/child_frame.h"
#include "guiconsole/app/console_command_line_info.h"
#include "guiconsole/app/console_resources.h"
#include "guiconsole/app/main_frame.h"
#include "guiconsole/events/event_doc.h"
#include "guiconsole/events/event_view.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_view.h"
#include "guiconsole/physical/phys_doc.h"
#include "guiconsole/physical/phys_view.h"
#include "guiconsole/selection/contr_doc.h"
#include "guiconsole/selection/contr_view.h"
#include "guiconsole/shared/access_control_dlg.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_view.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/message_box.h"
#include "platform/gui/resources.h"

namespace guiconsole {
namespace {

template <typename Doc, typename View>
CDocTemplate* MakeTemplate(UINT id) {
    return new CDocTemplate(
        id, [] { return std::make_unique<Doc>(); }, [] { return std::make_unique<CChildFrame>(); },
        [] { return std::make_unique<View>(); });
}

// Start-up's login: the Access Control dialog with the user name of the last run.
std::optional<Credentials> AskLogin(const std::string& userName) {
    CAccessControlDlg dialog;
    dialog.UserName = userName;
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return Credentials{dialog.UserName, dialog.Password};
}

}  // namespace

CConsoleApp::CConsoleApp() {
    // Started without a particular state, the main window keeps the one of its placement.
    m_nCmdShow = SW_SHOW;
    MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    AccessControl = AskLogin;
}

BOOL CConsoleApp::InitInstance() {
    RegisterConsoleResources();
    // Sockets and OLE need no start-up here.
    if (!AfxSocketInit()) {
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED);
        return FALSE;
    }
    if (!AfxOleInit()) {
        AfxMessageBox(IDS_OLE_INIT_FAILED);
        return FALSE;
    }
    AfxEnableControlContainer();
    // The profile lies in the machine directory, which stands for the Windows directory.
    SetProfileName(LoadStringResource(AFX_IDS_APP_TITLE) + ".INI");
    // A profile that cannot be rewritten would lose every setting of this run without a word.
    if (const std::string why = Profile().SaveProblem(); !why.empty())
        AfxMessageBox(why + ";\nthe settings of this run are not saved.", MB_OK | MB_ICONEXCLAMATION);
    LoadStdProfileSettings(0);
    // The five templates, in this order.
    ContrTemplate = MakeTemplate<CContrDoc, CContrView>(IDR_CONTRTYPE);
    PhysTemplate = MakeTemplate<CPhysDoc, CPhysView>(IDR_PHYSTYPE);
    LogTemplate = MakeTemplate<CLogDoc, CLogView>(IDR_LOGTYPE);
    StatTemplate = MakeTemplate<CStatDoc, CStatView>(IDR_STATTYPE);
    EventTemplate = MakeTemplate<CEventDoc, CEventView>(IDR_EVENTTYPE);
    for (CDocTemplate* t : {ContrTemplate, PhysTemplate, LogTemplate, StatTemplate, EventTemplate}) AddDocTemplate(t);
    auto* frame = new CMainFrame();
    if (!frame->LoadFrame(IDR_MAINFRAME)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    frame->SetIcon(IDB_PROGRAM_ICON);
    // Shell registration opens nothing; the command line sets the switches only.
    EnableShellOpen();
    RegisterShellFileTypes(TRUE);
    CConsoleCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    AdminSwitch = commandLine.admin;
    AdvancedSwitch = commandLine.advanced;
    DebugSwitch = commandLine.debug;
    LockSwitch = commandLine.lock;
    commandLine.m_nShellCommand = CCommandLineInfo::FileNothing;
    if (!ProcessShellCommand(commandLine)) return FALSE;
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    SelectedController = nullptr;
    SelectedHost = nullptr;
    SelectedTransport = nullptr;
    if (!AppSession.Open(1) /* with the sockets transport */) {
        AfxMessageBox(IDS_REQUIRES_WINDOWS);
        return FALSE;
    }
    {
        CWaitCursor wait;
        if (!AppSession.ListTransports()) return FALSE;
    }
    // The connection of the last run, then its windows.
    {
        CWaitCursor wait;
        Reconnect(AppSession, ReconnectRequestFrom(commandLine, Profile()), AccessControl);
    }
    frame->ReopenWindows();
    frame->UpdateToolBar();
    return TRUE;
}

int CConsoleApp::ExitInstance() {
    WriteConnection(Profile());
    return CWinApp::ExitInstance();
}

void CConsoleApp::OnAppAbout() {
    CAboutDlg about;
    about.DoModal();
}

void CConsoleApp::RebuildSelectionWindows() {
    if (!ContrTemplate) return;
    for (CDocument* d : ContrTemplate->Documents()) {
        if (auto* selection = dynamic_cast<CContrDoc*>(d)) {
            selection->BuildMap();
            selection->UpdateAllViews(nullptr);
        }
    }
}

}  // namespace guiconsole
