#pragma once
// CWinApp: the application object. It owns the document templates, the profile file and the
// main window; AfxWinMain runs InitInstance, the message loop and ExitInstance.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/cmd_target.h"
#include "platform/gui/profile_file.h"

class CCommandLineInfo;
class CDocTemplate;
class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();
    // The message loop; returns when the main window is gone.
    virtual int Run();

    void AddDocTemplate(CDocTemplate* docTemplate);  // takes ownership
    const std::vector<std::unique_ptr<CDocTemplate>>& Templates() const { return templates_; }
    void CloseAllDocuments(bool endSession);

    // A name without a directory lies in the machine directory (the Windows directory).
    void SetProfileName(std::string_view name);
    const std::string& ProfileName() const { return profileName_; }
    ProfileFile& Profile();
    std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def = {});
    int GetProfileInt(std::string_view section, std::string_view key, int def);
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);
    void LoadStdProfileSettings(UINT mruCount) { (void)mruCount; }

    void SetArguments(std::vector<std::string> args) { args_ = std::move(args); }
    const std::vector<std::string>& Arguments() const { return args_; }
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    void EnableShellOpen() {}
    void RegisterShellFileTypes(BOOL compat = FALSE) { (void)compat; }

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // The framework's default handlers of "new" and "open".
    void OnFileNew();
    void OnFileOpen();

    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = 1;
    int exitCode_ = 0;

private:
    std::vector<std::unique_ptr<CDocTemplate>> templates_;
    std::string profileName_;
    std::unique_ptr<ProfileFile> profile_;
    std::vector<std::string> args_;
    int waitDepth_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Creates the Qt application, then runs the one CWinApp of the program.
int AfxWinMain(int argc, char** argv);

// Sockets and OLE need no start-up here; they always succeed.
bool AfxSocketInit();
bool AfxOleInit();
void AfxEnableControlContainer();

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
    virtual ~CCommandLineInfo() = default;
    // One parameter; a flag has lost its leading "/" or "-".
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    int m_nShellCommand = FileNew;
    std::string m_strFileName;
};
