#pragma once
// The resources of the controller selection window: the Sockets and Access Control dialogs.
// Registered with the program's other resources.

namespace guiconsole {

void RegisterSelectionResources();

}  // namespace guiconsole
