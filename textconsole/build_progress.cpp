/*
 * Follows a drive's running operation by polling the controller and drawing percent, elapsed and
 * estimated time. ShowProgress asks what is running and hands it to FollowOperation, which returns
 * when the kind changes; then ShowProgress asks again, until nothing runs or Esc is pressed. The
 * two public functions share this one path.
 */
#include "textconsole/build_progress.h"

#include <string>

#include "textconsole/con_progress.h"
#include "textconsole/dialog_state.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

constexpr unsigned kPollMs = 1000;

// Shows one operation until it is over (true) or Esc (false).
bool FollowOperation(ConsoleController& controller, const DriveCheck& drive, const OperationProgress& first) {
    CConProgress window(kProgressInformationTemplate);
    const std::string title = " Progress Information: " + first.title;
    if (!window.Open(title.c_str()) || !window.Show()) return true;
    const uint64_t start = twin::TickCount();
    const int p0 = first.percent;
    int previous = p0;
    long estimate = -1;
    int percent = p0;
    const FlushWhileWaiting flush;
    for (;;) {
        const long elapsed = static_cast<long>((twin::TickCount() - start) / 1000);
        window.Update(percent, elapsed, estimate);
        if (EscWithin(kPollMs)) return false;
        const OperationProgress now = controller.PollOperation(drive);
        if (now.kind != first.kind) return true;
        percent = now.percent;
        if (percent > previous) {
            // Worked out only when the percent rises, so the shown estimate holds still between
            // two steps.
            estimate = EstimateSeconds(p0, percent, static_cast<long>((twin::TickCount() - start) / 1000));
            previous = percent;
        }
    }
}

bool ShowProgress(ConsoleController& controller, const DriveCheck& drive, int& kind) {
    // Stays -1 when nothing was running; after expansion 0 and then build 1 the caller gets 1.
    kind = -1;
    for (;;) {
        const OperationProgress op = controller.PollOperation(drive);
        if (op.kind < 0) return true;
        kind = op.kind;
        if (!FollowOperation(controller, drive, op)) return false;
    }
}

}  // namespace

long EstimateSeconds(int startPercent, int percent, long elapsedSeconds) {
    if (percent <= startPercent) return -1;
    // The check above keeps the divisor over zero. Going from 40 to 55 percent in 300 seconds
    // gives 60 * 300 / 15 = 1200 seconds from 40 to 100. The product is formed in 64 bits, as long
    // may have only 32.
    return static_cast<long>(static_cast<int64_t>(100 - startPercent) * elapsedSeconds / (percent - startPercent));
}

bool ShowBuildProgress(ConsoleController& controller, const DriveCheck& drive, int& kind) {
    return ShowProgress(controller, drive, kind);
}

bool ShowMirrorBuildProgress(ConsoleController& controller, const DriveCheck& drive, int& kind) {
    return ShowProgress(controller, drive, kind);
}

}  // namespace textconsole
