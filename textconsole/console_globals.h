#pragma once
// Process-wide state of the text console that every screen reads: the option flags set from
// the command line, the three screen windows and the size they were built for, and the
// machine chosen last. The program runs on one thread; nothing here is locked.

#include "textconsole/twin/text_window.h"

namespace textconsole {

class ConsoleHost;

// Option flags (see the command line).
extern bool AdminMode;
extern bool LockOption;
extern bool PartitionOption;
extern bool CacheOption;
extern bool DestructiveOption;
extern bool RecalculateOption;
extern bool RpUpgradeOption;
extern bool ArrayResizeOption;

// The controller main menu shows its Advanced Setup form; F2 or F4 toggles it.
extern bool AdvancedMenu;

// The screen: its windows (owned by the screen set-up) and the size they were built for.
extern twin::CTextWindow* BackgroundWindow;
extern twin::CTextWindow* TitleWindow;
extern twin::CTextWindow* StatusLineWindow;
extern int ScreenWidth;
extern int ScreenHeight;
// Remembered console line count: 25, 28, 43 or 50.
extern int ScreenLines;

// The machine chosen last and whether it is the local one; screens take its name for their
// files and windows.
extern ConsoleHost* CurrentHost;
extern bool HostIsLocal;

// Every flag back to its start value (for a fresh start, and for tests).
void ResetConsoleGlobals();

}  // namespace textconsole
