#pragma once
// The resources of the events window: its form, its settings dialog and the name of the
// temporary log. Registered with the program's other resources.

namespace guiconsole {

void RegisterEventResources();

}  // namespace guiconsole
