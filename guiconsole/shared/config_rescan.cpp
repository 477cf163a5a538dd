#include "guiconsole/shared/config_rescan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "guiconsole/shared/access_control_dlg.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/console_windows.h"
#include "guiconsole/shared/library_error.h"
#include "model/access_lost.h"
#include "model/fixed_text.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

std::vector<ConfigurationDocument*>& OpenDocuments() {
    static std::vector<ConfigurationDocument*> documents;
    return documents;
}

}  // namespace

ConfigurationDocument::ConfigurationDocument() { OpenDocuments().push_back(this); }
ConfigurationDocument::~ConfigurationDocument() { std::erase(OpenDocuments(), this); }

namespace {

// A loss of access already reported, and no rescan since that succeeded: the next refreshes
// try again without a box each, and do not ask for a login again.
bool lossReported = false;
// A request found access lost and no rescan since succeeded: the next request opens it anew.
bool reopenPending = false;
uint32_t generation = 0;
// The login was asked for since the loss: asked once; View > Select Controller asks again.
bool loginAsked = false;
// The place of the selected controller whose access could not be opened anew: its object is
// gone with the host's controllers, the windows still show it, and the next refresh tries again.
model::CHost* lostHost = nullptr;
size_t lostIndex = 0;
ctrlaccess::ResultCode lostStatus = 0;

// The selection window draws the controllers of the selected host: rebuilt after they were.
void RebuildSelectionWindows() {
    if (ConsoleWindows* windows = RunningConsoleWindows()) windows->RebuildSelectionWindows();
}

// A machine that needs a login: the credentials of the last login are tried again first. The
// user is asked only when the server answers and refuses them, once for each loss; a server
// that does not answer asks nothing, and the next request tries again.
bool LogInAgain(model::CHost& host, ctrlaccess::ResultCode& status) {
    const std::string user(model::FixedTextView(host.userName));
    const std::string password(model::FixedTextView(host.password));
    SelectedController = nullptr;
    {
        CWaitCursor wait;
        if (host.Login(user, password)) return true;
    }
    status = host.status;
    if (model::AccessLost(host.status) || loginAsked) return false;
    loginAsked = true;
    CAccessControlDlg dialog(AfxGetMainWnd());
    dialog.UserName = user;
    if (dialog.DoModal() != IDOK) return false;
    CWaitCursor wait;
    if (host.Login(dialog.UserName, dialog.Password)) return true;
    status = host.status;
    return false;
}

// The controller left and came back, or the server stopped and runs again: its old handle or
// session is dead. Access is opened anew (a remote machine logs in again) and the
// controller at `index` of the selected host is selected and read again. The host's
// controllers are rebuilt; `status` is the failure when there is one.
bool ReopenController(size_t index, ctrlaccess::ResultCode& status) {
    model::CHost* host = SelectedHost;
    if (!host) return false;
    bool reopened = false;
    if (host->info.loginRequired) {
        reopened = LogInAgain(*host, status);
    } else {
        SelectedController = nullptr;
        CWaitCursor wait;
        reopened = host->ConnectNoLogin();
    }
    lostHost = host;
    lostIndex = index;
    lostStatus = status;
    if (reopened && index < host->controllers.size()) {
        CWaitCursor wait;
        model::CController& c = host->controllers[index];
        if (c.Rescan()) SelectedController = &c;
        status = c.status;
    }
    if (SelectedController) ++generation;
    RebuildSelectionWindows();
    return SelectedController != nullptr;
}

// The selected controller could not be opened anew: the windows still show it.
bool StillLost() { return !SelectedController && SelectedHost && SelectedHost == lostHost; }

size_t IndexOfSelected() {
    size_t index = 0;
    while (index < SelectedHost->controllers.size() && &SelectedHost->controllers[index] != SelectedController) ++index;
    return index;
}

}  // namespace

void RebuildConfigurationDocuments() {
    // A rebuild may not open or close documents, but copy the list all the same.
    const std::vector<ConfigurationDocument*> documents = OpenDocuments();
    for (ConfigurationDocument* d : documents) d->BuildLayout();
}

bool RescanSelectedController(bool report) {
    const bool stillLost = StillLost();
    if (!SelectedController && !stillLost) {
        RebuildConfigurationDocuments();
        return true;
    }
    bool ok = false;
    ctrlaccess::ResultCode status = lostStatus;
    if (SelectedController) {
        ok = SelectedController->Rescan();
        status = SelectedController->status;
    }
    if (!ok && model::AccessLost(status) && SelectedHost) {
        ok = ReopenController(SelectedController ? IndexOfSelected() : lostIndex, status);
    }
    if (ok) {
        ForgetAccessLoss();
        RebuildConfigurationDocuments();
        return true;
    }
    // The windows keep what they show: a failed scan read nothing to show instead. Their
    // commands find their nodes stale until a rescan succeeds.
    if (model::AccessLost(status)) reopenPending = true;
    if (report) ReportLibraryErrorOnce(status);
    return false;
}

void ForgetAccessLoss() {
    lossReported = false;
    reopenPending = false;
    loginAsked = false;
    lostHost = nullptr;
}

model::CController* ControllerForRequest() {
    // An action that runs holds the controller's objects: it opens access anew itself.
    if ((reopenPending || StillLost()) && !BusyFlagScope::AnyActive()) RescanSelectedController(false);
    return SelectedController;
}

bool ReopenAfterLoss(ctrlaccess::ResultCode status) {
    reopenPending = true;
    const uint32_t before = generation;
    if (ControllerForRequest() && generation != before) return true;
    ReportLibraryErrorOnce(status);
    return false;
}

bool RequestOfSelectedController(const std::function<bool(model::CController&)>& request) {
    model::CController* c = ControllerForRequest();
    if (!c) return false;
    if (request(*c)) return true;
    if (!model::AccessLost(c->status)) {
        ReportLibraryError(c->status);
        return false;
    }
    if (!ReopenAfterLoss(c->status) || !SelectedController) return false;
    c = SelectedController;
    if (request(*c)) return true;
    ReportLibraryErrorOnce(c->status);
    return false;
}

namespace {

AccessCheck ConfirmAccess(bool report) {
    if (!reopenPending && !StillLost()) {
        if (!SelectedController) return AccessCheck::Unchanged;
        CWaitCursor wait;
        if (SelectedController->Refresh() || !model::AccessLost(SelectedController->status))
            return AccessCheck::Unchanged;
    }
    CWaitCursor wait;
    return RescanSelectedController(report) ? AccessCheck::Rebuilt : AccessCheck::Away;
}

}  // namespace

AccessCheck ConfirmSelectedControllerAccess() { return ConfirmAccess(true); }

AccessCheck ConfirmSelectedControllerAccessQuietly() { return ConfirmAccess(false); }

uint32_t AccessGeneration() { return generation; }

void ReportLibraryErrorOnce(ctrlaccess::ResultCode status) {
    if (!model::AccessLost(status)) {
        ReportLibraryError(status);
        return;
    }
    reopenPending = true;
    if (lossReported) return;
    lossReported = true;
    ReportLibraryError(status);
}

}  // namespace guiconsole
