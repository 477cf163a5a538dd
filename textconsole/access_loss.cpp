#include "textconsole/access_loss.h"

namespace textconsole {
namespace {

bool lossNoted = false;

}  // namespace

const char* const kControllerNotReopenedText = "Error: The controller could not be opened again !";
const char* const kMachineNotReconnectedText = "Error: The connection to the machine could not be made again !";
const char* const kBackToControllerListText = "\nBack to the controller list.";

std::string AccessLossText(ctrlaccess::ResultCode rc) {
    if (ctrlaccess::ResultLayer(rc) == ctrlaccess::LAYER_NETWORK)
        return "Error: The connection to the machine was lost !\nIt will be made again.";
    return "Error: The controller does not answer !\nIt will be opened again.";
}

bool AccessLossNoted() { return lossNoted; }
void NoteAccessLoss() { lossNoted = true; }
void ForgetAccessLoss() { lossNoted = false; }

}  // namespace textconsole
