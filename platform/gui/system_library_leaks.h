#pragma once
// Under LeakSanitizer: libraries of the system that Qt loads keep caches and connections they
// never free (fontconfig's caches, the D-Bus connection of the X platform). Their leaks only are
// not reported; the project's own leaks still are. Each program and test runner of the graphical
// console returns this list from its __lsan_default_suppressions.

namespace platform::gui {

inline constexpr const char* kSystemLibraryLeaks = "leak:libfontconfig.so\nleak:libdbus-1.so\n";

}  // namespace platform::gui
