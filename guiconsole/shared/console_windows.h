#pragma once
// What the code below the windows asks of the windows the application made, without naming
// the application or another window: the application implements it. There is none without
// the application (a window's unit test).

namespace guiconsole {

class ConsoleWindows {
public:
    virtual ~ConsoleWindows() = default;
    // Draws the selected host's controllers again in every open selection window.
    virtual void RebuildSelectionWindows() = 0;
};

// The running application's, or null.
ConsoleWindows* RunningConsoleWindows();

}  // namespace guiconsole
