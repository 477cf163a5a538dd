#pragma once
// A request that finds the controller or the connection to its machine gone is said once, in
// words; the boxes that would follow from it (the same loss again, a list that cannot be built
// of what was not read) stay away until access works again. The controller menu opens access
// anew at the next command and forgets the loss when that succeeds.

#include <string>

#include "access/result_code.h"

namespace textconsole {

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

}  // namespace textconsole
