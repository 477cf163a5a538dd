#pragma once
// A progress window that follows one background operation once a second: the percent, the
// elapsed time since the watch began, and the estimate of the whole run from the percent
// the watch began with.

#include <functional>
#include <optional>
#include <string>

#include "textconsole/con_progress.h"

namespace textconsole::screens {

class ProgressWatch {
public:
    // A null `hint` is the template's " Press ESC to quit ".
    ProgressWatch(const std::string& title, const char* hint, int startPercent);

    // Polls once a second until `poll` reports the end (true) or Esc, when `escCloses`,
    // closes the window (false). `poll` gets the percent.
    bool Follow(const std::function<bool(int& percent)>& poll, bool escCloses = true);

    // The clock and the start percent begin again.
    void Restart(int startPercent);
    // A new percent: the estimate follows when it rose.
    void Advance(int percent);
    // The bar at 100 with the estimate equal to the elapsed time.
    void Finish();
    void SetHint(const std::string& hint);
    // Waits up to `ms` for a key: the key, or 0 when none came.
    int WaitForKey(unsigned ms);

    long Elapsed() const;

private:
    void Draw();

    CConProgress window_;
    std::optional<FlushWhileWaiting> flush_;  // after the window is shown, which ends its own flush
    uint64_t startMs_ = 0;
    int p0_ = 0;
    int previous_ = 0;
    int percent_ = 0;
    long estimate_ = -1;
};

}  // namespace textconsole::screens
