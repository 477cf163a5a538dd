#pragma once
// The resources of the controller selection and events windows: their dialogs, the events
// form and strings. Registered with the program's other resources.

namespace guiconsole {

void RegisterSelectionResources();

}  // namespace guiconsole
