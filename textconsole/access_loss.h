#pragma once
// A request that finds the controller or the connection to its machine gone is said once, in
// words; the boxes that would follow from it (the same loss again, a list that cannot be built
// of what was not read) stay away until access works again. The controller menu opens access
// anew at the next command and forgets the loss when that succeeds; while one of its screens
// runs, the next choice made in a menu or list of that screen opens it anew in place, so the
// screen goes on with what it holds and does what was chosen.

#include <functional>
#include <string>

#include "access/result_code.h"

namespace textconsole {

// Whether a request failed because access is gone: lost (model::AccessLost), or through a
// handle that was opened anew while the controller was still away, which holds no device for
// it. Only access opened anew reaches the controller again.
bool AccessGone(ctrlaccess::ResultCode rc);

// What the user reads for a lost access: the controller does not answer (local driver), or
// the connection to the machine was lost (network).
std::string AccessLossText(ctrlaccess::ResultCode rc);

// The loss has been said and access not yet opened anew.
bool AccessLossNoted();
void NoteAccessLoss();
void ForgetAccessLoss();

// Said when opening access anew failed; the second line when the controller list follows.
extern const char* const kControllerNotReopenedText;
extern const char* const kMachineNotReconnectedText;
extern const char* const kBackToControllerListText;

// How access is opened anew for the screen that runs: true when it works again (and the
// loss is forgotten); it says itself why not.
using AccessReopener = std::function<bool()>;

// Makes `reopen` the way access is opened anew while the object lives; the one before
// comes back after it.
class AccessReopenerScope {
public:
    explicit AccessReopenerScope(AccessReopener reopen);
    ~AccessReopenerScope();
    AccessReopenerScope(const AccessReopenerScope&) = delete;
    AccessReopenerScope& operator=(const AccessReopenerScope&) = delete;

private:
    AccessReopener previous_;
};

// After a loss said: opens access anew through the reopener in place, once per call (a
// dialog inside the reopening makes no second one). True when no loss is noted or access
// works again; false when there is no way to reopen or it failed (said by the reopener).
bool RegainAccess();

// Runs `call`; when it fails because access is lost, says the loss once, opens access anew
// and runs it once more. `status` gives the failed call's code. True when a run succeeded.
// For requests that may be made twice (a read, a name set again).
bool CallAgainAfterLoss(const std::function<bool()>& call, const std::function<ctrlaccess::ResultCode()>& status);

}  // namespace textconsole
