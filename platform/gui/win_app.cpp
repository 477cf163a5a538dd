/*
 * Holds the application object and drives the program from start to exit. Constructing a CWinApp
 * registers it globally, so it must exist before AfxWinMain, which checks the display, creates the
 * Qt application, runs the object's start, loop and exit steps and then tears down documents and
 * main window. The same object reads and writes settings through one profile file and counts
 * nested wait cursors.
 */
#include "platform/gui/win_app.h"

#include <QApplication>
#include <QCursor>
#include <cstdio>
#include <string>

#include "platform/gui/display_check.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/key_state.h"
#include "platform/machine/machine_root.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

bool AfxSocketInit() { return true; }
bool AfxOleInit() { return true; }
void AfxEnableControlContainer() {}

CWinApp::CWinApp(const char* appName) {
    (void)appName;
    g_app = this;
    MapCommand(ID_APP_EXIT, [this] {
        // Exit goes through the main window's OnClose, so the window's own handling of closing
        // applies here too.
        if (m_pMainWnd) m_pMainWnd->OnClose();
    });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
}

CWinApp::~CWinApp() {
    if (profile_) (void)profile_->Commit();
    // The templates go while g_app still points here, so AfxGetApp still works for code that runs
    // during their destruction.
    templates_.clear();
    if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() { return exitCode_; }

int CWinApp::Run() {
    if (!QApplication::instance()) return -1;
    // Without a main window there is nothing to wait for, so the loop is not entered.
    if (!m_pMainWnd || !m_pMainWnd->IsWindow()) return exitCode_;
    return QApplication::exec();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) { templates_.emplace_back(docTemplate); }

void CWinApp::CloseAllDocuments(bool endSession) {
    for (auto& t : templates_) t->CloseAllDocuments(endSession);
}

void CWinApp::SetProfileName(std::string_view name) {
    profileName_ = std::string(name);
    std::filesystem::path path(profileName_);
    // A bare name such as "raidsuite.INI" has no parent path and is placed in the machine
    // directory; a name with a directory is used as given.
    if (!path.has_parent_path()) path = platform::machine::MachinePath(profileName_);
    // Writes are batched, so the old profile's pending ones are committed before the object is
    // replaced.
    if (profile_) (void)profile_->Commit();
    profile_ = std::make_unique<ProfileFile>(path);
    // The program's saves are several keys each: they reach the file together, at the next
    // read or at the program's end, so that a kill never leaves half a save.
    profile_->BatchWrites(true);
}

ProfileFile& CWinApp::Profile() {
    // The default name applies only if no profile was chosen before the first access.
    if (!profile_) SetProfileName("raidsuite.INI");
    return *profile_;
}

std::string CWinApp::GetProfileString(std::string_view section, std::string_view key, std::string_view def) {
    return Profile().GetString(section, key, def);
}

int CWinApp::GetProfileInt(std::string_view section, std::string_view key, int def) {
    return Profile().GetInt(section, key, def);
}

bool CWinApp::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    return Profile().Write(section, key, value);
}

bool CWinApp::WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return Profile().WriteInt(section, key, value);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    // Argument 0 is the program's name. Of the rest, "-x" and "/x" both arrive as "x" with the
    // flag set, which means a path starting with "/" counts as a flag.
    for (size_t i = 1; i < args_.size(); ++i) {
        const std::string& arg = args_[i];
        const bool flag = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
        const std::string param = flag ? arg.substr(1) : arg;
        info.ParseParam(param.c_str(), flag, i + 1 == args_.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew: OnFileNew(); return TRUE;
        case CCommandLineInfo::FileOpen:
            // No document of this framework opens by name from the command line.
            return TRUE;
        default: return TRUE;
    }
}

void CWinApp::OnFileNew() {
    if (!templates_.empty()) templates_.front()->OpenDocumentFile(nullptr, true);
}

void CWinApp::OnFileOpen() {}

void CWinApp::BeginWaitCursor() {
    // Only the outermost call sets the cursor. With two nested waits the depth goes 1, 2, 1, 0,
    // and the cursor is restored at 0 alone.
    if (waitDepth_++ == 0 && QApplication::instance()) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CWinApp::EndWaitCursor() {
    // An end without a beginning is ignored, so the depth cannot wrap below zero.
    if (waitDepth_ == 0) return;
    if (--waitDepth_ == 0 && QApplication::instance()) QApplication::restoreOverrideCursor();
}

void CWinApp::RestoreWaitCursor() {
    if (waitDepth_ > 0 && QApplication::instance()) QApplication::changeOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::CWaitCursor() {
    if (g_app) g_app->BeginWaitCursor();
}
CWaitCursor::~CWaitCursor() {
    if (g_app) g_app->EndWaitCursor();
}
void CWaitCursor::Restore() {
    if (g_app) g_app->RestoreWaitCursor();
}

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL last) {
    (void)last;
    // Flags are ignored here, and only the first plain parameter becomes the file name; later ones
    // change nothing.
    if (flag || !param) return;
    if (m_strFileName.empty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    // The display is tested first because Qt ends the process itself when it cannot connect,
    // leaving no chance to return an error.
    platform::gui::DisplayCheck display;
    if (const std::string& problem = display.Problem(); !problem.empty()) {
        const std::string program = argc > 0 ? argv[0] : "program";
        // For "/usr/bin/tool" this prints "tool". Without a slash the search gives npos, and
        // adding 1 wraps to 0, which keeps the whole name.
        std::fprintf(stderr, "%s: %s\n", program.substr(program.find_last_of('/') + 1).c_str(), problem.c_str());
        return 1;
    }
    QApplication qt(argc, argv);
    display.Close();  // Qt holds its own connection now
    // The closing of the last visible window must not end the loop by itself; it runs until
    // something asks Qt to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallKeyStateTracking();
    std::vector<std::string> args;
    // The arguments are copied after QApplication has removed the options it recognises for
    // itself.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    app->SetArguments(std::move(args));
    int code = 0;
    if (app->InitInstance()) {
        code = app->Run();
        app->exitCode_ = code;
    }
    // ExitInstance runs even when InitInstance failed, and its result is the program's exit code.
    // By default that is the loop's code, stored just above.
    code = app->ExitInstance();
    app->CloseAllDocuments(true);
    if (CWnd* main = app->m_pMainWnd) {
        // The pointer is cleared first, so AfxGetMainWnd no longer returns the window while it is
        // being destroyed. The window is deleted here, so its PostNcDestroy must not delete it as
        // CView's does.
        app->m_pMainWnd = nullptr;
        if (main->IsWindow()) main->DestroyWindow();
        delete main;
    }
    (void)app->Profile().Commit();
    return code;
}
