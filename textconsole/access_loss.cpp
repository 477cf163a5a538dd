/*
 * Keeps one note that access is gone and one callback that can open it anew. A failed request goes
 * through CallAgainAfterLoss, which shows the error, calls RegainAccess and repeats the request;
 * RegainAccess clears the note once the callback succeeds. The state is plain globals without a
 * lock, so callers must stay on one thread.
 */
#include "textconsole/access_loss.h"

#include <utility>

#include "model/access_lost.h"
#include "textconsole/library_error.h"

namespace textconsole {
namespace {

bool lossNoted = false;
AccessReopener reopener;
bool reopening = false;

}  // namespace

const char* const kControllerNotReopenedText = "Error: The controller could not be opened again !";
const char* const kMachineNotReconnectedText = "Error: The connection to the machine could not be made again !";
const char* const kBackToControllerListText = "\nBack to the controller list.";

bool AccessGone(ctrlaccess::ResultCode rc) {
    return model::AccessLost(rc) || rc == ctrlaccess::RC_TRANSPORT_BAD_HANDLE;
}

std::string AccessLossText(ctrlaccess::ResultCode rc) {
    if (ctrlaccess::ResultLayer(rc) == ctrlaccess::LAYER_NETWORK)
        return "Error: The connection to the machine was lost !\nIt will be made again.";
    return "Error: The controller does not answer !\nIt will be opened again.";
}

bool AccessLossNoted() { return lossNoted; }
void NoteAccessLoss() { lossNoted = true; }
void ForgetAccessLoss() { lossNoted = false; }

// Scopes must end in the reverse order of their start, or an older reopener would come back over a
// newer one.
AccessReopenerScope::AccessReopenerScope(AccessReopener reopen) : previous_(std::move(reopener)) {
    reopener = std::move(reopen);
}

AccessReopenerScope::~AccessReopenerScope() { reopener = std::move(previous_); }

bool RegainAccess() {
    if (!lossNoted) return true;
    // The reopening flag stops a menu used inside the callback from starting the callback again.
    if (!reopener || reopening) return false;
    reopening = true;
    const bool ok = reopener();
    reopening = false;
    if (ok) lossNoted = false;
    return ok;
}

bool CallAgainAfterLoss(const std::function<bool()>& call, const std::function<ctrlaccess::ResultCode()>& status) {
    if (call()) return true;
    const ctrlaccess::ResultCode rc = status();
    if (!AccessGone(rc) || !reopener) return false;
    ShowLibraryError(rc);  // the loss, said once
    // RegainAccess returns true without reopening when no loss is noted, so the loss has to be
    // noted by this point.
    return RegainAccess() && call();
}

}  // namespace textconsole
