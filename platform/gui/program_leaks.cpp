// Compiled into each graphical program (not into the library, whose tests bring their own):
// under LeakSanitizer the system libraries' leaks are not reported (see
// system_library_leaks.h); the program's own still are.
#include "platform/gui/system_library_leaks.h"

extern "C" const char* __lsan_default_suppressions() { return platform::gui::kSystemLibraryLeaks; }
