/*
 * Holds the start values of the console's shared state and the reset that restores the option
 * flags, colour half and line count. The reset leaves the three window pointers, ScreenWidth,
 * ScreenHeight and CurrentHost as they are, so it can run without touching a built screen.
 */
#include "textconsole/console_globals.h"

#include "textconsole/twin/colour_styles.h"

namespace textconsole {

bool AdminMode = false;
bool LockOption = false;
bool PartitionOption = false;
bool CacheOption = false;
bool DestructiveOption = false;
bool RecalculateOption = false;
bool RpUpgradeOption = false;
bool ArrayResizeOption = false;
bool AdvancedMenu = false;

twin::CTextWindow* BackgroundWindow = nullptr;
twin::CTextWindow* TitleWindow = nullptr;
twin::CTextWindow* StatusLineWindow = nullptr;
int ScreenWidth = 80;
int ScreenHeight = 25;
int ScreenLines = 25;
ConsoleHost* CurrentHost = nullptr;
bool HostIsLocal = false;

void ResetConsoleGlobals() {
    AdminMode = LockOption = PartitionOption = CacheOption = false;
    DestructiveOption = RecalculateOption = RpUpgradeOption = ArrayResizeOption = false;
    AdvancedMenu = false;
    twin::AlternateColours = false;
    ScreenLines = 25;
    HostIsLocal = false;
}

}  // namespace textconsole
