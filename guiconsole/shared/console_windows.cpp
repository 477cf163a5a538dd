/*
 * Finds the ConsoleWindows side of the application object; a null or unrelated application gives
 * null.
 */
#include "guiconsole/shared/console_windows.h"

#include "platform/gui/win_app.h"

namespace guiconsole {

ConsoleWindows* RunningConsoleWindows() { return dynamic_cast<ConsoleWindows*>(AfxGetApp()); }

}  // namespace guiconsole
