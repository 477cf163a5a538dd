#pragma once
// The dialog templates of the physical window's raw command and enclosure dialogs.

namespace guiconsole {

void RegisterRawEnclosureResources();

}  // namespace guiconsole
