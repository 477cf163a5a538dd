#pragma once
// The progress windows of a running build, rebuild or expansion, shown until the operation
// ends or the user leaves with Esc (the operation goes on).

#include "textconsole/console_model.h"

namespace textconsole {

// Array drives: a build may follow an expansion, so the window follows one operation after
// the other. `kind` is the last operation shown (0 expansion, 1 build, 2 rebuild, -1 none).
// False when closed with Esc.
bool ShowBuildProgress(ConsoleController& controller, const DriveCheck& drive, int& kind);
// RAID-1 drives: the build only.
bool ShowMirrorBuildProgress(ConsoleController& controller, const DriveCheck& drive, int& kind);

// The estimate of the whole run from the start percent, the percent now and the elapsed
// seconds; -1 while the percent has not risen.
long EstimateSeconds(int startPercent, int percent, long elapsedSeconds);

}  // namespace textconsole
