/*
 * Shows polled percentages in a progress window. Follow alternates a wait for a key with a poll
 * and hands each percent to Advance, which redraws. Elapsed time and estimate count from the
 * latest Restart, which the constructor also calls.
 */
#include "textconsole/screens/arrays/array_progress_watch.h"

#include "platform/console/key_codes.h"
#include "textconsole/build_progress.h"
#include "textconsole/dialog_templates.h"
#include "textconsole/twin/screen.h"

namespace textconsole::screens {

ProgressWatch::ProgressWatch(const std::string& title, const char* hint, int startPercent)
    : window_(kProgressInformationTemplate) {
    if (window_.Open(title.c_str(), hint)) window_.Show();
    flush_.emplace();
    Restart(startPercent);
}

void ProgressWatch::Restart(int startPercent) {
    startMs_ = twin::TickCount();
    p0_ = previous_ = percent_ = startPercent;
    // -1 stands until the percent first rises: started at 40, a poll of 40 leaves it, 41 replaces
    // it.
    estimate_ = -1;
    Draw();
}

long ProgressWatch::Elapsed() const { return static_cast<long>((twin::TickCount() - startMs_) / 1000); }

void ProgressWatch::Advance(int percent) {
    percent_ = percent;
    // A repeated or lower percent is drawn but keeps the last estimate.
    if (percent > previous_) {
        estimate_ = EstimateSeconds(p0_, percent, Elapsed());
        previous_ = percent;
    }
    Draw();
}

void ProgressWatch::Finish() {
    percent_ = 100;
    estimate_ = Elapsed();
    Draw();
}

void ProgressWatch::SetHint(const std::string& hint) { window_.SetText(hint); }

void ProgressWatch::Draw() { window_.Update(percent_, Elapsed(), estimate_); }

int ProgressWatch::WaitForKey(unsigned ms) {
    constexpr unsigned kKeyCheckMs = 100;
    // Sleeps in whole slices, so 250 ms waits up to 300.
    for (unsigned waited = 0; waited < ms; waited += kKeyCheckMs) {
        if (twin::IsKeyPressed()) return twin::ReadKey();
        twin::SleepMs(kKeyCheckMs);
    }
    return 0;
}

bool ProgressWatch::Follow(const std::function<bool(int& percent)>& poll, bool escCloses) {
    for (;;) {
        const int key = WaitForKey(1000);
        if (key == twin::KEY_ESC && escCloses) return false;
        // Seeded with the shown percent, so a poll that leaves it untouched moves nothing.
        int percent = percent_;
        if (!poll(percent)) return true;
        Advance(percent);
    }
}

}  // namespace textconsole::screens
